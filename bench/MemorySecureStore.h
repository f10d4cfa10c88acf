#pragma once

#include "platform/securestore/SecureStore.h"

#include <QHash>
#include <QString>

namespace kestro::bench {

// A secure store that keeps the session token in memory for the run.
class MemorySecureStore : public SecureStore {
public:
    // What an earlier start left in the store.
    void preset(const QString &group, const QString &key, const QString &value) { _values[group + '/' + key] = value; }

    void read(const QString &group, const QString &key, ReadCallback done) override
    {
        const QString k = group + '/' + key;
        done(_values.contains(k), _values.value(k));
    }
    void write(const QString &group, const QString &key, const QString &value, DoneCallback done) override
    {
        _values[group + '/' + key] = value;
        if (done)
            done(true);
    }
    void remove(const QString &group, const QString &key, DoneCallback done) override
    {
        _values.remove(group + '/' + key);
        if (done)
            done(true);
    }

private:
    QHash<QString, QString> _values;
};

} // namespace kestro::bench

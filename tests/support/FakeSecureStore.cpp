/*
 * Logs each operation and changes the entries at once; only the callback goes through answer,
 * which runs it or queues it for flush.
 */
#include "FakeSecureStore.h"

namespace kestro {

void FakeSecureStore::answer(std::function<void()> fn)
{
    if (_deferred)
        _pending.push_back(std::move(fn));
    else
        fn();
}

void FakeSecureStore::flush()
{
    while (!_pending.empty()) {
        // Taken off the queue before it runs, so a callback may queue further answers, which this
        // same loop then runs too.
        auto fn = std::move(_pending.front());
        _pending.erase(_pending.begin());
        fn();
    }
}

void FakeSecureStore::read(const QString &group, const QString &key, ReadCallback done)
{
    const QString name = group + QLatin1Char('/') + key;
    operations << QStringLiteral("read ") + name;
    answer([this, name, done] {
        // Looked up when the answer runs, so a deferred read sees writes and removals made since
        // it was asked.
        if (done)
            done(entries.contains(name), entries.value(name));
    });
}

void FakeSecureStore::write(const QString &group, const QString &key, const QString &value, DoneCallback done)
{
    const QString name = group + QLatin1Char('/') + key;
    operations << QStringLiteral("write ") + name;
    entries.insert(name, value);
    answer([done] {
        if (done)
            done(true);
    });
}

void FakeSecureStore::remove(const QString &group, const QString &key, DoneCallback done)
{
    const QString name = group + QLatin1Char('/') + key;
    operations << QStringLiteral("remove ") + name;
    entries.remove(name);
    answer([done] {
        if (done)
            done(true);
    });
}

} // namespace kestro

#pragma once

#include "applib/managers/Cache.h"
#include "platform/Value.h"

#include <QString>

#include <memory>

namespace kestro {

// The records a server reply builds: a new record of the class holding every
// key of one JSON object.
class ReplyRecords {
public:
    template <typename T>
    static std::shared_ptr<T> build(const Value &object)
    {
        auto record = std::make_shared<T>();
        record->setProperties(object);
        return record;
    }

    // One record per object of the list (other elements are passed over),
    // each kept in memory under the cache type when one is given.
    template <typename T>
    static Value buildList(const Value &results, const QString &cacheType = QString())
    {
        Value list = Value::list();
        for (int i = 0; i < results.size(); ++i) {
            const Value element = results.at(i);
            if (!element.isRecord())
                continue;
            auto record = build<T>(element);
            if (!cacheType.isEmpty())
                Cache::Instance().setItem(cacheType, record->id(), Value(record));
            list.push(Value(record));
        }
        return list;
    }

    // The records of a list reply's envelope; an empty list when it has none.
    static Value results(const Value &parsed)
    {
        const Value list = parsed.get(QStringLiteral("results"));
        return list.isList() ? list : Value::list();
    }
};

} // namespace kestro

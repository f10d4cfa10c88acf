/*
 * Sorts a server's answer into success or failure, takes a callback's argument and turns pair
 * tables into chooser lists, keeping no state.
 */
#include "Replies.h"

namespace kestro {

bool Replies::failed(const Value &result)
{
    // A record with no status field counts as success.
    return !result.isRecord() || (result.has(QStringLiteral("status")) && !result.get(QStringLiteral("status")).toBool());
}

Value Replies::first(const ValueList &args)
{
    return args.empty() ? Value() : args.front();
}

Value Replies::choiceValues(const std::vector<std::pair<QString, QString>> &table)
{
    Value list = Value::list();
    for (const auto &[id, name] : table)
        list.push(Value::record({{QStringLiteral("id"), id}, {QStringLiteral("name"), name}}));
    return list;
}

} // namespace kestro

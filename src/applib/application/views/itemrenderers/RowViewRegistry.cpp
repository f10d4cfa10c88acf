/*
 * Keeps the map from view names to factories that BaseItemRenderer::buildView draws on; an unknown
 * name yields null, which the caller must handle.
 */
#include "RowViewRegistry.h"

#include <QHash>

namespace kestro {

namespace {
QHash<QString, RowViewRegistry::Factory> &factories()
{
    // Built on first use, so registrations made during static initialisation find it ready.
    static QHash<QString, RowViewRegistry::Factory> registry;
    return registry;
}
} // namespace

void RowViewRegistry::registerFactory(const QString &name, Factory factory)
{
    // Calling an empty std::function would throw, so none gets in.
    if (name.isEmpty() || !factory)
        return;
    factories().insert(name, std::move(factory));
}

void RowViewRegistry::unregisterType(const QString &name)
{
    factories().remove(name);
}

bool RowViewRegistry::isRegistered(const QString &name)
{
    return factories().contains(name);
}

std::shared_ptr<UIComponent> RowViewRegistry::create(const QString &name, const Value &row)
{
    const auto it = factories().constFind(name);
    if (it == factories().constEnd())
        return nullptr;
    return (*it)(row);
}

} // namespace kestro

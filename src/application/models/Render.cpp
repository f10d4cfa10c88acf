/*
 * Supplies the fixed option rows for GIFs and posters, and builds a render from a plain object.
 */
#include "Render.h"

namespace kestro {

const std::vector<std::pair<QString, QString>> &Render::GIF_OPTIONS()
{
    // Built on the first call and kept for the whole run, so callers may hold on to the returned
    // reference.
    static const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("250"), QStringLiteral("super slow")}, {QStringLiteral("100"), QStringLiteral("slow")},
        {QStringLiteral("40"), QStringLiteral("normal")},      {QStringLiteral("20"), QStringLiteral("fast")},
        {QStringLiteral("10"), QStringLiteral("super fast")},
    };
    return rows;
}

const std::vector<std::pair<QString, QString>> &Render::POSTER_OPTIONS()
{
    static const std::vector<std::pair<QString, QString>> rows = {
        {QStringLiteral("1"), QStringLiteral("single")},
        {QStringLiteral("2"), QStringLiteral("double")},
    };
    return rows;
}

std::shared_ptr<Render> Render::fromObject(const Value &object)
{
    // Anything but a record ends here, so callers must check for null before using the result.
    if (!object.isRecord())
        return nullptr;
    auto render = std::make_shared<Render>();
    // A copy: the render must not change the kest's own map when it is edited.
    render->setProperties(object.deepCopy());
    return render;
}

} // namespace kestro

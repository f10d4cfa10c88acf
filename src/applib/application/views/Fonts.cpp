/*
 * Registers the packaged font faces with Qt and hands out fonts of the family they give.
 */
#include "Fonts.h"

#include <QFontDatabase>
#include <QStringList>

namespace kestro {

namespace {
QString g_family;
bool g_loaded = false;
} // namespace

bool Fonts::load()
{
    if (g_loaded)
        return !g_family.isEmpty();
    // Set before the attempt, so a failed load is not tried again.
    g_loaded = true;
    for (const char *file : {":/fonts/DejaVuSans.ttf", ":/fonts/DejaVuSans-Bold.ttf"}) {
        const int id = QFontDatabase::addApplicationFont(QLatin1String(file));
        if (id < 0)
            continue;
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (g_family.isEmpty() && !families.isEmpty())
            g_family = families.first();
    }
    return !g_family.isEmpty();
}

QString Fonts::family()
{
    load();
    return g_family.isEmpty() ? QStringLiteral("DejaVu Sans") : g_family;
}

QFont Fonts::font(qreal pixelSize, bool bold)
{
    QFont f(family());
    // Qt refuses pixel sizes of 0 or less: 0.3 rounds to 0 and becomes 1.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    return f;
}

} // namespace kestro

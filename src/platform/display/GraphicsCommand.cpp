/*
 * Writes a recorded command as the text of a call, its name followed by its arguments in
 * parentheses. toString chooses by op which slots of a to print, and the small helpers format
 * numbers, colours, lists and argument groups.
 */
#include "GraphicsCommand.h"

#include "platform/Value.h"

#include <QStringList>

#include <cmath>

namespace kestro {

namespace {

QString num(double n)
{
    return Value::numberToString(n);
}

// Six upper-case hex digits, padded with zeros: 255 becomes 0x0000FF. Only the digits pass through
// toUpper, so the prefix keeps its small x.
QString color(double c)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(quint32(c) & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

QString list(QStringList items)
{
    return QLatin1Char('[') + items.join(QLatin1Char(',')) + QLatin1Char(']');
}

QString args(std::initializer_list<QString> items)
{
    return QLatin1Char('(') + QStringList(items).join(QLatin1Char(',')) + QLatin1Char(')');
}

} // namespace

QString GraphicsCommand::toString() const
{
    switch (op) {
    case Op::LineStyle: {
        // Without a line the other arguments have no effect, so they are left out.
        if (std::isnan(a[0]))
            return QStringLiteral("lineStyle()");
        // In the order of Graphics::Caps and Graphics::Joints, whose values lineStyle stores in
        // a[3] and a[4]; reordering either enum would give wrong names here.
        static const char *caps[] = {"none", "round", "square"};
        static const char *joints[] = {"round", "bevel", "miter"};
        return QStringLiteral("lineStyle") + args({num(a[0]), color(a[1]), num(a[2]), QLatin1String(caps[int(a[3])]),
                                                  QLatin1String(joints[int(a[4])])});
    }
    case Op::BeginFill:
        return QStringLiteral("beginFill") + args({color(a[0]), num(a[1])});
    case Op::BeginGradientFill: {
        // Only this op reads gradient, which Graphics::beginGradientFill sets; other commands
        // leave it null. The matrix goes through args as well, and so stands in parentheses of its
        // own as the last argument.
        QStringList colors, alphas, ratios;
        for (quint32 c : gradient->colors)
            colors << color(c);
        for (double al : gradient->alphas)
            alphas << num(al);
        for (int r : gradient->ratios)
            ratios << num(r);
        const QTransform &m = gradient->matrix;
        return QStringLiteral("beginGradientFill") + args({QStringLiteral("linear"), list(colors), list(alphas), list(ratios),
                                                          args({num(m.m11()), num(m.m12()), num(m.m21()), num(m.m22()),
                                                                num(m.dx()), num(m.dy())})});
    }
    case Op::EndFill:
        return QStringLiteral("endFill()");
    case Op::MoveTo:
        return QStringLiteral("moveTo") + args({num(a[0]), num(a[1])});
    case Op::LineTo:
        return QStringLiteral("lineTo") + args({num(a[0]), num(a[1])});
    case Op::CurveTo:
        return QStringLiteral("curveTo") + args({num(a[0]), num(a[1]), num(a[2]), num(a[3])});
    case Op::DrawRect:
        return QStringLiteral("drawRect") + args({num(a[0]), num(a[1]), num(a[2]), num(a[3])});
    case Op::DrawRoundRect:
        return QStringLiteral("drawRoundRect") + args({num(a[0]), num(a[1]), num(a[2]), num(a[3]), num(a[4]), num(a[5])});
    case Op::DrawCircle:
        return QStringLiteral("drawCircle") + args({num(a[0]), num(a[1]), num(a[2])});
    case Op::DrawEllipse:
        return QStringLiteral("drawEllipse") + args({num(a[0]), num(a[1]), num(a[2]), num(a[3])});
    }
    // Reached only by an op outside the enum, which gives an empty string.
    return {};
}

} // namespace kestro

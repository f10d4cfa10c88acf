#include "EmailRule.h"

#include <QRegularExpression>

namespace kestro {

bool EmailRule::accepts(const QString &address)
{
    // \w spelled out: the rule means ASCII word characters only; \z, since $
    // would also take a text that ends in a line break.
    static const QRegularExpression rule(
        QStringLiteral("^[A-Za-z0-9_+.-]+@[A-Za-z0-9_][A-Za-z0-9_.-]+\\.[A-Za-z0-9_.-]*[a-z][a-z]\\z"),
        QRegularExpression::CaseInsensitiveOption);
    return rule.match(address).hasMatch();
}

} // namespace kestro

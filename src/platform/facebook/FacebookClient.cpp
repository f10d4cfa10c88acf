/*
 * Reads the variables out of a login redirect and holds the process's one login client. instance()
 * makes the web-dialog client when none is held yet, so install() can put another in place before
 * or after that.
 */
#include "FacebookClient.h"

#include "WebDialogFacebookClient.h"

#include <QUrlQuery>

namespace kestro {

namespace {
std::unique_ptr<FacebookClient> &current()
{
    static std::unique_ptr<FacebookClient> client;
    return client;
}
} // namespace

std::optional<QMap<QString, QString>> FacebookClient::readRedirect(const QUrl &url)
{
    if (!url.isValid())
        return std::nullopt;
    QMap<QString, QString> vars;
    const auto take = [&vars](const QString &encoded) {
        const QUrlQuery query(encoded);
        for (const auto &item : query.queryItems(QUrl::FullyDecoded))
            if (!item.first.isEmpty())
                vars.insert(item.first, item.second);
    };
    take(url.query(QUrl::FullyEncoded));
    // The token comes in the fragment; it wins over a query variable of the same name.
    take(url.fragment(QUrl::FullyEncoded));
    if (vars.isEmpty())
        return std::nullopt;
    return vars;
}

FacebookClient &FacebookClient::instance()
{
    if (!current())
        current() = std::make_unique<WebDialogFacebookClient>();
    return *current();
}

FacebookClient &FacebookClient::install(std::unique_ptr<FacebookClient> client)
{
    // The client held before is destroyed here, so references to it from earlier calls must no
    // longer be used.
    current() = std::move(client);
    return *current();
}

} // namespace kestro

#pragma once

#include <QMap>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

namespace kestro {

// The Facebook login client of the platform: started with an application id,
// an optional access token and the addresses that mean a login succeeded, it
// answers whether the user is logged in and with which access token; a login
// asks the user with the given permissions.
class FacebookClient {
public:
    struct Session {
        bool loggedIn = false;
        QString accessToken;
    };
    using Answer = std::function<void(const Session &session)>;

    virtual ~FacebookClient() = default;

    virtual void start(const QString &appId, const QString &accessToken, const QStringList &loginSuccessUrls,
                       Answer answer) = 0;
    virtual void login(const QStringList &permissions, Answer answer) = 0;
    virtual void logout(const QUrl &nextUrl, std::function<void()> done) = 0;
    // Where the web dialogs live (scheme and host), for clients that use them.
    virtual void setDialogBase(const QUrl &base) { Q_UNUSED(base); }

    // The variables of a login redirect, from its fragment and query; none when
    // the address carries no variables at all.
    static std::optional<QMap<QString, QString>> readRedirect(const QUrl &url);

    // The desktop web-dialog client unless a test installed another.
    static FacebookClient &instance();
    static FacebookClient &install(std::unique_ptr<FacebookClient> client);
};

} // namespace kestro

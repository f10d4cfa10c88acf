#pragma once

#include "FacebookClient.h"
#include "platform/invocation/Invocation.h"

namespace kestro {

class UrlOpener;

// The desktop's Facebook login: the OAuth dialog opens in the system browser,
// which hands the redirect "fb<appid>://authorize#access_token=…" back to the
// app as an invocation by address.
class WebDialogFacebookClient : public FacebookClient {
public:
    // Null opener or invocation: the process-wide ones, looked up when used.
    explicit WebDialogFacebookClient(UrlOpener *opener = nullptr, Invocation *invocation = nullptr);
    ~WebDialogFacebookClient() override;

    void start(const QString &appId, const QString &accessToken, const QStringList &loginSuccessUrls,
               Answer answer) override;
    void login(const QStringList &permissions, Answer answer) override;
    void logout(const QUrl &nextUrl, std::function<void()> done) override;
    void setDialogBase(const QUrl &base) override { m_dialogBase = base; }

    QUrl dialogUrl(const QStringList &permissions) const;
    QString redirectUri() const { return QStringLiteral("fb") + m_appId + QStringLiteral("://authorize"); }

private:
    UrlOpener &opener() const;
    Invocation &invocation() const;
    void finishLogin(const Session &session);
    void onInvoked(const QUrl &url);

    UrlOpener *m_opener;
    Invocation *m_invocation;
    QUrl m_dialogBase{QStringLiteral("https://m.facebook.com")};
    QString m_appId;
    QString m_token;
    Answer m_pendingLogin;
    Invocation::Token m_listener = 0;
};

} // namespace kestro

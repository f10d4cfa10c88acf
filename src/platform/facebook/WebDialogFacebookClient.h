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
    void setDialogBase(const QUrl &base) override { _dialogBase = base; }

    QUrl dialogUrl(const QStringList &permissions) const;
    QString redirectUri() const { return QStringLiteral("fb") + _appId + QStringLiteral("://authorize"); }

private:
    UrlOpener &opener() const;
    Invocation &invocation() const;
    void finishLogin(const Session &session);
    void onInvoked(const QUrl &url);

    UrlOpener *_opener;
    Invocation *_invocation;
    QUrl _dialogBase{QStringLiteral("https://m.facebook.com")};
    QString _appId;
    QString _token;
    Answer _pendingLogin;
    Invocation::Token _listener = 0;
};

} // namespace kestro

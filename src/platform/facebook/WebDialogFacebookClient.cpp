/*
 * Logs the user in through a browser page and waits for its redirect to arrive as an invocation.
 * login() keeps the answer, starts listening and opens the dialog; onInvoked() takes the token
 * from a matching redirect, and finishLogin() stops listening and answers. One login waits at a
 * time.
 */
#include "WebDialogFacebookClient.h"

#include "platform/urlopen/UrlOpener.h"


namespace kestro {

WebDialogFacebookClient::WebDialogFacebookClient(UrlOpener *opener, Invocation *invocation)
    : _opener(opener), _invocation(invocation)
{
}

WebDialogFacebookClient::~WebDialogFacebookClient()
{
    // The listener captures this, so it must not outlive the client.
    if (_listener)
        invocation().removeListener(_listener);
}

UrlOpener &WebDialogFacebookClient::opener() const
{
    return _opener ? *_opener : UrlOpener::instance();
}

Invocation &WebDialogFacebookClient::invocation() const
{
    return _invocation ? *_invocation : Invocation::instance();
}

void WebDialogFacebookClient::start(const QString &appId, const QString &accessToken, const QStringList &, Answer answer)
{
    _appId = appId;
    _token = accessToken;
    if (answer)
        answer(Session{!_token.isEmpty(), _token});
}

QUrl WebDialogFacebookClient::dialogUrl(const QStringList &permissions) const
{
    const auto enc = [](const QString &text) { return QUrl::toPercentEncoding(text); };
    // Each value is encoded before joining, so its own separators cannot split the query: the
    // permissions email and public_profile become scope=email%2Cpublic_profile.
    QByteArray query = "client_id=" + enc(_appId) + "&redirect_uri=" + enc(redirectUri()) + "&response_type=token";
    if (!permissions.isEmpty())
        query += "&scope=" + enc(permissions.join(QLatin1Char(',')));
    QUrl url = _dialogBase;
    url.setPath(QStringLiteral("/dialog/oauth"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void WebDialogFacebookClient::login(const QStringList &permissions, Answer answer)
{
    // A login that is still waiting is over: the newer one replaces it.
    if (_pendingLogin)
        finishLogin(Session{});
    if (_appId.isEmpty()) {
        if (answer)
            answer(Session{});
        return;
    }
    _pendingLogin = std::move(answer);
    // Listening starts before the browser opens, so a redirect cannot arrive unheard.
    _listener = invocation().addListener([this](const QUrl &url) { onInvoked(url); });
    if (!opener().open(dialogUrl(permissions)))
        finishLogin(Session{});
}

void WebDialogFacebookClient::onInvoked(const QUrl &url)
{
    // For the application id 123 the scheme must be fb123; other invocations leave the login
    // waiting.
    if (!_pendingLogin || url.scheme().compare(QStringLiteral("fb") + _appId, Qt::CaseInsensitive) != 0)
        return;
    const auto vars = readRedirect(url);
    const QString token = vars ? vars->value(QStringLiteral("access_token")) : QString();
    if (!token.isEmpty())
        _token = token;
    // A redirect without a token ends the login as not logged in but leaves an earlier _token in
    // place.
    finishLogin(Session{!token.isEmpty(), token});
}

void WebDialogFacebookClient::finishLogin(const Session &session)
{
    if (_listener) {
        invocation().removeListener(_listener);
        _listener = 0;
    }
    // The answer is moved out before it runs, so it may itself call login() without its new state
    // being wiped.
    Answer answer = std::exchange(_pendingLogin, {});
    if (answer)
        answer(session);
}

void WebDialogFacebookClient::logout(const QUrl &, std::function<void()> done)
{
    // The browser keeps its own Facebook session; the app only forgets its token.
    _token.clear();
    if (done)
        done();
}

} // namespace kestro

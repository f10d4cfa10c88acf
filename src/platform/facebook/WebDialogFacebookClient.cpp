#include "WebDialogFacebookClient.h"

#include "platform/urlopen/UrlOpener.h"


namespace kestro {

WebDialogFacebookClient::WebDialogFacebookClient(UrlOpener *opener, Invocation *invocation)
    : m_opener(opener), m_invocation(invocation)
{
}

WebDialogFacebookClient::~WebDialogFacebookClient()
{
    if (m_listener)
        invocation().removeListener(m_listener);
}

UrlOpener &WebDialogFacebookClient::opener() const
{
    return m_opener ? *m_opener : UrlOpener::instance();
}

Invocation &WebDialogFacebookClient::invocation() const
{
    return m_invocation ? *m_invocation : Invocation::instance();
}

void WebDialogFacebookClient::start(const QString &appId, const QString &accessToken, const QStringList &, Answer answer)
{
    m_appId = appId;
    m_token = accessToken;
    if (answer)
        answer(Session{!m_token.isEmpty(), m_token});
}

QUrl WebDialogFacebookClient::dialogUrl(const QStringList &permissions) const
{
    const auto enc = [](const QString &text) { return QUrl::toPercentEncoding(text); };
    QByteArray query = "client_id=" + enc(m_appId) + "&redirect_uri=" + enc(redirectUri()) + "&response_type=token";
    if (!permissions.isEmpty())
        query += "&scope=" + enc(permissions.join(QLatin1Char(',')));
    QUrl url = m_dialogBase;
    url.setPath(QStringLiteral("/dialog/oauth"));
    url.setQuery(QString::fromLatin1(query), QUrl::StrictMode);
    return url;
}

void WebDialogFacebookClient::login(const QStringList &permissions, Answer answer)
{
    // A login that is still waiting is over: the newer one replaces it.
    if (m_pendingLogin)
        finishLogin(Session{});
    if (m_appId.isEmpty()) {
        if (answer)
            answer(Session{});
        return;
    }
    m_pendingLogin = std::move(answer);
    m_listener = invocation().addListener([this](const QUrl &url) { onInvoked(url); });
    if (!opener().open(dialogUrl(permissions)))
        finishLogin(Session{});
}

void WebDialogFacebookClient::onInvoked(const QUrl &url)
{
    if (!m_pendingLogin || url.scheme().compare(QStringLiteral("fb") + m_appId, Qt::CaseInsensitive) != 0)
        return;
    const auto vars = readRedirect(url);
    const QString token = vars ? vars->value(QStringLiteral("access_token")) : QString();
    if (!token.isEmpty())
        m_token = token;
    finishLogin(Session{!token.isEmpty(), token});
}

void WebDialogFacebookClient::finishLogin(const Session &session)
{
    if (m_listener) {
        invocation().removeListener(m_listener);
        m_listener = 0;
    }
    Answer answer = std::exchange(m_pendingLogin, {});
    if (answer)
        answer(session);
}

void WebDialogFacebookClient::logout(const QUrl &, std::function<void()> done)
{
    // The browser keeps its own Facebook session; the app only forgets its token.
    m_token.clear();
    if (done)
        done();
}

} // namespace kestro

/*
 * Runs browser logins against a fake URL opener and a local invocation hub, with no network.
 * start() supplies the app id and any stored token, login() opens the dialog and listens on the
 * hub, and hub.deliver() plays the redirect coming back. start() has to come first, because the
 * app id forms the redirect's scheme. Callbacks append to a list, so the tests see how often a
 * login was answered as well as the result, and listenerCount() shows whether it has let go of the
 * hub.
 */
#include "platform/facebook/WebDialogFacebookClient.h"
#include "platform/invocation/InvocationHub.h"
#include "support/FakeUrlOpener.h"

#include <QUrlQuery>
#include <QtTest>

using namespace kestro;

class TestFacebook : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void readRedirect_data();
    void readRedirect();
    void startAnswersFromTheToken();
    void loginOpensTheDialogInTheBrowser();
    void loginTakesOnlyItsOwnRedirect();
    void loginFailsWhenTheBrowserCannotOpen();
    void redirectWithAnErrorIsNoLogin();
};

void TestFacebook::readRedirect_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("error");
    // The token is percent-decoded, and the resulting + must stay a plus rather than turn into a
    // space.
    QTest::newRow("fragment") << "fb1://authorize#access_token=AB%2Bc&expires_in=5" << true << "AB+c" << "";
    // Errors arrive in the query, not the fragment, so both places have to be read. The absent
    // token compares equal to an empty string.
    QTest::newRow("query error") << "fb1://authorize?error=access_denied&error_reason=user_denied" << true << ""
                                 << "access_denied";
    QTest::newRow("nothing") << "fb1://authorize" << false << "" << "";
    // A bare # counts the same as no fragment: there are no variables to return.
    QTest::newRow("empty fragment") << "fb1://authorize#" << false << "" << "";
}

void TestFacebook::readRedirect()
{
    QFETCH(QString, url);
    QFETCH(bool, readable);
    QFETCH(QString, token);
    QFETCH(QString, error);
    const auto vars = FacebookClient::readRedirect(QUrl(url));
    QCOMPARE(vars.has_value(), readable);
    // Rows that are not readable have no variables, so their token and error columns are not
    // compared.
    if (vars) {
        QCOMPARE(vars->value("access_token"), token);
        QCOMPARE(vars->value("error"), error);
    }
}

void TestFacebook::startAnswersFromTheToken()
{
    FakeUrlOpener opener;
    InvocationHub hub;
    // The client is given plain pointers; declaring the opener and hub first makes them outlive
    // it.
    WebDialogFacebookClient client(&opener, &hub);
    QList<FacebookClient::Session> answers;
    client.start("77", "tok", {"https://api.example/"}, [&](const FacebookClient::Session &s) { answers << s; });
    // An empty token is answered too, as not logged in. Both answers arrive without an event loop
    // running.
    client.start("77", "", {}, [&](const FacebookClient::Session &s) { answers << s; });
    QCOMPARE(answers.size(), 2);
    QVERIFY(answers[0].loggedIn);
    QCOMPARE(answers[0].accessToken, QString("tok"));
    QVERIFY(!answers[1].loggedIn);
}

void TestFacebook::loginOpensTheDialogInTheBrowser()
{
    FakeUrlOpener opener;
    InvocationHub hub;
    WebDialogFacebookClient client(&opener, &hub);
    client.setDialogBase(QUrl("https://dialog.example"));
    client.start("77", "", {}, {});
    client.login({"email", "user_friends"}, {});
    QCOMPARE(opener.opened.size(), 1);
    const QUrl url = opener.opened[0];
    QCOMPARE(url.host(), QString("dialog.example"));
    QCOMPARE(url.path(), QString("/dialog/oauth"));
    const QUrlQuery q(url);
    // Full decoding is needed to compare plain text, since characters such as : and / may be
    // percent-encoded inside a query value.
    QCOMPARE(q.queryItemValue("client_id", QUrl::FullyDecoded), QString("77"));
    QCOMPARE(q.queryItemValue("redirect_uri", QUrl::FullyDecoded), QString("fb77://authorize"));
    QCOMPARE(q.queryItemValue("scope", QUrl::FullyDecoded), QString("email,user_friends"));
    QCOMPARE(q.queryItemValue("response_type"), QString("token"));
    QCOMPARE(hub.listenerCount(), 1);
}

void TestFacebook::loginTakesOnlyItsOwnRedirect()
{
    FakeUrlOpener opener;
    InvocationHub hub;
    WebDialogFacebookClient client(&opener, &hub);
    client.start("77", "", {}, {});
    QList<FacebookClient::Session> answers;
    client.login({"email"}, [&](const FacebookClient::Session &s) { answers << s; });
    // fb777 begins with the expected fb77, so matching the scheme by prefix would wrongly accept
    // it.
    hub.deliver(QUrl("fb777://authorize#access_token=wrong"));
    // Here the right redirect appears inside another address's path, which a search for the text
    // would accept.
    hub.deliver(QUrl("http://evil.example/fb77://authorize#access_token=wrong"));
    hub.deliver(QUrl("kestro://stories/1"));
    QVERIFY(answers.isEmpty());
    hub.deliver(QUrl("fb77://authorize#access_token=good&expires_in=3600"));
    QCOMPARE(answers.size(), 1);
    QVERIFY(answers[0].loggedIn);
    QCOMPARE(answers[0].accessToken, QString("good"));
    // The listener goes with the first good redirect, so the repeat below finds nobody to answer.
    QCOMPARE(hub.listenerCount(), 0);
    hub.deliver(QUrl("fb77://authorize#access_token=again"));
    QCOMPARE(answers.size(), 1);
}

void TestFacebook::loginFailsWhenTheBrowserCannotOpen()
{
    FakeUrlOpener opener;
    opener.openResult = false;
    InvocationHub hub;
    WebDialogFacebookClient client(&opener, &hub);
    client.start("77", "", {}, {});
    QList<FacebookClient::Session> answers;
    client.login({"email"}, [&](const FacebookClient::Session &s) { answers << s; });
    // A browser that fails to open ends the login at once; no redirect will come, so waiting would
    // leave the caller unanswered.
    QCOMPARE(answers.size(), 1);
    QVERIFY(!answers[0].loggedIn);
    QCOMPARE(hub.listenerCount(), 0);
}

void TestFacebook::redirectWithAnErrorIsNoLogin()
{
    FakeUrlOpener opener;
    InvocationHub hub;
    WebDialogFacebookClient client(&opener, &hub);
    client.start("77", "", {}, {});
    QList<FacebookClient::Session> answers;
    client.login({}, [&](const FacebookClient::Session &s) { answers << s; });
    // A second login replaces the first, which is answered as not logged in.
    client.login({}, [&](const FacebookClient::Session &s) { answers << s; });
    // This one answer belongs to the first login and came during the second login() call.
    QCOMPARE(answers.size(), 1);
    hub.deliver(QUrl("fb77://authorize?error=access_denied"));
    QCOMPARE(answers.size(), 2);
    QVERIFY(!answers[1].loggedIn);
    // Zero also shows that the replaced login left no listener behind.
    QCOMPARE(hub.listenerCount(), 0);
}

QTEST_GUILESS_MAIN(TestFacebook)
#include "tst_facebook.moc"

// The account screens against kestro-server itself, run as the process a
// newcomer starts: sign-up, sign-in and sign-out, the password reset through
// the outbox link, the version gate and the refused Facebook sign-in.
#include "AppFixture.h"

#include "application/views/modals/ForgotPasswordModal.h"
#include "application/views/modals/SettingsModal.h"
#include "application/views/modals/UpdatePasswordModal.h"
#include "applib/application/views/controls/ActionButton.h"
#include "applib/application/views/controls/AppButton.h"
#include "applib/managers/Auth.h"

#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QRegularExpression>

using namespace kestro;

// Each case starts a server process, points the app fixture at the address that process prints,
// and drives the screens by typing and tapping. The results are checked on both sides: in the
// app's token, user and dialogs, and in what the server leaves behind, such as its outbox file or
// its answer to a direct request. startServer has to come first in a case, because makeAccount and
// startApp both use the apiURL it fills in. The process and its data folder last for one case,
// while the temporary folder around them is shared by all cases.
class TestAccountRoundTrip : public QObject {
    Q_OBJECT
    AppFixture f;
    QTemporaryDir data;
    std::unique_ptr<QProcess> server;
    // Filled in by startServer on success only, so before that it is empty or still holds the
    // previous case's address.
    QString apiURL;

    // Starts kestro-server on a free port with its own data folder; false
    // when it does not start (an option it does not know among them).
    bool startServer(const QStringList &options = {})
    {
        server = std::make_unique<QProcess>();
        server->setProcessChannelMode(QProcess::SeparateChannels);
        server->start(QStringLiteral(KESTRO_SERVER_PATH),
                      QStringList{"--port", "0", "--data", data.filePath("server")} + options);
        QByteArray out;
        QElapsedTimer timer;
        timer.start();
        // A process that exits early ends the loop at once instead of using up the ten seconds.
        while (timer.elapsed() < 10000 && server->state() != QProcess::NotRunning) {
            server->waitForReadyRead(100);
            out += server->readAllStandardOutput();
            const QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("listening on (http://127\\.0\\.0\\.1:\\d+/api)")).match(QString::fromUtf8(out));
            if (m.hasMatch()) {
                apiURL = m.captured(1);
                return true;
            }
        }
        return false;
    }
    // An account made the way any client makes one: an unknown address with a password.
    bool makeAccount(const QString &email, const QString &password)
    {
        QNetworkAccessManager network;
        QNetworkRequest request(QUrl(apiURL + "/users/authenticate"));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
        const QByteArray body = "strategy=email&device=x&email=" + QUrl::toPercentEncoding(email)
                                + "&password=" + QUrl::toPercentEncoding(password);
        // Declared after the manager, so the reply is destroyed first and is not deleted a second
        // time as the manager's child.
        std::unique_ptr<QNetworkReply> reply(network.post(request, body));
        f.waitFor([&] { return reply->isFinished(); });
        return reply->error() == QNetworkReply::NoError;
    }
    // Reads the file afresh at each call. A file that does not exist yet gives an empty list, so a
    // case can poll this until the first message arrives. Empty parts are dropped, which makes
    // last() the last written line even when the file ends in a newline.
    QStringList outbox() const
    {
        QFile file(data.filePath("server/outbox.txt"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The app started against the server, on its sign-in box.
    void startApp()
    {
        // init has already set the fixture up without an address, before the server's port was
        // known, so it is taken down and built again with apiURL.
        f.tearDown();
        f.setUp(apiURL);
        f.start();
        QVERIFY(f.waitFor([this] { return f.signInShown(); }, 20000));
    }
    // Address, then (when the server asks) the password in "Account Exists".
    std::shared_ptr<ForgotPasswordModal> accountExistsFor(const QString &email)
    {
        AppFixture::type(f.emailField(), email);
        if (!f.waitFor([this] { return bool(f.modalOnRoot<ForgotPasswordModal>()); }, 20000))
            return nullptr;
        // Goes just past the modal's field delay, so that the caller can type into the field
        // straight away.
        f.settle(ForgotPasswordModal::SHOW_FIELD_MS + 10);
        return f.modalOnRoot<ForgotPasswordModal>();
    }
    void signOutFromTheBoard()
    {
        // Whatever dialog signed in has slid away by now.
        f.settle(View::MODAL_OUT_DELAY_MS + View::MODAL_REMOVE_MS + 10);
        // Signing out replaces the root controller. The old pointer is kept for comparison only
        // and must not be dereferenced after the tap; the final wait needs a different root as
        // well as the sign-in box.
        AppController *before = f.root();
        const auto board = f.mainView()->storiesForm();
        f.tap(board->settingsButton());
        QVERIFY(f.waitFor([&] { return board->settingsModal() && board->settingsModal()->stage(); }));
        f.settle(SettingsModal::SHOW_FIELDS_MS + 10);
        f.tap(board->settingsModal()->logoutButton());
        QVERIFY(f.waitFor([&] { return f.root() != before && f.signInShown(); }, 20000));
    }

private Q_SLOTS:
    void init()
    {
        QVERIFY(data.isValid());
        f.setUp();
    }
    // Qt Test runs this after a failed case too, so server may still be null here. The app goes
    // first, while its server is still running, and the process is given time to end before its
    // folder is removed. Removing the folder keeps accounts and outbox lines out of the next case.
    void cleanup()
    {
        f.tearDown();
        if (server) {
            server->terminate();
            server->waitForFinished(5000);
        }
        server.reset();
        QDir(data.filePath("server")).removeRecursively();
    }

    void signUpWithoutAPassword()
    {
        QVERIFY(startServer());
        startApp();
        AppFixture::type(f.emailField(), "newcomer@example.org");
        // Waits for either outcome, so an unwanted password dialog fails at the next check with
        // its message rather than as a time-out.
        QVERIFY(f.waitFor([this] { return f.boardShown() || f.modalOnRoot<ForgotPasswordModal>(); }, 20000));
        QVERIFY2(!f.modalOnRoot<ForgotPasswordModal>(), "a new address without a password signs up");
        QVERIFY(!Auth::Instance().authToken().isEmpty());
        QCOMPARE(ApplicationController::user()->getProperty("email").toString(), QStringLiteral("newcomer@example.org"));
        // The account's link to set a password is in the outbox.
        QVERIFY(f.waitFor([this] { return !outbox().isEmpty(); }));
        QVERIFY(outbox().last().contains("newcomer@example.org"));
        QVERIFY(outbox().last().contains("kestro://reset/"));
    }

    void signInAndOutWithAPassword()
    {
        QVERIFY(startServer());
        QVERIFY(makeAccount("ann@example.org", "right-one"));
        startApp();
        auto dialog = accountExistsFor("ann@example.org");
        QVERIFY(dialog);
        AppFixture::type(AppFixture::fieldOf(*dialog), "wrong-one");
        QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }, 20000));
        QCOMPARE(f.alerts->shown().back().message, QStringLiteral("Incorrect password"));
        AppFixture::fieldOf(*dialog)->simulateTyping("right-one");
        AppFixture::fieldOf(*dialog)->simulateEnter();
        QVERIFY(f.waitFor([this] { return f.boardShown(); }, 20000));
        // Copied before signing out, because the request at the end needs the old token after the
        // app has dropped it.
        const QString session = Auth::Instance().authToken();
        QVERIFY(!session.isEmpty());
        QCOMPARE(f.secure->entries.value("Auth/Token"), session);

        signOutFromTheBoard();
        QVERIFY(!f.secure->entries.contains("Auth/Token"));
        // The server has ended the session too: the old token is refused.
        QNetworkAccessManager network;
        QNetworkRequest me(QUrl(apiURL + "/users/me"));
        me.setRawHeader("X-AUTH-TOKEN", session.toUtf8());
        std::unique_ptr<QNetworkReply> reply(network.get(me));
        QVERIFY(f.waitFor([&] { return reply->isFinished(); }));
        QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 401);
    }

    void resetThroughTheOutboxLink()
    {
        QVERIFY(startServer());
        QVERIFY(makeAccount("kim@example.org", "forgotten"));
        startApp();
        auto dialog = accountExistsFor("kim@example.org");
        QVERIFY(dialog);
        f.tap(dialog->forgotButton());
        QVERIFY(f.alerts->press(1));
        QVERIFY(f.waitFor([this] { return !outbox().isEmpty(); }, 20000));
        const QRegularExpressionMatch link =
            QRegularExpression(QStringLiteral("kestro://reset/(\\S+)")).match(outbox().last());
        QVERIFY2(link.hasMatch(), qPrintable(outbox().last()));

        // captured(0) is the whole link, scheme included, not just the part after "reset/".
        f.hub->deliver(QUrl(link.captured(0)));
        QVERIFY(f.waitFor([this] { return bool(f.modalOnRoot<UpdatePasswordModal>()); }, 20000));
        // Nobody has signed in up to here, so the board behind the modal shows that the link
        // itself opened the session.
        QVERIFY(f.boardShown());
        const auto newPassword = f.modalOnRoot<UpdatePasswordModal>();
        f.settle(UpdatePasswordModal::SHOW_FIELD_MS + 10);
        AppFixture::type(AppFixture::fieldOf(*newPassword), "remembered");
        QVERIFY(f.waitFor([&] { return newPassword->isClosing(); }, 20000));

        f.settle(2500);
        signOutFromTheBoard();
        // The account was made with "forgotten", so getting in with "remembered" proves that the
        // new password reached the server.
        dialog = accountExistsFor("kim@example.org");
        QVERIFY(dialog);
        AppFixture::type(AppFixture::fieldOf(*dialog), "remembered");
        QVERIFY(f.waitFor([this] { return f.boardShown(); }, 20000));
    }

    void versionGate()
    {
        QVERIFY(startServer({"--newest-version", "9.0.0", "--store-url", "https://store.example/kestro"}));
        // startApp cannot be used here: it waits for the sign-in box, which the gate holds back.
        f.tearDown();
        f.setUp(apiURL);
        f.start();
        QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }, 20000));
        QCOMPARE(f.alerts->shown().front().title, QStringLiteral("New version available!"));
        QCOMPARE(f.alerts->shown().front().firstLabel, QStringLiteral("Update"));
        QCOMPARE(Configuration::Instance().getProperty("StoreURL").toString(), QStringLiteral("https://store.example/kestro"));
        QVERIFY(f.alerts->press(1));
        QCOMPARE(f.opener->opened, QList<QUrl>{QUrl("https://store.example/kestro")});
        // Leaves time for a sign-in box to appear, so the next check shows that choosing "Update"
        // does not lift the gate.
        f.settle(500);
        QVERIFY(!f.welcomeView()->textArea());
        QVERIFY(f.welcome()->isGated());
    }

    void facebookSignInIsRefused()
    {
        QVERIFY(startServer());
        startApp();
        f.tap(f.welcomeView()->facebookButton());
        QVERIFY(f.waitFor([this] { return !f.facebook->starts.empty(); }));
        // The first answer reports no existing session, which makes the app ask for a login. That
        // login is read with no wait in between, so the app has to request it while handling this
        // answer. The login itself succeeds, so the error comes from the step after it.
        f.facebook->starts.front().answer({false, {}});
        f.facebook->logins.front().answer({true, "fb-access"});
        QVERIFY(f.waitFor([this] { return !f.alerts->shown().empty(); }, 20000));
        QCOMPARE(f.alerts->shown().front().message, QStringLiteral("Facebook has encountered an error."));
        QVERIFY(f.waitFor([this] { return f.signInShown(); }));
        QVERIFY(Auth::Instance().authToken().isEmpty());
    }
};

// The moc include below is needed because the Q_OBJECT class is defined in this source file rather
// than in a header.
QTEST_MAIN(TestAccountRoundTrip)
#include "tst_accountroundtrip.moc"

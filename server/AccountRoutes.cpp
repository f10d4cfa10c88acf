/*
 * Answers the account requests: version, sign-in and sign-out, password reset, and reading or
 * changing a user. A sign-in passes the throttle, perhaps waits on a timer, and then has its
 * password hashed later, so its answer goes through a done callback; the plain lookups return
 * their reply directly. Sign-in, sign-up and a confirmed reset all end in signedIn, which opens
 * the session. Work that finishes later holds a watch on this object's lifetime and its own copies
 * of the request's values.
 */
#include "AccountRoutes.h"

#include "Access.h"
#include "Outbox.h"
#include "SecretRandom.h"
#include "ServerRecords.h"
#include "ServerSettings.h"
#include "ServerStore.h"
#include "platform/Clock.h"

#include <QDateTime>

namespace kestro {

namespace {

// Compared with QString::size, so it counts UTF-16 units, not bytes or visible characters.
constexpr int MAX_PASSWORD = 1024;

qint64 nowS()
{
    return Clock::instance().epochMs() / 1000;
}

QString stamp()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

} // namespace

// These words become key prefixes in the version reply, so changing one changes the keys a client
// finds there.
const QStringList &AccountRoutes::deviceWords()
{
    static const QStringList words = {
        QStringLiteral("ios"),       QStringLiteral("android"),  QStringLiteral("qt linux"),
        QStringLiteral("qt darwin"), QStringLiteral("qt winnt"), QStringLiteral("qt freebsd"),
        QStringLiteral("linux"),     QStringLiteral("windows"),  QStringLiteral("macos")};
    return words;
}

AccountRoutes::AccountRoutes(ServerStore &store, Access &access, const ServerRecords &records,
                             const ServerSettings &settings, const Outbox &outbox)
    : _store(store), _access(access), _records(records), _settings(settings), _outbox(outbox)
{
}

// Checks the shape only: "a@b" passes, while "@b", "a@" and "a@b@c" do not. No dot is asked for in
// the domain.
bool AccountRoutes::isEmailAddress(const QString &email)
{
    if (email.isEmpty() || email.size() > 254 || email.count(QLatin1Char('@')) != 1 ||
        email.startsWith(QLatin1Char('@')) || email.endsWith(QLatin1Char('@')))
        return false;
    // Spaces and control characters are refused anywhere in the text, so an address with a line
    // break inside never reaches the outbox.
    for (const QChar c : email) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

HttpReply AccountRoutes::version() const
{
    // Without a newest version of its own the server announces the one it
    // was built as, which gates no app built beside it.
    const QString newest = _settings.newestVersion.isEmpty() ? QStringLiteral(KESTRO_VERSION) : _settings.newestVersion;
    QJsonObject o;
    // Each word yields two keys, for example "ios_version" and "ios_store_url", all with the same
    // two values.
    for (const QString &device : deviceWords()) {
        o.insert(device + QStringLiteral("_version"), newest);
        o.insert(device + QStringLiteral("_store_url"), _settings.storeURL);
    }
    return HttpReply::json(200, o);
}

// The session comes first, so a failure there leaves the sign-in count alone. The row is read
// after the count is raised, so the reply carries the new number. The token has to be added by
// hand, since the store holds only its hash.
HttpReply AccountRoutes::signedIn(qint64 userID)
{
    const QString token = _access.openSession(userID);
    if (token.isEmpty())
        return HttpReply::error(500, QStringLiteral("could not sign in"));
    _store.exec(QStringLiteral("UPDATE users SET sign_in_count = sign_in_count + 1 WHERE id = ?"), {userID});
    QJsonObject o = _records.user(_store.selectOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), {userID}), true);
    o.insert(QStringLiteral("authentication_token"), token);
    return HttpReply::json(200, o);
}

qint64 AccountRoutes::createUser(const QString &email, const QByteArray &hash, const QByteArray &salt)
{
    const QString name = email.section(QLatin1Char('@'), 0, 0);
    return _store.exec(
        QStringLiteral("INSERT INTO users (email, password_hash, salt, first_name, username, created_at) "
                       "VALUES (?, ?, ?, ?, ?, ?)"),
        {email, hash, salt, name, name, stamp()});
}

void AccountRoutes::authenticate(const ServerCall &call, HttpHandler::Done done)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return done(HttpReply::error(400, form.error));
    // Facebook sign-in needs Facebook's servers: not offered here.
    if (form.value(QStringLiteral("strategy")) != QLatin1String("email"))
        return done(HttpReply::error(422, QStringLiteral("only e-mail sign-in is offered here")));
    const QString email = form.value(QStringLiteral("email")).trimmed().toLower();
    const QString password = form.value(QStringLiteral("password"));
    if (!isEmailAddress(email) || password.size() > MAX_PASSWORD)
        return done(HttpReply::error(422, QStringLiteral("an e-mail address, please")));
    const QString peer = call.peer.toString();
    // The throttle is asked before the store or the hasher does any work for this attempt.
    const SignInThrottle::Decision decision = _access.throttle().admit(peer, Clock::instance().now());
    if (decision.refused) {
        HttpReply refused = HttpReply::error(429, QStringLiteral("too many failed sign-ins; try again later"));
        // Rounded up to whole seconds, so the client is not told to return too early: 1500 ms
        // gives 2, and 1000 ms gives 1.
        refused.headers.append({"Retry-After", QByteArray::number((decision.waitMs + 999) / 1000)});
        return done(refused);
    }
    if (decision.waitMs <= 0)
        return signIn(email, password, peer, done);
    // The call is only a reference and may be gone when the timer fires, so the lambda copies the
    // values it needs.
    Clock::instance().start(
        int(decision.waitMs), false, [this, email, password, peer, done] { signIn(email, password, peer, done); },
        _lifetime.watch());
}

// An unknown address signs up, and a known one has its password compared. Each path must call done
// exactly once, either here or from the hashing callback.
void AccountRoutes::signIn(const QString &email, const QString &password, const QString &peer,
                           const HttpHandler::Done &done)
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM users WHERE email = ?"), {email});
    const Lifetime::Watch watch = _lifetime.watch();
    // Holds done by reference, which is fine only while signIn is running. The hashing callbacks
    // must keep their own copy of done instead.
    const auto busy = [&done] { done(HttpReply::error(503, QStringLiteral("too many sign-ins at once"))); };
    if (row.isEmpty()) {
        if (password.isEmpty()) {
            // A new address without a password signs up with none (an empty
            // hash, not a null one: the column takes no null); the link to
            // set one goes to its mail.
            const qint64 id = createUser(email, QByteArray(0, '\0'), QByteArray(0, '\0'));
            if (id <= 0)
                return done(HttpReply::error(500, QStringLiteral("could not make the account")));
            sendResetLink(id, email);
            return done(signedIn(id));
        }
        const QByteArray salt = SecretRandom::bytes(16);
        // The salt travels with the callback because it must be stored beside the hash made from
        // it; with another salt the password could not be matched again. A false result means the
        // job was not taken, and the 503 is then the only answer.
        if (!_access.passwords().hashLater(password, salt, [this, watch, email, salt, done](const QByteArray &hash) {
                if (watch.expired())
                    return;
                const qint64 id = createUser(email, hash, salt);
                // Made meanwhile by a sign-in of the same address.
                done(id > 0 ? signedIn(id) : HttpReply::error(401, QStringLiteral("wrong password")));
            }))
            busy();
        return;
    }
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    const QByteArray stored = row.value(QStringLiteral("password_hash")).toByteArray();
    // An empty password never opens an account; nor does any password an
    // account without one (it is set through the reset link).
    if (password.isEmpty() || stored.isEmpty())
        return done(HttpReply::error(401, QStringLiteral("wrong password")));
    // Hashing the given password with the account's own salt gives the stored hash only if the
    // passwords agree.
    if (!_access.passwords().hashLater(password, row.value(QStringLiteral("salt")).toByteArray(),
                                       [this, watch, id, stored, peer, done](const QByteArray &hash) {
                                           if (watch.expired())
                                               return;
                                           if (PasswordHasher::same(hash, stored))
                                               return done(signedIn(id));
                                           // Reported under the same peer text that authenticate
                                           // passes to admit, so that later attempts from this
                                           // peer are judged by it.
                                           _access.throttle().failed(peer, Clock::instance().now());
                                           done(HttpReply::error(401, QStringLiteral("wrong password")));
                                       }))
        busy();
}

// Answers 200 even when the token matches no session, so signing out twice does no harm.
HttpReply AccountRoutes::signOut(const ServerCall &call)
{
    _access.endSession(call.header(Access::TOKEN_HEADER));
    return HttpReply::json(200);
}

// Only the hash is stored, so the link itself is the one place that holds the plain token. The
// expiry is in seconds: made at 1000 with a lifetime of 3600, it ends at 4600.
void AccountRoutes::sendResetLink(qint64 userID, const QString &email)
{
    const QString token = SecretRandom::token();
    _store.exec(QStringLiteral("INSERT INTO resets (token_hash, user_id, expires_at) VALUES (?, ?, ?)"),
                {Access::tokenHash(token), userID, nowS() + _settings.resetLifetimeS});
    // The app takes this address as its reset link.
    _outbox.post(email, QStringLiteral("kestro://reset/") + token);
}

HttpReply AccountRoutes::resetPassword(const ServerCall &call)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return HttpReply::error(400, form.error);
    const QString email = form.value(QStringLiteral("email")).trimmed().toLower();
    // A malformed address becomes an empty row without a query and then takes the same path as an
    // unknown one.
    const QVariantMap row = isEmailAddress(email)
                                ? _store.selectOne(QStringLiteral("SELECT id FROM users WHERE email = ?"), {email})
                                : QVariantMap();
    if (!row.isEmpty())
        sendResetLink(row.value(QStringLiteral("id")).toLongLong(), email);
    // The same answer for every address, so none can be probed.
    return HttpReply::json(200);
}

HttpReply AccountRoutes::resetConfirm(const ServerCall &call)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return HttpReply::error(400, form.error);
    const QByteArray hash = Access::tokenHash(form.value(QStringLiteral("token")));
    const qint64 now = nowS();
    // Read before the delete below, which removes this very row so that a link works once. The
    // same delete clears out expired links. A link with expiry 4600 is still accepted at 4600 and
    // refused at 4601.
    const QVariantMap reset = _store.selectOne(QStringLiteral("SELECT * FROM resets WHERE token_hash = ?"), {hash});
    _store.exec(QStringLiteral("DELETE FROM resets WHERE token_hash = ? OR expires_at < ?"), {hash, now});
    if (reset.isEmpty() || reset.value(QStringLiteral("expires_at")).toLongLong() < now)
        return HttpReply::error(422, QStringLiteral("the link is not valid"));
    // The password is unchanged at this point; the session opened here lets the user set a new one
    // through updateUser.
    return signedIn(reset.value(QStringLiteral("user_id")).toLongLong());
}

HttpReply AccountRoutes::user(const ServerCall &call, qint64 id) const
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id});
    if (row.isEmpty())
        return HttpReply::error(404, QStringLiteral("no such user"));
    // The flag tells the record whether the caller is looking at their own account.
    return HttpReply::json(200, _records.user(row, id == call.userID));
}

void AccountRoutes::updateUser(const ServerCall &call, qint64 id, HttpHandler::Done done)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return done(HttpReply::error(400, form.error));
    // Everything is checked before anything changes.
    const bool newEmail = form.has(QStringLiteral("user[email]"));
    const QString email = form.value(QStringLiteral("user[email]")).trimmed().toLower();
    // An absent field means no change, while one that is present but empty is refused. The
    // password below follows the same rule.
    if (newEmail && !isEmailAddress(email))
        return done(HttpReply::error(422, QStringLiteral("that address cannot be used")));
    const bool newPassword = form.has(QStringLiteral("user[password]"));
    const QString password = form.value(QStringLiteral("user[password]"));
    if (newPassword && (password.isEmpty() || password.size() > MAX_PASSWORD))
        return done(HttpReply::error(422, QStringLiteral("empty password")));

    const Lifetime::Watch watch = _lifetime.watch();
    // Runs at once or after hashing, so it captures copies, the form included, and checks the
    // watch before it touches this object.
    const auto apply = [this, watch, form, id, newEmail, email, done](const QByteArray &hash, const QByteArray &salt) {
        if (watch.expired())
            return;
        // Opened only now, after any hashing, so no transaction stays open while other requests
        // are served.
        _store.transaction();
        // The address goes first because its failure refuses the whole request; the rollback then
        // leaves the user as before.
        if (newEmail && _store.exec(QStringLiteral("UPDATE users SET email = ? WHERE id = ?"), {email, id}) < 0) {
            _store.rollback();
            return done(HttpReply::error(422, QStringLiteral("that address cannot be used")));
        }
        // For "username" the form key is "user[username]". Fields that were not sent keep their
        // value, and longer ones are cut to 100 characters.
        for (const QString &column :
             {QStringLiteral("username"), QStringLiteral("first_name"), QStringLiteral("last_name")}) {
            const QString key = QStringLiteral("user[") + column + QLatin1Char(']');
            // The column name comes from the list above, never from the request.
            if (form.has(key))
                _store.exec(QStringLiteral("UPDATE users SET %1 = ? WHERE id = ?").arg(column),
                            {form.value(key).left(100), id});
        }
        // An empty salt is the sign that no new password was given. Hash and salt are written in
        // one statement because either is useless without the other.
        if (!salt.isEmpty())
            _store.exec(QStringLiteral("UPDATE users SET password_hash = ?, salt = ? WHERE id = ?"), {hash, salt, id});
        _store.commit();
        done(HttpReply::json(
            200, _records.user(_store.selectOne(QStringLiteral("SELECT * FROM users WHERE id = ?"), {id}), true)));
    };
    if (!newPassword)
        return apply(QByteArray(), QByteArray());
    const QByteArray salt = SecretRandom::bytes(16);
    // When the job is not taken, apply never runs, so the name and address changes of the same
    // request are not made either.
    if (!_access.passwords().hashLater(password, salt, [apply, salt](const QByteArray &hash) { apply(hash, salt); }))
        done(HttpReply::error(503, QStringLiteral("too many password changes at once")));
}

} // namespace kestro

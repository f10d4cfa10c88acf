/*
 * Talks to the web service about accounts: version check, sign-in, password reset, sign-out, and
 * reading or updating a user. accountOperations pairs operation names with these methods and hands
 * over the call arguments by position. A reply with a usable user id becomes an AppUser, is stored
 * in the shared Cache under "User" and that id, and is answered with a status and the user.
 * getUser looks in that cache before making a request, so sign-ins and updates also feed later
 * reads.
 */
#include "KestroService.h"

#include "CallArguments.h"
#include "ReplyRecords.h"
#include "application/models/AppUser.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Logger.h"

namespace kestro {

namespace {
const QString STATUS = QStringLiteral("status");
} // namespace

const std::vector<KestroService::Registered> &KestroService::accountOperations()
{
    using A = const CallArguments &;
    static const std::vector<Registered> rows = {
        {QStringLiteral("getVersion"), [](KestroService &s, A a) { s.getVersion(a[0], a[1]); }},
        {QStringLiteral("signIn"), [](KestroService &s, A a) { s.signIn(a[0], a[1]); }},
        {QStringLiteral("resetConfirm"), [](KestroService &s, A a) { s.resetConfirm(a.text(0), a[1], a[2]); }},
        {QStringLiteral("resetPassword"), [](KestroService &s, A a) { s.resetPassword(a.text(0), a[1], a[2]); }},
        {QStringLiteral("signOut"), [](KestroService &s, A a) { s.signOut(a[0], a[1]); }},
        {QStringLiteral("getUser"), [](KestroService &s, A a) { s.getUser(a.text(0), a[1], a[2]); }},
        {QStringLiteral("updateUser"), [](KestroService &s, A a) { s.updateUser(a.text(0), a[1], a[2], a[3]); }},
    };
    return rows;
}

void KestroService::getVersion(const Value &callback, const Value &options)
{
    // The options double as the request fields, and the reply is answered as parsed.
    formCall("GET", _serviceURL, options, callback, options, [](const Value &parsed) { return parsed; });
}

// Shared by signIn and resetConfirm, so confirming a password reset answers exactly like a
// sign-in, auth token included.
void KestroService::signInReply(const QByteArray &method, const QString &address, const Value &fields,
                                const Value &callback, const Value &options)
{
    formCall(method, address, fields, callback, options, [](const Value &parsed) {
        auto user = ReplyRecords::build<AppUser>(parsed);
        // A reply without a user id gives an undefined value and leaves the cache and the log
        // untouched.
        if (user->id().isEmpty())
            return Value();
        // The token is read from the raw reply, not from the built user, and handed back beside
        // it.
        const Value token = parsed.get(AppUser::TOKEN_KEY);
        Cache::Instance().setItem(QStringLiteral("User"), user->id(), Value(user));
        Logger::Instance().info(QStringLiteral("signed in as ") + user->getProperty(QStringLiteral("first_name")).toString());
        return Value::record({{STATUS, true}, {QStringLiteral("user"), Value(user)}, {QStringLiteral("authToken"), token}});
    });
}

void KestroService::signIn(const Value &callback, const Value &fields)
{
    // Clearing comes first so that it cannot take in the sign-in request made on the next line.
    Service::Instance().clearRequests();
    signInReply("POST", _serviceURL + QStringLiteral("/users/authenticate"), fields, callback, fields);
}

void KestroService::resetConfirm(const QString &token, const Value &callback, const Value &options)
{
    signInReply("POST", _serviceURL + QStringLiteral("/users/reset_confirm"),
                Value::record({{QStringLiteral("token"), token}}), callback, options);
}

void KestroService::resetPassword(const QString &email, const Value &callback, const Value &options)
{
    formSend("POST", _serviceURL + QStringLiteral("/users/reset_password"),
             Value::record({{QStringLiteral("email"), email}}), [callback, options](bool) {
                 succeed(callback, Value::record(), options);
             });
}

void KestroService::signOut(const Value &callback, const Value &options)
{
    Service::Instance().clearRequests();
    formSend("GET", _serviceURL + QStringLiteral("/users/sign_out"), Value(), [callback, options](bool) {
        Logger::Instance().info(QStringLiteral("signed out from Kestro"));
        succeed(callback, Value::record(), options);
    });
}

Value KestroService::userResult(const Value &parsed)
{
    auto user = ReplyRecords::build<AppUser>(parsed);
    if (user->id().isEmpty())
        return Value();
    Cache::Instance().setItem(QStringLiteral("User"), user->id(), Value(user));
    return Value::record({{STATUS, true}, {QStringLiteral("user"), Value(user)}});
}

void KestroService::getUser(const QString &id, const Value &callback, const Value &options)
{
    // Only a record with a true force skips the cache; options that are no record still allow a
    // cached answer.
    if (!(options.isRecord() && options.get(QStringLiteral("force")).toBool())) {
        const auto cached = Cache::Instance().getItem(QStringLiteral("User"), id).objectAs<AppUser>();
        if (cached) {
            succeed(callback, Value::record({{STATUS, true}, {QStringLiteral("user"), Value(cached)}}), options);
            return;
        }
    }
    formCall("GET", userPath(id), Value(), callback, options, [this](const Value &parsed) { return userResult(parsed); });
}

void KestroService::updateUser(const QString &id, const Value &fields, const Value &callback, const Value &options)
{
    // Nests each field for the server by key, so first_name becomes user[first_name]. The keys are
    // written into options itself, which is then sent as the request fields; unless both values
    // are records, options goes out as it came.
    if (fields.isRecord() && options.isRecord()) {
        for (const QString &key : fields.keys())
            options.set(QStringLiteral("user[") + key + QLatin1Char(']'), fields.get(key));
    }
    formCall("PUT", userPath(id), options, callback, options, [this](const Value &parsed) { return userResult(parsed); });
}

} // namespace kestro

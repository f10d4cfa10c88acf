/*
 * Turns a request into one call on a route object. callOf() splits and decodes the target,
 * resolve() picks an endpoint and applies the session and owner checks, and the switch in
 * respond() makes the call. admit() runs the same two steps on the request head to refuse early or
 * set the body limit, and respond() runs them again on the full request. The two share no result,
 * so a rule placed in resolve() holds for both.
 */
#include "Router.h"

#include "Access.h"
#include "AccountRoutes.h"
#include "CheckedNumber.h"
#include "FileStore.h"
#include "KestRoutes.h"
#include "RenderRoutes.h"
#include "ServerSettings.h"
#include "ShapeCatalogue.h"

#include <cstdio>

namespace kestro {

namespace {

HttpReply notFound(const QString &what = QStringLiteral("not found"))
{
    return HttpReply::error(404, what);
}

HttpReply wrongMethod()
{
    return HttpReply::error(405, QStringLiteral("method not allowed"));
}

} // namespace

Router::Router(Access &access, AccountRoutes &accounts, KestRoutes &kests, RenderRoutes &renders,
               const FileStore &files, const ServerSettings &settings)
    : _access(access), _accounts(accounts), _kests(kests), _renders(renders), _files(files), _settings(settings)
{
}

// Gives the call with its decoded path segments and query, or nullopt with refusal filled in.
// "/api/stories/7?x=1" yields the segments api, stories and 7 and the query x=1.
std::optional<ServerCall> Router::callOf(const HttpRequest &request, HttpReply &refusal)
{
    ServerCall call;
    call.method = request.method;
    call.headers = request.headers;
    call.body = request.body;
    call.peer = request.peer;
    const qsizetype mark = request.target.indexOf('?');
    const QByteArray path = mark < 0 ? request.target : request.target.left(mark);
    // Split before decoding, so an encoded slash (%2F) stays inside its segment and can't add a
    // path level.
    QList<QByteArray> raw = path.split('/');
    // A leading slash and one trailing slash are dropped, so "/api/" equals "/api". An empty
    // segment elsewhere, as in "/api//stories", is refused below.
    if (!raw.isEmpty() && raw.first().isEmpty())
        raw.removeFirst();
    if (!raw.isEmpty() && raw.last().isEmpty())
        raw.removeLast();
    for (const QByteArray &segment : std::as_const(raw)) {
        // The tests below look at the decoded text, so "%2e%2e" is refused just like "..".
        QString decoded;
        // "+" is itself in a path, not a blank.
        if (!FormReader::decode(QByteArray(segment).replace('+', "%2B"), decoded) || decoded.isEmpty() ||
            decoded == QLatin1String(".") || decoded == QLatin1String("..") || decoded.contains(QChar(0))) {
            refusal = HttpReply::error(400, QStringLiteral("bad path"));
            return std::nullopt;
        }
        call.segments << decoded;
    }
    call.query = FormReader::read(mark < 0 ? QByteArray() : request.target.mid(mark + 1));
    if (!call.query.ok) {
        refusal = HttpReply::error(400, QStringLiteral("bad query"));
        return std::nullopt;
    }
    return call;
}

// Changes the call: the "api" segment is removed and apiRoute() sets the user id. Run it once on a
// fresh callOf() result, as a second run would no longer see the prefix.
Router::Route Router::resolve(ServerCall &call) const
{
    Route route;
    const QStringList &s = call.segments;
    if (s.isEmpty()) {
        route.refusal = notFound();
        return route;
    }
    if (s[0] == QLatin1String("api")) {
        call.segments.removeFirst();
        route = apiRoute(call);
    } else if (call.method != "GET") {
        route.refusal = wrongMethod();
    } else if (s[0] == QLatin1String("files") || s[0] == QLatin1String("images")) {
        route.endpoint = Endpoint::PublicFile;
    } else if (s[0] == QLatin1String("r") && s.size() == 2) {
        route.endpoint = Endpoint::RenderPage;
        route.name = s[1];
    } else {
        route.refusal = notFound();
    }
    if (route.refusal)
        return route;
    // The owner check of every write.
    switch (route.endpoint) {
    case Endpoint::UpdateStory:
    case Endpoint::DeleteStory:
    case Endpoint::PutFramePicture:
    case Endpoint::CreateAsset:
    case Endpoint::CreateRender:
    case Endpoint::UpdateRender: route.refusal = _access.refuseKestWrite(route.storyID, call.userID); break;
    case Endpoint::UpdateUser: route.refusal = _access.refuseUserWrite(route.userID, call.userID); break;
    // Reads and calls without an owner pass. A new endpoint that writes to a kest or user must be
    // added above, or a session alone would be enough for it.
    default: break;
    }
    return route;
}

// Matches what follows "api" in the path: first the calls that work without a session, then the
// session check, then the rest by first segment. A path or method that a branch doesn't answer
// falls through to the final 404, so some wrong methods get 404 and others 405.
Router::Route Router::apiRoute(ServerCall &call) const
{
    Route route;
    const QStringList &s = call.segments;
    const QByteArray &m = call.method;
    const qsizetype n = s.size();
    // Returns a copy of the route as it stands, so userID, storyID and name must be set before
    // this is called.
    const auto to = [&route](Endpoint endpoint) {
        route.endpoint = endpoint;
        return route;
    };
    const auto refuse = [&route](const HttpReply &reply) {
        route.refusal = reply;
        return route;
    };
    // After this s[0] exists, which the later tests rely on.
    if (n == 0)
        return m == "GET" ? to(Endpoint::Version) : refuse(wrongMethod());
    if (n == 2 && s[0] == QLatin1String("users") && m == "POST") {
        if (s[1] == QLatin1String("authenticate"))
            return to(Endpoint::SignIn);
        if (s[1] == QLatin1String("reset_password"))
            return to(Endpoint::ResetPassword);
        if (s[1] == QLatin1String("reset_confirm"))
            return to(Endpoint::ResetConfirm);
    }

    // Everything else needs a session.
    call.userID = _access.sessionUser(call.header(Access::TOKEN_HEADER));
    // 0 means no session, so the call's userID is nonzero past this point.
    if (call.userID == 0)
        return refuse(HttpReply::error(401, QStringLiteral("sign in first")));

    if (s[0] == QLatin1String("users") && n >= 2) {
        if (n == 2 && s[1] == QLatin1String("sign_out") && m == "GET")
            return to(Endpoint::SignOut);
        // "me" stands for the caller. Text that is no id is caught by the check below as a 404.
        route.userID = s[1] == QLatin1String("me") ? call.userID : CheckedNumber::id(s[1]);
        if (n == 2 || (n == 3 && s[2] == QLatin1String("stories") && m == "GET")) {
            if (!route.userID)
                return refuse(notFound(QStringLiteral("no such user")));
            if (n == 3)
                return to(Endpoint::UserStories);
            return m == "GET" ? to(Endpoint::GetUser) : m == "PUT" ? to(Endpoint::UpdateUser) : refuse(wrongMethod());
        }
    }
    if (s[0] == QLatin1String("stories")) {
        if (n == 1)
            return m == "GET" ? to(Endpoint::Stories) : m == "POST" ? to(Endpoint::CreateStory) : refuse(wrongMethod());
        route.storyID = CheckedNumber::id(s[1]);
        if (!route.storyID)
            return refuse(notFound(QStringLiteral("no such kest")));
        if (n == 2) {
            if (m == "GET")
                return to(Endpoint::GetStory);
            if (m == "PUT")
                return to(Endpoint::UpdateStory);
            return m == "DELETE" ? to(Endpoint::DeleteStory) : refuse(wrongMethod());
        }
        // The last segment of a four-part path: a frame picture's name or a render's uid.
        route.name = n == 4 ? s[3] : QString();
        if (s[2] == QLatin1String("frames")) {
            if (n == 3 && m == "GET")
                return to(Endpoint::GetFrames);
            if (n == 4 && m == "PUT")
                return to(Endpoint::PutFramePicture);
        }
        if (s[2] == QLatin1String("assets") && n == 3 && m == "POST")
            return to(Endpoint::CreateAsset);
        if (s[2] == QLatin1String("renders") && n == 3) {
            if (m == "GET")
                return to(Endpoint::LastRender);
            return m == "POST" ? to(Endpoint::CreateRender) : refuse(notFound(QStringLiteral("no such render")));
        }
        if (s[2] == QLatin1String("renders") && n == 4)
            return m == "GET"   ? to(Endpoint::GetRender)
                   : m == "PUT" ? to(Endpoint::UpdateRender)
                                : refuse(wrongMethod());
    }
    if (n == 3 && s[0] == QLatin1String("packages") && s[2] == QLatin1String("shapes") && m == "GET") {
        route.name = s[1];
        return to(Endpoint::Shapes);
    }
    if (n == 3 && s[0] == QLatin1String("shapes") && s[2] == QLatin1String("content") && m == "GET") {
        route.name = s[1];
        return to(Endpoint::Shape);
    }
    return refuse(notFound());
}

// Both admit() and respond() ask here, so the two can't disagree on an endpoint's limit.
qint64 Router::bodyLimit(Endpoint endpoint) const
{
    switch (endpoint) {
    case Endpoint::UpdateStory: return _settings.formBytes;
    case Endpoint::PutFramePicture:
    case Endpoint::CreateAsset: return _settings.pictureBytes;
    default: return _settings.smallBytes;
    }
}

// The path, session and owner are all judged from the head, so a refusal needs no body.
HttpHandler::Admission Router::admit(const HttpRequest &head) const
{
    HttpHandler::Admission admission;
    HttpReply refusal;
    std::optional<ServerCall> call = callOf(head, refusal);
    if (!call) {
        admission.refusal = refusal;
        return admission;
    }
    const Route route = resolve(*call);
    admission.refusal = route.refusal;
    admission.bodyLimit = bodyLimit(route.endpoint);
    return admission;
}

// A path either answers through done itself or hands it on: SignIn and UpdateUser pass it to the
// account routes, while the other cases have their reply ready before returning.
void Router::respond(const HttpRequest &request, const HttpHandler::Done &done)
{
    HttpReply refusal;
    std::optional<ServerCall> found = callOf(request, refusal);
    if (!found)
        return done(refusal);
    ServerCall &call = *found;
    const Route route = resolve(call);
    if (route.refusal)
        return done(*route.refusal);
    if (request.body.size() > bodyLimit(route.endpoint))
        return done(HttpReply::error(413, QStringLiteral("body too large")));
    switch (route.endpoint) {
    case Endpoint::None: return done(notFound());
    case Endpoint::PublicFile: return done(_files.serve(call.segments));
    case Endpoint::RenderPage: return done(_renders.page(route.name));
    case Endpoint::Version: return done(_accounts.version());
    case Endpoint::SignIn: return _accounts.authenticate(call, done);
    case Endpoint::ResetPassword: return done(_accounts.resetPassword(call));
    case Endpoint::ResetConfirm: return done(_accounts.resetConfirm(call));
    case Endpoint::SignOut: return done(_accounts.signOut(call));
    case Endpoint::GetUser: return done(_accounts.user(call, route.userID));
    case Endpoint::UpdateUser: return _accounts.updateUser(call, route.userID, done);
    case Endpoint::UserStories: return done(_kests.stories(call, route.userID));
    // 0 in place of a user id stands for no particular user. UserStories can't pass 0, as
    // apiRoute() refuses it.
    case Endpoint::Stories: return done(_kests.stories(call, 0));
    case Endpoint::CreateStory: return done(_kests.createStory(call));
    case Endpoint::GetStory: return done(_kests.story(route.storyID));
    case Endpoint::UpdateStory: return done(_kests.updateStory(call, route.storyID));
    case Endpoint::DeleteStory: return done(_kests.deleteStory(route.storyID));
    case Endpoint::GetFrames: return done(_kests.frames(route.storyID));
    case Endpoint::PutFramePicture:
        // One count runs over the uploads of all kests, and only those that passed routing and the
        // size test are counted. With the setting at 3, the upload that brings the count to 3 gets
        // a 500 and the next one goes through.
        if (++_frameUploads == _settings.failFrameUpload) {
            std::fprintf(stderr, "kestro-server: answering 500 to frame picture upload %lld (--fail-frame-upload)\n",
                         static_cast<long long>(_frameUploads));
            return done(HttpReply::error(500, QStringLiteral("frame picture upload %1 fails on purpose")
                                                  .arg(_frameUploads)));
        }
        return done(_kests.framePicture(call, route.storyID, route.name));
    case Endpoint::CreateAsset: return done(_kests.createAsset(call, route.storyID));
    case Endpoint::LastRender: return done(_renders.last(route.storyID));
    case Endpoint::CreateRender: return done(_renders.create(call, route.storyID));
    case Endpoint::GetRender: return done(_renders.get(route.storyID, route.name));
    case Endpoint::UpdateRender: return done(_renders.update(call, route.storyID, route.name));
    case Endpoint::Shapes: return done(ShapeCatalogue::list(route.name));
    case Endpoint::Shape: return done(ShapeCatalogue::document(route.name));
    }
    // Each case above returns, so this line answers just an endpoint value that has no case;
    // without it done would not be called.
    done(notFound());
}

} // namespace kestro

#pragma once

#include "HttpHandler.h"
#include "ServerCall.h"

#include <QString>

#include <optional>

namespace kestro {

class Access;
class AccountRoutes;
class FileStore;
class KestRoutes;
class RenderRoutes;
struct ServerSettings;

// Finds each request's route from its method and path, and with it what the
// request must carry: a session, for a write the owner check (in Access), and
// the most body it may send. A request is admitted on its head alone (the
// same finding, before its body is read), then answered by the route.
class Router {
public:
    Router(Access &access, AccountRoutes &accounts, KestRoutes &kests, RenderRoutes &renders, const FileStore &files,
           const ServerSettings &settings);

    HttpHandler::Admission admit(const HttpRequest &head) const;
    void respond(const HttpRequest &request, const HttpHandler::Done &done);

    // The call of a request: its path split before it is decoded (an encoded
    // "/" stays inside its segment), with empty, "." and ".." segments
    // refused; its query read as a form. None, with the refusal, for a bad
    // path or query.
    static std::optional<ServerCall> callOf(const HttpRequest &request, HttpReply &refusal);

private:
    enum class Endpoint {
        None,
        PublicFile,
        RenderPage,
        Version,
        SignIn,
        ResetPassword,
        ResetConfirm,
        SignOut,
        GetUser,
        UpdateUser,
        UserStories,
        Stories,
        CreateStory,
        GetStory,
        UpdateStory,
        DeleteStory,
        GetFrames,
        PutFramePicture,
        CreateAsset,
        LastRender,
        CreateRender,
        GetRender,
        UpdateRender,
        Shapes,
        Shape,
    };
    struct Route {
        Endpoint endpoint = Endpoint::None;
        std::optional<HttpReply> refusal;
        qint64 storyID = 0;
        qint64 userID = 0; // the user a users/<id> route names
        QString name; // a render uid, frame position, package or shape name
    };

    // The route of a call, its session read (call.userID) and, for a write,
    // the owner checked; a refusal when any of it fails.
    Route resolve(ServerCall &call) const;
    Route apiRoute(ServerCall &call) const;
    qint64 bodyLimit(Endpoint endpoint) const;

    Access &_access;
    AccountRoutes &_accounts;
    KestRoutes &_kests;
    RenderRoutes &_renders;
    const FileStore &_files;
    const ServerSettings &_settings;
    // Frame picture uploads that reached their route (ServerSettings::failFrameUpload).
    qint64 _frameUploads = 0;
};

} // namespace kestro

#pragma once

#include "URLStream.h"
#include "applib/managers/Service.h"
#include "drawinglib/common/IMediaService.h"
#include "drawinglib/common/IShapeService.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace kestro {

class Asset;
class CallArguments;
class Frame;
class Render;
class Story;

// The app's client of the Kestro REST server: the one place that knows its
// addresses, methods, fields and reply keys. Every operation is registered on
// the service layer by name when the client is first made, so the framework's
// managers (sign-in, assets, shapes) reach it without knowing the app.
//
// Operations take their arguments, the callback, then the options (whose
// `complete` the service layer adds); each answers its callback once with one
// result object. A failure is {status: false} and comes after `complete`.
//
// The operations live in a file per group of the server's API: accounts
// (KestroServiceAccounts.cpp); stories, frames and assets
// (KestroServiceStories.cpp); renders, shapes and the GIF stream
// (KestroServiceRenders.cpp); the rest of the API (KestroServiceOffered.cpp).
// This file's own .cpp holds the set-up, the addresses, the caches and the
// one request path they all send through.
class KestroService : public Service, public IShapeService, public IMediaService {
public:
    KestroService();
    ~KestroService() override;
    static KestroService &Instance() { return CreateInstance<KestroService>(); }

    // Every operation this client registers, in no particular order.
    static const QStringList &operationNames();
    // The registered operation of that name (undefined when it has none).
    Value operation(const QString &name) const;

    int LOAD_PER_PAGE = 3;

    // Path builders. Every id goes in as one percent-encoded segment; an id
    // that is empty, "." or ".." would address something else, so a builder
    // then gives the empty text and the operation fails without sending. A
    // member left out (the null text, an undefined argument) addresses the
    // collection: "/frames/", "/assets/", "/renders/".
    QString userPath(const QString &id) const;
    QString storyPath(const QString &id) const;
    QString framePath(const QString &storyID, const Value &position = Value()) const;
    QString assetPath(const QString &storyID, const QString &uid = QString()) const;
    QString renderPath(const QString &storyID, const QString &uid = QString()) const;
    QString packagePath(const QString &id) const;
    QString notificationsPath(const QString &id) const;
    QString shapePath(const QString &name) const;
    static bool isUsableSegment(const QString &id);

    // Drops what is kept of one render and its story: the "Story" and "Render"
    // entries and the stored video, GIF and poster files.
    void clearRenderCache(const std::shared_ptr<Render> &render);

    // Whether a picture or GIF may be loaded from the address: http and https
    // from the server, file only for this app's own stored files.
    bool isLoadableAddress(const QUrl &url) const;

    // ---- accounts
    void getVersion(const Value &callback, const Value &options);
    void signIn(const Value &callback, const Value &fields);
    void resetConfirm(const QString &token, const Value &callback, const Value &options);
    void resetPassword(const QString &email, const Value &callback, const Value &options);
    void signOut(const Value &callback, const Value &options);
    void getUser(const QString &id, const Value &callback, const Value &options);
    void updateUser(const QString &id, const Value &fields, const Value &callback, const Value &options);

    // ---- stories, frames, assets
    void createStory(const std::shared_ptr<Story> &story, const Value &callback, const Value &options);
    void getStory(const QString &id, const Value &callback, const Value &options);
    // Answers {story, status} once the asset uploads are done; status false
    // when the story itself could not be saved.
    void updateStory(const std::shared_ptr<Story> &story, const Value &callback, const Value &options);
    void deleteStory(const QString &id, const Value &callback, const Value &options);
    void getFrames(const std::shared_ptr<Story> &story, const Value &callback, const Value &options);
    void updateFrame(const QString &storyID, const std::shared_ptr<Frame> &frame, const Value &callback,
                     const Value &options);
    // Without a user id (left out): every user's stories; an empty id is refused.
    void getStories(const QString &userID, const Value &callback, const Value &options);
    void createAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story, const Value &callback,
                     const Value &options = Value()) override;
    void getAsset(const std::shared_ptr<Asset> &asset, const std::shared_ptr<Story> &story, const Value &callback,
                  const Value &options = Value()) override;

    // ---- renders, shapes, streaming
    // Without a uid (left out): the story's renders; an empty uid is refused.
    void getRender(const QString &storyID, const QString &uid, const Value &callback, const Value &options);
    void createRender(const QString &storyID, const QString &type, const Value &callback, const Value &options);
    void updateRender(const QString &storyID, const std::shared_ptr<Render> &render, const Value &callback,
                      const Value &options);
    void getShapes(const QString &packageID, const Value &callback, const Value &options) override;
    void getShape(const QString &name, const Value &callback, const Value &options) override;
    void streamGIF(const QString &address, const Value &start, const Value &callback, const Value &options);

    // ---- the rest of the server's API with its own shapes
    void getProfile(const Value &options);
    void getUserImage(const QString &userID, const QString &address, const Value &callback, const Value &options);
    void getFacebookImage(const QString &facebookID, const QString &sizeType, const Value &callback,
                          const Value &options);

    // The stream handed to streamGIF's start function.
    using URLStream = kestro::URLStream;

private:
    // One operation offered by name: how it reads the arguments of a call.
    struct Registered {
        QString name;
        std::function<void(KestroService &, const CallArguments &)> run;
    };
    static const std::vector<Registered> &operations();
    static const std::vector<Registered> &accountOperations();
    static const std::vector<Registered> &storyOperations();
    static const std::vector<Registered> &renderOperations();
    static const std::vector<Registered> &offeredOperations();
    // Most of the rest of the API is a table of rows, run alike.
    struct Offered;
    static const std::vector<Offered> &offeredTable();
    void runOffered(const Offered &row, const CallArguments &args);

    // A story's collection ("frames", "assets", "renders") or one member of it.
    QString storyMemberPath(const QString &storyID, const QString &collection,
                            const std::optional<QString> &member) const;
    // An address below a built path ("/followers" below a user's); empty
    // when the builder refused the path's id.
    static QString subPath(const QString &path, const QString &rest);
    // A list fetched without `per` in its options asks for LOAD_PER_PAGE.
    void defaultPer(const Value &options) const;

    // ---- the one request path
    // A file sent as the multipart body of an upload, under its field.
    struct Upload {
        QString field;
        QByteArray bytes;
    };
    using ReplyHandler = std::function<void(const Value &reply)>;
    // Sends a request to the server: a form request, or with an upload a
    // multipart one. An empty address is an id that a path builder refused:
    // nothing is sent, and reply has the failure result at once. Otherwise
    // reply has the reply text, or the failure result.
    void send(const QByteArray &method, const QString &address, const Value &fields, ReplyHandler reply,
              const std::optional<Upload> &upload = std::nullopt);
    // The reply steps of an operation that reads the reply: a failed request,
    // or a reply that is no JSON object, answers {status: false} after
    // `complete`; else `then` goes on with the parsed reply and its text.
    static ReplyHandler whenRecord(const Value &callback, const Value &options,
                                   std::function<void(const Value &parsed, const Value &text)> then);
    // A request whose reply builds the answer: build turns the parsed reply
    // into the result, which is answered before `complete`; an undefined
    // result (a reply without the expected shape) fails as above.
    void formCall(const QByteArray &method, const QString &address, const Value &fields, const Value &callback,
                  const Value &options, std::function<Value(const Value &parsed)> build,
                  const std::optional<Upload> &upload = std::nullopt);
    // A request whose reply is not read: done runs with whether it succeeded.
    void formSend(const QByteArray &method, const QString &address, const Value &fields,
                  std::function<void(bool ok)> done, const std::optional<Upload> &upload = std::nullopt);
    // A public load: a picture from an address the server gave, without the
    // token; done has the picture, or undefined.
    void publicPicture(const QString &address, std::function<void(const Value &image)> done);
    // Whether a public load must not go to the address; the refusal is logged.
    bool refusesPublicLoad(const QUrl &url, const QString &what) const;

    // ---- what replies build and keep
    void signInReply(const QByteArray &method, const QString &address, const Value &fields, const Value &callback,
                     const Value &options);
    Value userResult(const Value &parsed);
    std::shared_ptr<Story> buildLoadedStory(const Value &parsed);
    void dropParentStory(const std::shared_ptr<Story> &story);
    void renderReply(const QByteArray &method, const QString &storyID, const QString &address, const Value &fields,
                     const Value &callback, const Value &options);

    static void answer(const Value &callback, const Value &result);
    // The answer, then `complete`: the order of every successful reply.
    static void succeed(const Value &callback, const Value &result, const Value &options);
    static void complete(const Value &options);
    static void fail(const Value &callback, const Value &options);

    Lifetime _lifetime;
};

} // namespace kestro

// The app's REST client reading the server's replies. The input's first byte
// picks the HTTP status (its top bit: a user is signed in), the rest is the body every request of the input is
// answered with, through the service layer's own reply handling (a network
// that answers in-process stands in for the server). Every operation the
// client registers runs on it: each answers its callback exactly once and
// runs `complete` exactly once, and a plain failure comes after `complete`.

#include "support/FuzzEnvironment.h"
#include "support/ScriptedNetwork.h"

#include "application/models/AppUser.h"
#include "application/models/Render.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Manager.h"
#include "drawinglib/application/models/Asset.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "managers/KestroService.h"
#include "platform/urlopen/UrlOpener.h"
#include "support/FakeUrlOpener.h"

#include <QCoreApplication>
#include <QImage>

#include <cstdio>
#include <functional>
#include <map>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

namespace {

// Hands out one shared script for the whole process. The network factory passes this same pointer
// to each network it makes, and every input rewrites the object behind it in place. A network
// still holding the pointer therefore sees the current input's status and body; swapping the
// pointer itself would leave such a network on the old script.
std::shared_ptr<kestro::fuzz::ReplyScript> &script()
{
    static auto s = std::make_shared<kestro::fuzz::ReplyScript>();
    return s;
}

// 302 and 303 lead back to the server (each hop answered the same, until the
// client gives up), 307 to another host.
constexpr int STATUSES[] = {200, 201, 204, 200, 400, 401, 404, 422, 500, 0, 302, 200, 303, 307};

// What one operation heard: its answers, its `complete` runs, and how many
// times `complete` had run when each answer came.
struct Heard {
    int answers = 0;
    int completes = 0;
    // Set when a plain failure arrives while `completes` is still 0, and not cleared again, so a
    // later `complete` can't hide the wrong order.
    bool failureBeforeComplete = false;
};

// `args` is called anew for every input with that run's callback and options. The lambdas that
// make stories, assets, likes and the like do so inside the call, so a model changed by one input
// isn't handed to the next.
struct Operation {
    bool answers = true; // false: it takes no callback
    std::function<ValueList(const Value &callback, const Value &options)> args;
};

// With the default of no frames, `create` is skipped and the story carries nothing but its id.
std::shared_ptr<Story> storyWithId(int id, int frames = 0)
{
    auto story = std::make_shared<Story>();
    if (frames > 0)
        story->create(frames);
    story->setId(id);
    return story;
}

std::shared_ptr<Asset> asset()
{
    auto made = std::make_shared<Asset>();
    QImage picture(4, 4, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    made->create(QStringLiteral("image"), picture);
    made->setProperty(QStringLiteral("asset_url"), QStringLiteral("https://api.kestro.test/files/a.png"));
    return made;
}

// The arguments each operation takes before its callback and options, as the
// app's screens call them.
const std::map<QString, Operation> &operations()
{
    using V = const Value &;
    // Built on the first call and kept. The map is sorted by name, so the operations start in that
    // order and not in the order written here: createAsset goes first, updateUser last.
    static const std::map<QString, Operation> table = [] {
        std::map<QString, Operation> t;
        // Wraps fixed leading arguments: getRender becomes "5", "r1", callback, options. The
        // stored list is copied on each call, so it keeps its length however many inputs run.
        const auto plain = [](ValueList before) {
            return Operation{true, [before](V cb, V o) {
                                 ValueList a = before;
                                 a.push_back(cb);
                                 a.push_back(o);
                                 return a;
                             }};
        };
        t["getVersion"] = plain({});
        // The credentials travel inside the options record, beside the `complete` entry already
        // there, so there is no leading argument.
        t["signIn"] = {true, [](V cb, V o) {
                           o.set(QStringLiteral("user[email]"), QStringLiteral("ann@example.com"));
                           o.set(QStringLiteral("user[password]"), QStringLiteral("pw"));
                           return ValueList{cb, o};
                       }};
        t["resetConfirm"] = plain({QStringLiteral("reset-token")});
        t["resetPassword"] = plain({QStringLiteral("ann@example.com")});
        t["signOut"] = plain({});
        t["getUser"] = plain({QStringLiteral("4")});
        t["updateUser"] = plain({QStringLiteral("me"), Value::record({{QStringLiteral("username"), QStringLiteral("ann")}})});
        t["createStory"] = {true, [](V cb, V o) { return ValueList{Value(storyWithId(0, 1)), cb, o}; }};
        t["getStory"] = plain({QStringLiteral("12")});
        t["updateStory"] = {true, [](V cb, V o) {
                                auto story = storyWithId(30, 2);
                                story->setProperty(QStringLiteral("assets"),
                                                   Value::list({Value::record({{QStringLiteral("uid"), QStringLiteral("A")}})}));
                                // The render's story_id repeats the story's own id, 30; keep the
                                // two equal when changing either.
                                story->setProperty(QStringLiteral("last_render"),
                                                   Value::record({{QStringLiteral("uid"), QStringLiteral("r30")},
                                                                  {QStringLiteral("story_id"), 30}}));
                                return ValueList{Value(story), cb, o};
                            }};
        t["deleteStory"] = plain({QStringLiteral("12")});
        t["getFrames"] = {true, [](V cb, V o) { return ValueList{Value(storyWithId(7)), cb, o}; }};
        t["updateFrame"] = {true, [](V cb, V o) {
                                auto frame = std::make_shared<Frame>(1);
                                frame->setImage("jpeg");
                                return ValueList{QStringLiteral("9"), Value(frame), cb, o};
                            }};
        t["getStories"] = {true, [](V cb, V o) {
                               o.set(QStringLiteral("page"), 1);
                               return ValueList{QStringLiteral("4"), cb, o};
                           }};
        t["createAsset"] = {true, [](V cb, V o) { return ValueList{Value(asset()), Value(storyWithId(9)), cb, o}; }};
        t["getAsset"] = {true, [](V cb, V o) { return ValueList{Value(asset()), Value(storyWithId(9)), cb, o}; }};
        t["getRender"] = plain({QStringLiteral("5"), QStringLiteral("r1")});
        t["createRender"] = plain({QStringLiteral("5"), QStringLiteral("gif")});
        t["updateRender"] = {true, [](V cb, V o) {
                                 auto render = std::make_shared<Render>();
                                 render->setProperty(QStringLiteral("uid"), QStringLiteral("r1"));
                                 render->setStatus(Render::STATUS_READY);
                                 return ValueList{QStringLiteral("5"), Value(render), cb, o};
                             }};
        t["getShapes"] = plain({QStringLiteral("basic")});
        t["getShape"] = plain({QStringLiteral("Star")});
        // The empty callback in second place is an extra one this operation takes. Only `cb` is
        // counted, so calls to the empty one don't show up in `answers`.
        t["streamGIF"] = {true, [](V cb, V o) {
                              return ValueList{QStringLiteral("https://api.kestro.test/files/r.gif"),
                                               Value::callback([](const ValueList &) {}), cb, o};
                          }};
        // The callback is dropped and `answers` is false, so the final check expects exactly zero
        // answers here but still one `complete`.
        t["getProfile"] = {false, [](V, V o) { return ValueList{o}; }};
        t["getUserImage"] = plain({QStringLiteral("4"), QStringLiteral("https://api.kestro.test/files/u.png")});
        t["getFacebookImage"] = plain({QStringLiteral("10001"), QStringLiteral("large")});

        for (const char *name : {"getUsers", "getFeed", "getFavorites", "getTags", "getUserNotifications",
                                 "getFriendNotifications"})
            t[name] = plain({});
        for (const char *name : {"getFollowers", "getFollowing", "createFollow", "deleteFollow", "getComments",
                                 "getLikes", "readNotification"})
            t[name] = plain({QStringLiteral("3")});
        t["getFriends"] = plain({QStringLiteral("3"), QStringLiteral("facebook")});
        t["mergeStory"] = plain({QStringLiteral("12"), QStringLiteral("13")});
        t["revertStory"] = plain({QStringLiteral("2"), QStringLiteral("12")});
        t["createSearch"] = plain({QStringLiteral("cats"), QStringLiteral("story"), QStringLiteral("3")});
        t["createFlag"] = plain({QStringLiteral("12"), QStringLiteral("Story"), QStringLiteral("spam")});
        for (const char *name : {"inviteFriend", "notifyFriend"})
            t[name] = {false, [](V, V o) { return ValueList{QStringLiteral("3"), QStringLiteral("12"), o}; }};
        for (const char *name : {"createLike", "deleteLike"}) {
            t[name] = {true, [](V cb, V o) {
                           auto like = std::make_shared<Like>();
                           like->setStoryID(44);
                           return ValueList{Value(like), cb, o};
                       }};
        }
        t["createComment"] = {true, [](V cb, V o) {
                                  auto comment = std::make_shared<Comment>();
                                  comment->setStoryID(45);
                                  comment->setComment(QStringLiteral(" nice one "));
                                  return ValueList{Value(comment), cb, o};
                              }};
        return t;
    }();
    return table;
}

// True for a record whose single key is a false `status`. {status: false} counts; {status: false,
// message: "x"} doesn't, having two keys, and neither does {status: true}. Failures that carry
// more than the status are thus left out of the ordering check.
bool isPlainFailure(const Value &v)
{
    return v.isRecord() && v.keys().size() == 1 && v.has(QStringLiteral("status")) && !v.get(QStringLiteral("status")).toBool();
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::initialize(argc, argv);
    Service::setNetworkFactory([] { return std::make_unique<kestro::fuzz::ScriptedNetwork>(script()); });
    // Every name the client registers has its arguments here, and no other.
    for (const QString &name : KestroService::operationNames()) {
        if (!operations().count(name))
            FuzzEnvironment::fail(qPrintable(QStringLiteral("no arguments for ") + name));
    }
    // The loop above has shown that each registered name is in the table, so with distinct names
    // equal sizes leave no room for an extra entry. Adding an operation to the client without a
    // table entry ends the process here, before any input runs.
    if (operations().size() != size_t(KestroService::operationNames().size()))
        FuzzEnvironment::fail("arguments for an operation the client does not register");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The first byte is read as the status choice below, so an empty input has nothing to choose
    // with.
    if (size == 0)
        return 0;
    // This must come first: it destroys the managers and installs a fresh virtual clock. The
    // settings load after it, and that load advances the clock to finish.
    FuzzEnvironment::beginInput();
    FuzzEnvironment::loadPackagedSettings();
    FuzzEnvironment::loadPackagedCatalogue();
    UrlOpener::install(std::make_unique<FakeUrlOpener>());
    // Set after the packaged settings are loaded, so the test address stands whatever they hold.
    Configuration::Instance().setProperty(QStringLiteral("ServiceURL"), QStringLiteral("https://api.kestro.test/api"));
    *script() = {};
    // The low seven bits wrap around the 14 entries. A first byte of 0x8a gives 10, which is 302,
    // with the top bit signing a user in; 0x13 gives 19 % 14 = 5, which is 401. As 200 is listed
    // three times, it comes up more often than the others.
    script()->status = STATUSES[(data[0] & 0x7f) % std::size(STATUSES)];
    // A one-byte input gives a single empty chunk, that is, an empty body.
    script()->chunks = {QByteArray(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1))};
    script()->location = QUrl(script()->status == 307 ? QStringLiteral("https://elsewhere.test/api/x")
                                                      : QStringLiteral("/api/moved"));
    script()->maxRequests = 1024;
    // A 401 signs out only a signed-in user.
    if (data[0] & 0x80)
        ApplicationController::setUser(std::make_shared<AppUser>());
    {
        KestroService &client = KestroService::Instance();
        std::map<QString, std::shared_ptr<Heard>> heard;
        for (const auto &[name, operation] : operations()) {
            // Shared with both callbacks, so one that runs after `heard` has gone out of scope,
            // for instance while endInput() processes events, still writes to live memory.
            auto h = std::make_shared<Heard>();
            heard[name] = h;
            const Value callback = Value::callback([h](const ValueList &a) {
                ++h->answers;
                // `completes` is read at the moment of the answer, because afterwards the order
                // can't be told from the counts. An answer with no arguments isn't taken for a
                // failure.
                if (!a.empty() && isPlainFailure(a[0]) && h->completes == 0)
                    h->failureBeforeComplete = true;
            });
            // A new record for each operation, since signIn and getStories add their own keys to
            // it.
            const Value options = Value::record({{QStringLiteral("complete"), Value::callback([h](const ValueList &) {
                                                      ++h->completes;
                                                  })}});
            // All operations are started before the event loop below turns, so their requests are
            // under way together.
            client.operation(name).call(operation.args(callback, options));
        }
        // Asks only for at least one of each; the exact counts are left to the check after the
        // loop, so a doubled answer doesn't keep the loop running.
        const auto settled = [&] {
            for (const auto &[name, h] : heard) {
                if (h->completes < 1 || (operations().at(name).answers && h->answers < 1))
                    return false;
            }
            return true;
        };
        // Replies arrive over turns of the event loop, and some answers wait
        // on the clock; a few turns more let a second answer show.
        int extra = 3;
        // The counts only grow, so once settled it stays settled: the first settled turn takes
        // `extra` to 2 and two more turns end the loop. If something never settles, the loop stops
        // after 400 turns, with the clock moved on by 400 * 50 = 20000, and the check below
        // reports it.
        for (int turn = 0; turn < 400 && extra > 0; ++turn) {
            QCoreApplication::processEvents();
            FuzzEnvironment::clock().advance(50);
            if (settled())
                --extra;
        }
        for (const auto &[name, h] : heard) {
            const bool answers = operations().at(name).answers;
            const bool ok = h->completes == 1 && h->answers == (answers ? 1 : 0) && !h->failureBeforeComplete;
            if (!ok) {
                // fail() takes a fixed text and aborts, so the name and counts are printed first.
                // Only the first bad operation in name order is reported.
                std::fprintf(stderr, "kestro fuzz: %s answered %d times, completed %d times%s\n", qPrintable(name),
                             h->answers, h->completes, h->failureBeforeComplete ? ", failed before completing" : "");
                FuzzEnvironment::fail("an operation answers once and completes once");
            }
        }
    }
    // Signs out the user set for a top-bit input, so that the next input doesn't inherit it.
    ApplicationController::setUser(nullptr);
    FuzzEnvironment::endInput();
    return 0;
}

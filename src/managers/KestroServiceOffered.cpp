/*
 * Serves profile, picture, follow, story, notification, search and flagging operations, mostly
 * from a table. offeredOperations registers three hand-written methods, then one entry per row of
 * offeredTable that calls runOffered. That method splits the arguments into callback and options,
 * lets the row supply the fields and address, sends the request, and answers through the row's
 * result function or its fixed value. The entries point into the table, which therefore has to
 * live as long as they do. Follow changes also drop the users involved from the shared Cache,
 * which getUser reads.
 */
#include "KestroService.h"

#include "CallArguments.h"
#include "ReplyRecords.h"
#include "application/models/AppUser.h"
#include "application/models/Friend.h"
#include "application/models/Tag.h"
#include "applib/application/controllers/ApplicationController.h"
#include "applib/application/models/Comment.h"
#include "applib/application/models/Like.h"
#include "applib/application/models/Notification.h"
#include "applib/application/models/User.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Logger.h"
#include "drawinglib/application/models/Story.h"
#include "platform/urlopen/UrlOpener.h"

namespace kestro {

namespace {

Value totalCount(const Value &parsed)
{
    return parsed.get(QStringLiteral("total_count"));
}

// The caller passes a Like object, not a story id; an argument that gives no Like yields an empty
// id instead of a null dereference.
QString likeStoryID(const CallArguments &a)
{
    const auto like = a.object<Like>(0);
    return like ? like->storyID() : QString();
}

QString commentStoryID(const CallArguments &a)
{
    const auto comment = a.object<Comment>(0);
    return comment ? comment->storyID() : QString();
}

// A copy of the options without `complete`, for operations that add fields.
Value optionFields(const Value &options)
{
    // Copying keeps a row's extra keys out of the caller's options. Options that are no record
    // give an empty record, so the rows can set keys on the result without checking.
    Value fields = Value::record();
    if (!options.isRecord())
        return fields;
    for (const QString &key : options.keys()) {
        if (key != QLatin1String("complete"))
            fields.set(key, options.get(key));
    }
    return fields;
}

Value emptyAnswer()
{
    return Value::record();
}

// Unlike emptyAnswer, this keys the answer by the thing created, as createLike and createComment
// do, though the record under flag is empty.
Value flagAnswer()
{
    return Value::record({{QStringLiteral("flag"), Value::record()}});
}

} // namespace

// One row of the rest of the API. Rows leave out what they do not use.
struct KestroService::Offered {
    using Address = std::function<QString(const KestroService &, const CallArguments &)>;
    using Fields = std::function<Value(const CallArguments &, const Value &options)>;
    using Result = std::function<Value(KestroService &, const CallArguments &, const Value &parsed)>;

    // Arguments are positional and the trailing ones have defaults, so a row may stop early but
    // must fill the gaps before a later value: createLike passes nullptr for fixed only to reach
    // its log line.
    Offered(QString name, QByteArray method, size_t argc, bool hasCallback, Address address, Fields fields = nullptr,
            bool pagesByDefault = false, Result result = nullptr, Value (*fixed)() = nullptr, QString logLine = {})
        : name(std::move(name)), method(std::move(method)), argc(argc), hasCallback(hasCallback),
          address(std::move(address)), fields(std::move(fields)), pagesByDefault(pagesByDefault),
          result(std::move(result)), fixed(fixed), logLine(std::move(logLine))
    {
    }

    QString name;
    QByteArray method;
    size_t argc;      // arguments before the callback
    bool hasCallback; // inviteFriend and notifyFriend answer nobody
    Address address;
    Fields fields; // none: the options' own keys
    bool pagesByDefault; // `per` defaults to LOAD_PER_PAGE
    // Turns the parsed reply into the answer; none: the reply is not read and
    // `fixed` is answered whatever the outcome.
    Result result;
    Value (*fixed)();
    QString logLine; // written after a successful reply
};

const std::vector<KestroService::Registered> &KestroService::offeredOperations()
{
    using A = const CallArguments &;
    static const std::vector<Registered> rows = [] {
        std::vector<Registered> out = {
            {QStringLiteral("getProfile"), [](KestroService &s, A a) { s.getProfile(a[0]); }},
            {QStringLiteral("getUserImage"),
             [](KestroService &s, A a) { s.getUserImage(a.text(0), a.text(1), a[2], a[3]); }},
            {QStringLiteral("getFacebookImage"),
             [](KestroService &s, A a) { s.getFacebookImage(a.text(0), a.text(1), a[2], a[3]); }},
        };
        // Each row is captured by reference, which relies on offeredTable returning a static
        // vector that stays put; returning it by value would leave the entries pointing at
        // destroyed rows.
        for (const Offered &row : offeredTable())
            out.push_back({row.name, [&row](KestroService &s, A a) { s.runOffered(row, a); }});
        return out;
    }();
    return rows;
}

void KestroService::getProfile(const Value &options)
{
    // Opened without the session token: an address in the browser lands in
    // its history and in server logs.
    UrlOpener::instance().open(QUrl(_serviceURL + QStringLiteral("/users/edit")));
    complete(options);
}

void KestroService::getUserImage(const QString &userID, const QString &address, const Value &callback,
                                 const Value &options)
{
    const Value given = options.isRecord() ? options.get(QStringLiteral("size")) : Value();
    // A missing or empty size means small, and each size has its own cache type: user 7 with no
    // size is looked up as item 7 under UserImages.small.
    const QString size = given.isNullish() || given.toString().isEmpty() ? QStringLiteral("small") : given.toString();
    const QString type = QStringLiteral("UserImages.") + size;
    // Shared by the cached and the fetched path. Anything that is not an image becomes an explicit
    // null, so the answer has an image key either way.
    const auto answerImage = [callback, options](const Value &image) {
        succeed(callback, Value::record({{QStringLiteral("image"), image.isImage() ? Value(image.toImage()) : Value::null()}}), options);
    };
    const Value item = Cache::Instance().getFileItem(type, userID);
    if (item.isRecord() && item.get(QStringLiteral("image")).isImage()) {
        answerImage(item.get(QStringLiteral("image")));
        return;
    }
    // An item without an image may still hold a url, which then takes precedence over the address
    // passed in.
    const QString from = item.isRecord() && !item.get(QStringLiteral("url")).isNullish()
                             ? item.get(QStringLiteral("url")).toString()
                             : address;
    publicPicture(from, [type, userID, address, answerImage](const Value &image) {
        // Nothing but an image is stored, and none for an address containing "missing"; such a
        // picture is still answered below, but this call leaves no entry for it.
        if (image.isImage() && !address.contains(QLatin1String("missing")))
            Cache::Instance().setItem(type, userID, image);
        answerImage(image);
    });
}

void KestroService::getFacebookImage(const QString &facebookID, const QString &sizeType, const Value &callback,
                                     const Value &options)
{
    // An id that fails isUsableSegment never gets into the address; publicPicture receives an
    // empty string instead, and a result that is no image is answered as null.
    const QString address = isUsableSegment(facebookID)
                                ? QStringLiteral("https://graph.facebook.com/") + pathSegment(facebookID) +
                                      QStringLiteral("/picture?type=") + pathSegment(sizeType)
                                : QString();
    publicPicture(address, [callback, options](const Value &image) {
        succeed(callback, Value::record({{QStringLiteral("image"), image.isImage() ? image : Value::null()}}), options);
    });
}

const std::vector<KestroService::Offered> &KestroService::offeredTable()
{
    using A = const CallArguments &;
    using S = const KestroService &;
    // Used by getUsers, getFollowers and getFollowing. The users come from the reply's result
    // list, but the count is read from the reply itself, not from the length of that list.
    const auto users = [](KestroService &, A, const Value &p) {
        return Value::record({{QStringLiteral("users"), ReplyRecords::buildList<AppUser>(ReplyRecords::results(p))},
                              {QStringLiteral("totalCount"), totalCount(p)}});
    };
    // A factory: each call fixes the ending of the log line, giving "follow ann created." or
    // "follow ann deleted.". Only the pointer is kept, so done must live as long as the table, as
    // a string literal does.
    const auto follow = [](const char *done) {
        return [done](KestroService &, A a, const Value &p) {
            auto user = ReplyRecords::build<AppUser>(p);
            Cache &cache = Cache::Instance();
            // Drops the cached users on both sides of the follow, so that the next getUser for
            // them makes a request. The argument and the reply's id are removed separately, as
            // nothing here requires the two to match.
            cache.removeItem(QStringLiteral("User"), a.text(0));
            if (!user->id().isEmpty())
                cache.removeItem(QStringLiteral("User"), user->id());
            if (const auto me = ApplicationController::current_user())
                cache.removeItem(QStringLiteral("User"), me->id());
            Logger::Instance().info(QStringLiteral("follow ") + user->username() + QLatin1String(done));
            return Value::record({{QStringLiteral("user"), Value(user)}});
        };
    };
    // Used by mergeStory and revertStory, whose arguments are ordered differently: merge puts the
    // first one in the path, revert the second.
    const auto storyChange = [](KestroService &self, A, const Value &p) {
        auto story = self.buildLoadedStory(p);
        // No story id means an undefined answer, and dropParentStory is not called. Otherwise it
        // runs before the answer is returned, so the callback comes after its effect.
        if (story->id().isEmpty())
            return Value();
        self.dropParentStory(story);
        return Value::record({{QStringLiteral("story"), Value(story)}});
    };
    // Entries that are not records are skipped, so the list can be shorter than the reply's.
    // buildLoadedStory is called on the service, hence the loop in place of buildList.
    const auto stories = [](KestroService &self, A, const Value &p) {
        Value list = Value::list();
        const Value r = ReplyRecords::results(p);
        for (int i = 0; i < r.size(); ++i) {
            if (r.at(i).isRecord())
                list.push(Value(self.buildLoadedStory(r.at(i))));
        }
        return Value::record({{QStringLiteral("stories"), list}});
    };
    const auto notifications = [](KestroService &, A, const Value &p) {
        return Value::record({{QStringLiteral("unread_count"), p.get(QStringLiteral("unread_count"))},
                              {QStringLiteral("notifications"),
                               ReplyRecords::buildList<Notification>(ReplyRecords::results(p),
                                                                     QStringLiteral("Notification"))}});
    };

    // In the rows, nullptr for fields sends the options themselves, while a function returning
    // Value() keeps them out of the request. The flag after it turns on the default page size.
    static const std::vector<Offered> rows = {
        {QStringLiteral("getUsers"), "GET", 0, true, [](S s, A) { return s._serviceURL + QStringLiteral("/users"); },
         nullptr, false, users},
        {QStringLiteral("getFollowers"), "GET", 1, true,
         [](S s, A a) { return subPath(s.userPath(a.text(0)), QStringLiteral("/followers")); }, nullptr, false, users},
        {QStringLiteral("getFollowing"), "GET", 1, true,
         [](S s, A a) { return subPath(s.userPath(a.text(0)), QStringLiteral("/following")); }, nullptr, false, users},
        {QStringLiteral("createFollow"), "POST", 1, true,
         [](S s, A a) { return subPath(s.userPath(a.text(0)), QStringLiteral("/following")); }, nullptr, false,
         follow(" created.")},
        {QStringLiteral("deleteFollow"), "DELETE", 1, true,
         [](S s, A a) { return subPath(s.userPath(a.text(0)), QStringLiteral("/following/me")); }, nullptr, false,
         follow(" deleted.")},
        {QStringLiteral("getFriends"), "GET", 2, true,
         [](S s, A a) { return subPath(s.userPath(a.text(0)), QStringLiteral("/friends")); },
         [](A a, const Value &o) {
             // The provider goes into a copy of the options: page 2 with provider x is sent as
             // page and provider, without complete.
             Value f = optionFields(o);
             f.set(QStringLiteral("provider"), a[1]);
             return f;
         },
         false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("friends"),
                                    ReplyRecords::buildList<Friend>(ReplyRecords::results(p))},
                                   {QStringLiteral("totalCount"), totalCount(p)}});
         }},
        {QStringLiteral("inviteFriend"), "POST", 2, false,
         [](S s, A) { return s._serviceURL + QStringLiteral("/invitations"); },
         [](A a, const Value &o) {
             // With no callback in this signature, the options are argument 2, the place where
             // getFriends has its callback.
             Value f = optionFields(o);
             f.set(QStringLiteral("invitee_uid"), a[0]);
             f.set(QStringLiteral("provider"), a[1]);
             return f;
         }},
        {QStringLiteral("notifyFriend"), "POST", 2, false,
         [](S s, A a) { return subPath(s.storyPath(a.text(1)), QStringLiteral("/notify")); },
         [](A a, const Value &o) {
             Value f = optionFields(o);
             f.set(QStringLiteral("user_id"), a[0]);
             return f;
         }},
        {QStringLiteral("mergeStory"), "PUT", 2, true,
         [](S s, A a) { return subPath(s.storyPath(a.text(0)), QStringLiteral("/merge")); },
         [](A a, const Value &) { return Value::record({{QStringLiteral("story_id"), a[1]}}); }, false,
         storyChange},
        {QStringLiteral("revertStory"), "PUT", 2, true,
         [](S s, A a) { return subPath(s.storyPath(a.text(1)), QStringLiteral("/revert")); },
         [](A a, const Value &) { return Value::record({{QStringLiteral("revision_id"), a[0]}}); }, false,
         storyChange},
        {QStringLiteral("getFeed"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/stories/feed"); }, nullptr, true, stories},
        {QStringLiteral("getFavorites"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/stories/favorites"); }, nullptr, true, stories},
        {QStringLiteral("getTags"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/stories/tags"); }, nullptr, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("tags"), ReplyRecords::buildList<Tag>(ReplyRecords::results(p))}});
         }},
        {QStringLiteral("getComments"), "GET", 1, true,
         [](S s, A a) { return subPath(s.storyPath(a.text(0)), QStringLiteral("/comments")); }, nullptr, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("comments"),
                                    ReplyRecords::buildList<Comment>(ReplyRecords::results(p))},
                                   {QStringLiteral("totalCount"), totalCount(p)}});
         }},
        {QStringLiteral("getLikes"), "GET", 1, true,
         [](S s, A a) { return subPath(s.storyPath(a.text(0)), QStringLiteral("/likes")); }, nullptr, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("likes"), ReplyRecords::buildList<Like>(ReplyRecords::results(p))},
                                   {QStringLiteral("totalCount"), totalCount(p)}});
         }},
        {QStringLiteral("createLike"), "POST", 1, true,
         [](S s, A a) { return subPath(s.storyPath(likeStoryID(a)), QStringLiteral("/likes")); },
         [](A, const Value &) { return Value(); }, false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("like"), Value(ReplyRecords::build<Like>(p))}});
         },
         nullptr, QStringLiteral("like created.")},
        {QStringLiteral("deleteLike"), "DELETE", 1, true,
         [](S s, A a) { return subPath(s.storyPath(likeStoryID(a)), QStringLiteral("/likes/me")); },
         [](A, const Value &) { return Value(); }, false, nullptr, emptyAnswer, QStringLiteral("like deleted.")},
        {QStringLiteral("createComment"), "POST", 1, true,
         [](S s, A a) { return subPath(s.storyPath(commentStoryID(a)), QStringLiteral("/comments")); },
         [](A a, const Value &) {
             // Trims the text, so "  nice " is sent as "nice"; an argument that gives no Comment
             // sends an empty text.
             const auto comment = a.object<Comment>(0);
             return Value::record({{QStringLiteral("comment[comment]"), comment ? comment->comment().trimmed() : QString()}});
         },
         false,
         [](KestroService &, A, const Value &p) {
             return Value::record({{QStringLiteral("comment"), Value(ReplyRecords::build<Comment>(p))}});
         },
         nullptr, QStringLiteral("comment created.")},
        {QStringLiteral("getUserNotifications"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/user_notifications"); }, nullptr, true, notifications},
        {QStringLiteral("getFriendNotifications"), "GET", 0, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/friend_notifications"); }, nullptr, true,
         notifications},
        {QStringLiteral("readNotification"), "PUT", 1, true,
         [](S s, A a) { return subPath(s.notificationsPath(a.text(0)), QStringLiteral("/read")); },
         [](A, const Value &) { return Value(); }, false,
         [](KestroService &, A, const Value &p) {
             // The reply may hold the notification under its own key or be the notification
             // itself; both are accepted. unread_count is still read from the outer reply, which
             // is why p is kept apart from object.
             const Value object = p.get(QStringLiteral("notification")).isRecord() ? p.get(QStringLiteral("notification")) : p;
             auto notification = ReplyRecords::build<Notification>(object);
             Cache::Instance().setItem(QStringLiteral("Notification"), notification->id(), Value(notification));
             return Value::record({{QStringLiteral("unread_count"), p.get(QStringLiteral("unread_count"))},
                                   {QStringLiteral("notification"), Value(notification)}});
         }},
        {QStringLiteral("createSearch"), "POST", 3, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/searches"); },
         [](A a, const Value &) {
             return Value::record({{QStringLiteral("search[query]"), a[0]},
                                   {QStringLiteral("search[query_type]"), a[1]},
                                   {QStringLiteral("search[result]"), a[2]}});
         },
         false, [](KestroService &, A, const Value &p) { return Value::record({{QStringLiteral("search"), p}}); },
         nullptr, QStringLiteral("search created.")},
        {QStringLiteral("createFlag"), "POST", 3, true,
         [](S s, A) { return s._serviceURL + QStringLiteral("/flaggings"); },
         [](A a, const Value &) {
             // Nests the values under flagging, as createSearch does under search. The log line
             // still depends on success, although the answer does not.
             return Value::record({{QStringLiteral("flagging[flaggable_id]"), a[0]},
                                   {QStringLiteral("flagging[flaggable_type]"), a[1]},
                                   {QStringLiteral("flagging[reason]"), a[2]}});
         },
         false, nullptr, flagAnswer, QStringLiteral("flag created.")},
    };
    return rows;
}

void KestroService::runOffered(const Offered &row, const CallArguments &args)
{
    // The callback sits right after the row's own arguments, and the options right after it.
    // createSearch has argc 3, so args[3] is the callback and args[4] the options; inviteFriend
    // has argc 2 and no callback, so args[2] is the options.
    const Value callback = row.hasCallback ? args[row.argc] : Value();
    Value options = args[row.hasCallback ? row.argc + 1 : row.argc];
    if (!options.isRecord())
        options = Value::record();
    // Runs before the fields are chosen because the paged rows send the options themselves, and so
    // pass the default on.
    if (row.pagesByDefault)
        defaultPer(options);
    const Value fields = row.fields ? row.fields(args, options) : options;
    const QString address = row.address(*this, args);

    if (!row.hasCallback) {
        // Nobody is told the outcome: the handler is empty, and complete runs once formSend
        // returns, without looking at the reply.
        formSend(row.method, address, fields, [](bool) {});
        complete(options);
        return;
    }
    if (!row.result) {
        const QString logLine = row.logLine;
        Value (*fixed)() = row.fixed;
        formSend(row.method, address, fields, [callback, options, logLine, fixed](bool ok) {
            // The flag decides only whether the line is logged; deleteLike and createFlag give the
            // same answer in both cases.
            if (ok && !logLine.isEmpty())
                Logger::Instance().info(logLine);
            succeed(callback, fixed ? fixed() : Value::record(), options);
        });
        return;
    }
    const auto result = row.result;
    const QString logLine = row.logLine;
    // args is captured by copy because a result function such as follow's reads the arguments
    // again when handling the reply, when the caller's reference may be gone. this is a plain
    // pointer, so the service has to outlive the call.
    formCall(row.method, address, fields, callback, options, [this, result, args, logLine](const Value &parsed) {
        const Value answerValue = result(*this, args, parsed);
        // An undefined answer means the reply held nothing usable, so no success line is written
        // for it.
        if (!answerValue.isUndefined() && !logLine.isEmpty())
            Logger::Instance().info(logLine);
        return answerValue;
    });
}

} // namespace kestro

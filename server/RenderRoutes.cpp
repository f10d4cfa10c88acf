/*
 * Answers the HTTP calls on renders by reading and writing rows of the renders table. create()
 * stores a row at status 0 and starts no work; update() moves it to 1 and hands its uid to the
 * queue, which does the rest while get() and last() show the progress. Whether a user may write to
 * the kest is not decided here: Router::resolve settles that before create() or update() runs.
 * page() alone takes no kest id and answers with HTML.
 */
#include "RenderRoutes.h"

#include "CheckedNumber.h"
#include "PlainName.h"
#include "RenderQueue.h"
#include "SecretRandom.h"
#include "ServerRecords.h"
#include "ServerStore.h"
#include "platform/Clock.h"

namespace kestro {

namespace {

constexpr qint64 MAX_DELAY = 10000;
constexpr qint64 MAX_COLUMNS = 8;
constexpr int STATUS_READY = 1;

bool storyExists(const ServerStore &store, qint64 storyID)
{
    return !store.selectOne(QStringLiteral("SELECT id FROM stories WHERE id = ?"), {storyID}).isEmpty();
}

// A render of the kest by its uid; none for a uid the server never makes.
QVariantMap renderOf(const ServerStore &store, qint64 storyID, const QString &uid)
{
    if (!PlainName::is(uid))
        return QVariantMap();
    return store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ? AND story_id = ?"), {uid, storyID});
}

} // namespace

RenderRoutes::RenderRoutes(ServerStore &store, const ServerRecords &records, RenderQueue &queue)
    : _store(store), _records(records), _queue(queue)
{
}

HttpReply RenderRoutes::last(qint64 storyID) const
{
    if (!storyExists(_store, storyID))
        return HttpReply::error(404, QStringLiteral("no such kest"));
    // The list's shape is nobody's: the newest render stands for it.
    const QVariantMap row = _store.selectOne(
        QStringLiteral("SELECT * FROM renders WHERE story_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 1"),
        {storyID});
    return row.isEmpty() ? HttpReply::error(404, QStringLiteral("no render yet"))
                         : HttpReply::json(200, _records.render(row));
}

HttpReply RenderRoutes::create(const ServerCall &call, qint64 storyID)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return HttpReply::error(400, form.error);
    const QString type = form.value(QStringLiteral("render[render_type]"));
    if (type != QLatin1String("gif") && type != QLatin1String("poster"))
        return HttpReply::error(422, QStringLiteral("unknown render type"));
    // A value left unset is stored as NULL. RenderQueue::start reads that as 0 and raises a column
    // count of 0 to 1, so a GIF needs no columns and a poster no delay. A field that is sent gets
    // checked for either type.
    QVariant delay, columns;
    if (form.has(QStringLiteral("render[delay]"))) {
        const std::optional<qint64> d = CheckedNumber::read(form.value(QStringLiteral("render[delay]")), 1, MAX_DELAY);
        if (!d)
            return HttpReply::error(422, QStringLiteral("bad delay"));
        delay = *d;
    } else if (type == QLatin1String("gif")) {
        delay = 20;
    }
    if (form.has(QStringLiteral("render[num_columns]"))) {
        const std::optional<qint64> c =
            CheckedNumber::read(form.value(QStringLiteral("render[num_columns]")), 1, MAX_COLUMNS);
        if (!c)
            return HttpReply::error(422, QStringLiteral("bad column count"));
        columns = *c;
    } else if (type == QLatin1String("poster")) {
        columns = 1;
    }
    const QString uid = SecretRandom::hex(10);
    if (_store.exec(QStringLiteral("INSERT INTO renders (uid, story_id, render_type, delay, num_columns, status, "
                                   "created_at) VALUES (?, ?, ?, ?, ?, 0, ?)"),
                    {uid, storyID, type, delay, columns, Clock::instance().epochMs()}) < 0)
        return HttpReply::error(500, QStringLiteral("could not make the render"));
    return HttpReply::json(
        200, _records.render(_store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {uid})));
}

HttpReply RenderRoutes::get(qint64 storyID, const QString &uid) const
{
    if (!storyExists(_store, storyID))
        return HttpReply::error(404, QStringLiteral("no such kest"));
    // Both ids must match, so a uid that belongs to another kest is answered as unknown.
    const QVariantMap row = renderOf(_store, storyID, uid);
    if (row.isEmpty())
        return HttpReply::error(404, QStringLiteral("no such render"));
    return HttpReply::json(200, _records.render(row));
}

HttpReply RenderRoutes::update(const ServerCall &call, qint64 storyID, const QString &uid)
{
    const QVariantMap row = renderOf(_store, storyID, uid);
    if (row.isEmpty())
        return HttpReply::error(404, QStringLiteral("no such render"));
    const FormReader::Result form = call.form();
    if (!form.ok)
        return HttpReply::error(400, form.error);
    const QString statusText = form.value(QStringLiteral("render[status]"));
    // No status in the form counts as 0, which passes but changes nothing; 2 and 3 are in range
    // and likewise have no effect, while 4 is a 422.
    const std::optional<qint64> status = statusText.isEmpty() ? 0 : CheckedNumber::read(statusText, 0, 3);
    if (!status)
        return HttpReply::error(422, QStringLiteral("bad status"));
    // The app may only say "ready"; the rest of the way is the server's.
    if (*status == STATUS_READY && row.value(QStringLiteral("status")).toInt() == 0) {
        // Only a row at 0 gets here, so repeating "ready" while a render is queued, running or
        // done starts no second job; a failed one is back at 0 and may be started again. Writing 1
        // before start() lets resume() find the row if the process ends in between.
        _store.exec(QStringLiteral("UPDATE renders SET status = 1 WHERE uid = ?"), {uid});
        _queue.start(uid);
    }
    // start() may have moved the row to 2 by now, so it is read again rather than answered from
    // the earlier copy.
    return HttpReply::json(
        200, _records.render(_store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {uid})));
}

HttpReply RenderRoutes::page(const QString &uid) const
{
    const QVariantMap row = PlainName::is(uid)
                                ? _store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {uid})
                                : QVariantMap();
    const QJsonObject render = row.isEmpty() ? QJsonObject() : _records.render(row);
    // The page is served only when the render's record names this page as its url; otherwise the
    // answer is the same 404 as for an unknown uid.
    if (row.isEmpty() || render.value(QStringLiteral("url")).toString() != _records.renderPage(uid))
        return HttpReply::error(404, QStringLiteral("no such render"));
    const QVariantMap creator = _store.selectOne(
        QStringLiteral(
            "SELECT users.username FROM users JOIN stories ON stories.creator_id = users.id WHERE stories.id = ?"),
        {row.value(QStringLiteral("story_id"))});
    // Escaped because the name goes into both the title element and an alt attribute.
    const QString title =
        QStringLiteral("Kest by %1").arg(creator.value(QStringLiteral("username")).toString()).toHtmlEscaped();
    const QString picture = render.value(QStringLiteral("image_url")).toString().toHtmlEscaped();
    // The two-argument arg() fills both places in one pass, so a username containing "%2" stays as
    // it is. Chained calls would replace it with the picture's address.
    return HttpReply::html(
        QStringLiteral("<!doctype html>\n<html><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title></head>\n"
                       "<body style=\"margin:0;background:#222;text-align:center\">"
                       "<img src=\"%2\" alt=\"%1\" style=\"max-width:100%;height:auto\"></body></html>\n")
            .arg(title, picture));
}

} // namespace kestro

/*
 * Turns database rows into the JSON objects sent to the app. story() reaches furthest: it asks the
 * store for the creator, each listed asset, the first frame's picture and the newest render, and
 * nests what asset() and render() make of those rows. File addresses come from FileStore, whose
 * missing address stands in where nothing is found to point at. A column absent from a row reads
 * as 0 or an empty string, so an incomplete SELECT shows up as blank fields, not as an error.
 */
#include "ServerRecords.h"

#include "FileStore.h"
#include "ServerStore.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace kestro {

namespace {

const QString RENDERS = QStringLiteral("renders");

} // namespace

// Both are held by reference, so they have to outlive this object.
ServerRecords::ServerRecords(const ServerStore &store, const FileStore &files) : _store(store), _files(files) { }

QString ServerRecords::renderPicture(const QString &uid, bool poster)
{
    return uid + (poster ? QStringLiteral(".png") : QStringLiteral(".gif"));
}

QString ServerRecords::renderVideo(const QString &uid)
{
    return uid + QStringLiteral(".mp4");
}

QString ServerRecords::renderPage(const QString &uid) const
{
    return _files.origin() + QStringLiteral("/r/") + uid;
}

// The fields are picked one by one, so a row from SELECT * can be passed in without its
// password_hash and salt reaching the reply. A new column stays out of the record until it is
// added here.
QJsonObject ServerRecords::user(const QVariantMap &row, bool self) const
{
    QJsonObject o{
        {QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
        {QStringLiteral("first_name"), row.value(QStringLiteral("first_name")).toString()},
        {QStringLiteral("last_name"), row.value(QStringLiteral("last_name")).toString()},
        {QStringLiteral("username"), row.value(QStringLiteral("username")).toString()},
        {QStringLiteral("sign_in_count"), row.value(QStringLiteral("sign_in_count")).toLongLong()},
        {QStringLiteral("rating"), row.value(QStringLiteral("rating")).toLongLong()},
        {QStringLiteral("image_url"), _files.missingURL()},
        {QStringLiteral("image_medium_url"), _files.missingURL()},
        {QStringLiteral("created_at"), row.value(QStringLiteral("created_at")).toString()},
    };
    if (self)
        o.insert(QStringLiteral("email"), row.value(QStringLiteral("email")).toString());
    return o;
}

QJsonObject ServerRecords::asset(const QVariantMap &row) const
{
    return QJsonObject{
        {QStringLiteral("uid"), row.value(QStringLiteral("uid")).toString()},
        {QStringLiteral("story_id"), row.value(QStringLiteral("story_id")).toLongLong()},
        {QStringLiteral("media_type"), row.value(QStringLiteral("media_type")).toString()},
        {QStringLiteral("asset_url"),
         _files.url(QStringLiteral("assets"), row.value(QStringLiteral("file")).toString())},
    };
}

QJsonObject ServerRecords::render(const QVariantMap &row) const
{
    const QString uid = row.value(QStringLiteral("uid")).toString();
    // Any render type other than "poster" is treated as an animation with a GIF picture.
    const bool poster = row.value(QStringLiteral("render_type")).toString() == QLatin1String("poster");
    const QString picture = renderPicture(uid, poster);
    // A finished status alone is not enough: the file must exist too. A poster "ab" with status 3
    // and a stored ab.png gets image_url and url, while video_url stays the missing address
    // because posters are never checked for a video.
    const bool done = row.value(QStringLiteral("status")).toInt() == 3;
    const bool hasPicture = done && _files.exists(RENDERS, picture);
    const bool hasVideo = done && !poster && _files.exists(RENDERS, renderVideo(uid));
    QJsonObject o{
        {QStringLiteral("uid"), uid},
        {QStringLiteral("story_id"), row.value(QStringLiteral("story_id")).toLongLong()},
        {QStringLiteral("status"), row.value(QStringLiteral("status")).toInt()},
        {QStringLiteral("render_type"), row.value(QStringLiteral("render_type")).toString()},
        {QStringLiteral("image_url"), hasPicture ? _files.url(RENDERS, picture) : _files.missingURL()},
        {QStringLiteral("video_url"), hasVideo ? _files.url(RENDERS, renderVideo(uid)) : _files.missingURL()},
        // The web page shows the picture, so it exists once the picture does.
        {QStringLiteral("url"), hasPicture ? renderPage(uid) : _files.missingURL()},
    };
    // Both columns may be NULL. The key is then left out, so a reader can tell "not given" from 0;
    // a value that is present goes out as a string.
    if (!row.value(QStringLiteral("delay")).isNull())
        o.insert(QStringLiteral("delay"), row.value(QStringLiteral("delay")).toString());
    if (!row.value(QStringLiteral("num_columns")).isNull())
        o.insert(QStringLiteral("num_columns"), row.value(QStringLiteral("num_columns")).toString());
    return o;
}

QJsonObject ServerRecords::story(const QVariantMap &row) const
{
    const qint64 id = row.value(QStringLiteral("id")).toLongLong();
    // If the creator's row is gone the map is empty and the username becomes an empty string; the
    // story is still returned.
    const QVariantMap creator = _store.selectOne(QStringLiteral("SELECT username, first_name FROM users WHERE id = ?"),
                                                 {row.value(QStringLiteral("creator_id"))});
    QJsonArray assets;
    // The column holds a JSON array of asset uids as text. Text that does not parse yields an
    // empty array, so the story then lists no assets.
    const QJsonArray uids = QJsonDocument::fromJson(row.value(QStringLiteral("assets")).toByteArray()).array();
    for (const QJsonValue &uid : uids) {
        const QVariantMap found =
            _store.selectOne(QStringLiteral("SELECT * FROM assets WHERE uid = ?"), {uid.toString()});
        // A uid without a row keeps its place in the list, so the order and number of assets still
        // match the stored array.
        if (found.isEmpty())
            assets.append(QJsonObject{{QStringLiteral("uid"), uid.toString()},
                                      {QStringLiteral("asset_url"), _files.missingURL()}});
        else
            assets.append(asset(found));
    }
    const QVariantMap thumb =
        _store.selectOne(QStringLiteral("SELECT file FROM frame_images WHERE story_id = ? AND position = 1"), {id});
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("creator_id"), row.value(QStringLiteral("creator_id")).toLongLong()},
        {QStringLiteral("creator_username"), creator.value(QStringLiteral("username")).toString()},
        {QStringLiteral("width"), row.value(QStringLiteral("width")).toInt()},
        {QStringLiteral("height"), row.value(QStringLiteral("height")).toInt()},
        {QStringLiteral("assets"), assets},
        {QStringLiteral("image_url"),
         thumb.isEmpty() ? _files.missingURL()
                         : _files.url(QStringLiteral("frames"), thumb.value(QStringLiteral("file")).toString())},
        {QStringLiteral("created_at"), row.value(QStringLiteral("created_at")).toString()},
        {QStringLiteral("updated_at"), row.value(QStringLiteral("updated_at")).toString()},
    };
    // The key is present even without a parent, as an explicit null; toLongLong() on the NULL
    // column would have given 0, which reads like an id.
    o.insert(QStringLiteral("parent_id"), row.value(QStringLiteral("parent_id")).isNull()
                                              ? QJsonValue(QJsonValue::Null)
                                              : QJsonValue(row.value(QStringLiteral("parent_id")).toLongLong()));
    // Renders with the same created_at are told apart by rowid, so the one inserted later counts
    // as the newest. Without a render, last_render is left out.
    const QVariantMap last = _store.selectOne(
        QStringLiteral("SELECT * FROM renders WHERE story_id = ? ORDER BY created_at DESC, rowid DESC LIMIT 1"), {id});
    if (!last.isEmpty())
        o.insert(QStringLiteral("last_render"), render(last));
    return o;
}

} // namespace kestro

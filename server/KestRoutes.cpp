/*
 * Answers the calls that list, make, save, read and delete kests and that store their frame
 * pictures and assets. A call's fields are checked before any row or file is written, and a
 * refused call gets an error reply. Rows and the names of files live in _store, the bytes of the
 * files in _files, and _records turns story and asset rows into JSON. A save replaces all frames
 * of a kest, while pictures and assets come in calls of their own.
 */
#include "KestRoutes.h"

#include "CheckedNumber.h"
#include "FileStore.h"
#include "MultipartReader.h"
#include "PictureHeader.h"
#include "PlainName.h"
#include "SecretRandom.h"
#include "ServerRecords.h"
#include "ServerStore.h"
#include "platform/Clock.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <map>
#include <optional>

namespace kestro {

namespace {

const QString FRAMES = QStringLiteral("frames");
const QString ASSETS = QStringLiteral("assets");
constexpr int DEFAULT_SIDE = 600;
constexpr int MAX_PER = 100;
constexpr qint64 MAX_PAGE = 1000000;

// UTC in one fixed format with milliseconds, so that comparing two stamps as text compares them as
// times; the ORDER BY updated_at in stories relies on it.
QString stamp()
{
    return QDateTime::fromMSecsSinceEpoch(Clock::instance().epochMs(), Qt::UTC).toString(Qt::ISODateWithMs);
}

// The fields named prefix[N], ordered by N as a number; none when a field of
// that prefix carries a number out of range (or no number at all).
std::optional<QStringList> numbered(const FormReader::Result &form, const QString &prefix)
{
    // Ordering by the text would put [10] before [2]; the map puts 2 first. Gaps vanish: the
    // numbers 0, 5 and 7 give a list of three.
    std::map<qint64, QString> byNumber;
    const QString open = prefix + QLatin1Char('[');
    for (const auto &field : form.fields) {
        if (!field.first.startsWith(open))
            continue;
        if (!field.first.endsWith(QLatin1Char(']')))
            return std::nullopt;
        // In "story[frames][12]" open takes 14 of the 17 characters and the closing bracket one,
        // which leaves "12".
        const std::optional<qint64> n = CheckedNumber::read(
            field.first.mid(open.size(), field.first.size() - open.size() - 1), 0, CheckedNumber::MAX_ID);
        if (!n)
            return std::nullopt;
        // A number that comes twice keeps the value of its later field.
        byNumber[*n] = field.second;
    }
    QStringList out;
    for (const auto &entry : byNumber)
        out << entry.second;
    return out;
}

// A number field: its default when absent or empty, none when out of range.
std::optional<qint64> numberField(const FormReader::Result &form, const QString &key, qint64 min, qint64 max,
                                  qint64 fallback)
{
    const QString text = form.value(key);
    if (text.isEmpty())
        return fallback;
    return CheckedNumber::read(text, min, max);
}

} // namespace

KestRoutes::KestRoutes(ServerStore &store, const FileStore &files, const ServerRecords &records)
    : _store(store), _files(files), _records(records)
{
}

// Gives frame pictures named by two plain numbers, such as s12_f3.jpg, a new name from FileStore,
// first on disk and then in the row. Rows with other names are left as they are.
void KestRoutes::renameGuessableFiles()
{
    static const QRegularExpression guessable(QStringLiteral("^s[0-9]+_f[0-9]+\\.jpg$"));
    for (const QVariantMap &row : _store.select(QStringLiteral("SELECT story_id, position, file FROM frame_images"))) {
        const QString old = row.value(QStringLiteral("file")).toString();
        if (!guessable.match(old).hasMatch())
            continue;
        const QString name = FileStore::newName(QStringLiteral("f"), QStringLiteral("jpg"));
        // The file moves first: when that fails the row keeps the old name, which still leads to
        // the file, and a later call tries again. A row whose file is gone gets its new name all
        // the same.
        if (_files.exists(FRAMES, old) && !QFile::rename(_files.path(FRAMES, old), _files.path(FRAMES, name)))
            continue;
        _store.exec(QStringLiteral("UPDATE frame_images SET file = ? WHERE story_id = ? AND position = ?"),
                    {name, row.value(QStringLiteral("story_id")), row.value(QStringLiteral("position"))});
    }
}

HttpReply KestRoutes::stories(const ServerCall &call, qint64 creatorID) const
{
    const QString perText = call.query.value(QStringLiteral("per"));
    const QString pageText = call.query.value(QStringLiteral("page"));
    // A page larger than the server gives is cut to its largest.
    const std::optional<qint64> per = perText.isEmpty() ? 1 : CheckedNumber::read(perText, 1, CheckedNumber::MAX_ID);
    const std::optional<qint64> page = pageText.isEmpty() ? 1 : CheckedNumber::read(pageText, 1, MAX_PAGE);
    if (!per || !page)
        return HttpReply::error(422, QStringLiteral("bad page"));
    // A per of 250 gives 100 rows, while a per of 0 has already been refused with 422.
    const qint64 size = qMin<qint64>(*per, MAX_PER);
    // The board lists the signed-in user's kests; another user's list is theirs.
    const qint64 creator = creatorID ? creatorID : call.userID;
    // The id breaks ties between equal stamps; without it rows could change places between two
    // pages. Page 3 at 20 a page skips (3 - 1) * 20 = 40 rows.
    const QList<QVariantMap> rows = _store.select(
        QStringLiteral("SELECT * FROM stories WHERE creator_id = ? ORDER BY updated_at DESC, id DESC LIMIT ? OFFSET ?"),
        {creator, size, (*page - 1) * size});
    const QVariantMap count =
        _store.selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM stories WHERE creator_id = ?"), {creator});
    QJsonArray results;
    for (const QVariantMap &row : rows)
        results.append(_records.story(row));
    return HttpReply::json(200,
                           QJsonObject{{QStringLiteral("results"), results},
                                       {QStringLiteral("total_count"), count.value(QStringLiteral("n")).toLongLong()}});
}

HttpReply KestRoutes::createStory(const ServerCall &call)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return HttpReply::error(400, form.error);
    const QString parentText = form.value(QStringLiteral("story[parent_id]"));
    QVariant parent;
    if (!parentText.isEmpty()) {
        const qint64 parentID = CheckedNumber::id(parentText);
        if (!parentID || _store.selectOne(QStringLiteral("SELECT id FROM stories WHERE id = ?"), {parentID}).isEmpty())
            return HttpReply::error(422, QStringLiteral("no such parent kest"));
        parent = parentID;
    }
    // A missing or empty side becomes 600; one outside the range refuses the call, rather than
    // being cut as per is in stories.
    const std::optional<qint64> width =
        numberField(form, QStringLiteral("story[width]"), 1, MAX_PAGE_SIDE, DEFAULT_SIDE);
    const std::optional<qint64> height =
        numberField(form, QStringLiteral("story[height]"), 1, MAX_PAGE_SIDE, DEFAULT_SIDE);
    if (!width || !height)
        return HttpReply::error(422, QStringLiteral("a page is 1 to %1 on each side").arg(MAX_PAGE_SIDE));
    const QString at = stamp();
    const qint64 id = _store.exec(QStringLiteral("INSERT INTO stories (creator_id, parent_id, width, height, "
                                                 "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)"),
                                  {call.userID, parent, *width, *height, at, at});
    if (id <= 0)
        return HttpReply::error(500, QStringLiteral("could not make the kest"));
    return HttpReply::json(
        200, _records.story(_store.selectOne(QStringLiteral("SELECT * FROM stories WHERE id = ?"), {id})));
}

HttpReply KestRoutes::story(qint64 id) const
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM stories WHERE id = ?"), {id});
    if (row.isEmpty())
        return HttpReply::error(404, QStringLiteral("no such kest"));
    return HttpReply::json(200, _records.story(row));
}

// The names of the files come from the rows, so they are gathered before the rows go. An id
// without rows deletes nothing and still gets 200 with an empty object.
HttpReply KestRoutes::deleteStory(qint64 id)
{
    // The kest's public files go with it (assets stay: a copy may list them).
    QStringList pictures, renders;
    for (const QVariantMap &row :
         _store.select(QStringLiteral("SELECT file FROM frame_images WHERE story_id = ?"), {id}))
        pictures << row.value(QStringLiteral("file")).toString();
    for (const QVariantMap &row :
         _store.select(QStringLiteral("SELECT uid, render_type FROM renders WHERE story_id = ?"), {id})) {
        const QString uid = row.value(QStringLiteral("uid")).toString();
        // Each render gives two names, its picture's and its video's, both derived from the uid;
        // the type matters only for the picture.
        renders << ServerRecords::renderPicture(uid, row.value(QStringLiteral("render_type")).toString() ==
                                                         QLatin1String("poster"))
                << ServerRecords::renderVideo(uid);
    }
    _store.transaction();
    for (const char *sql : {"DELETE FROM frames WHERE story_id = ?", "DELETE FROM frame_images WHERE story_id = ?",
                            "DELETE FROM renders WHERE story_id = ?", "DELETE FROM stories WHERE id = ?"})
        _store.exec(QString::fromLatin1(sql), {id});
    _store.commit();
    // Files go after the commit: removed earlier, they would be missing while rows still named
    // them.
    for (const QString &name : std::as_const(pictures))
        _files.remove(FRAMES, name);
    for (const QString &name : std::as_const(renders))
        _files.remove(QStringLiteral("renders"), name);
    return HttpReply::json(200);
}

// Saves a kest whole: the frames and the asset list sent here replace the stored ones, so a frame
// left out is deleted. The checks on the form come before the transaction, so a form they refuse
// leaves the kest as it was.
HttpReply KestRoutes::updateStory(const ServerCall &call, qint64 id)
{
    const FormReader::Result form = call.form();
    if (!form.ok)
        return HttpReply::error(400, form.error);
    const std::optional<QStringList> uids = numbered(form, QStringLiteral("story[assets]"));
    const std::optional<QStringList> contents = numbered(form, QStringLiteral("story[frames]"));
    if (!uids || !contents)
        return HttpReply::error(422, QStringLiteral("a field's number is out of range"));
    // A kest always has a frame: an update without any would empty it.
    if (contents->isEmpty())
        return HttpReply::error(422, QStringLiteral("a kest needs a frame"));
    if (contents->size() > MAX_FRAMES)
        return HttpReply::error(422, QStringLiteral("too many frames"));
    QJsonArray assetList;
    for (const QString &uid : *uids) {
        if (!PlainName::is(uid))
            return HttpReply::error(422, QStringLiteral("bad asset uid"));
        assetList.append(uid);
    }
    // A frame's stored form is JSON (a frame of several roots is one object
    // with a member per root); it is kept as sent.
    for (const QString &content : *contents) {
        QJsonParseError parseError;
        QJsonDocument::fromJson(content.toUtf8(), &parseError);
        if (parseError.error != QJsonParseError::NoError)
            return HttpReply::error(422, QStringLiteral("a frame is not JSON"));
    }
    _store.transaction();
    // Each step runs only while the ones before it worked, and one failure rolls all of them back.
    // 0 passes for the delete, since a new kest has no frames yet; an insert must give more.
    bool ok = _store.exec(QStringLiteral("DELETE FROM frames WHERE story_id = ?"), {id}) >= 0;
    // Positions are given anew from 1 without gaps: frames sent as [3] and [7] are stored at 1 and
    // 2.
    for (int i = 0; ok && i < contents->size(); ++i)
        ok = _store.exec(QStringLiteral("INSERT INTO frames (story_id, position, content) VALUES (?, ?, ?)"),
                         {id, i + 1, contents->at(i)}) > 0;
    ok = ok &&
         _store.exec(QStringLiteral("UPDATE stories SET assets = ?, updated_at = ? WHERE id = ?"),
                     {QString::fromUtf8(QJsonDocument(assetList).toJson(QJsonDocument::Compact)), stamp(), id}) >= 0;
    if (!ok) {
        _store.rollback();
        return HttpReply::error(500, QStringLiteral("could not save the kest"));
    }
    _store.commit();
    return story(id);
}

HttpReply KestRoutes::frames(qint64 storyID) const
{
    // Asked first, so that a kest without frames, as createStory leaves it, answers with an empty
    // list and only an unknown id gets 404.
    if (_store.selectOne(QStringLiteral("SELECT id FROM stories WHERE id = ?"), {storyID}).isEmpty())
        return HttpReply::error(404, QStringLiteral("no such kest"));
    QJsonArray results;
    for (const QVariantMap &row :
         _store.select(QStringLiteral("SELECT id, position, content FROM frames WHERE story_id = ? ORDER BY position"),
                       {storyID}))
        results.append(QJsonObject{{QStringLiteral("id"), row.value(QStringLiteral("id")).toLongLong()},
                                   {QStringLiteral("position"), row.value(QStringLiteral("position")).toInt()},
                                   {QStringLiteral("content"), row.value(QStringLiteral("content")).toString()}});
    return HttpReply::json(
        200, QJsonObject{{QStringLiteral("results"), results}, {QStringLiteral("total_count"), results.size()}});
}

HttpReply KestRoutes::framePicture(const ServerCall &call, qint64 storyID, const QString &positionText)
{
    // Bounded by MAX_FRAMES, not by the frames saved, so a picture can come for a position before
    // its frame does.
    const std::optional<qint64> position = CheckedNumber::read(positionText, 1, MAX_FRAMES);
    const QVariantMap story =
        _store.selectOne(QStringLiteral("SELECT width, height FROM stories WHERE id = ?"), {storyID});
    if (story.isEmpty() || !position)
        return HttpReply::error(404, QStringLiteral("no such frame"));
    const MultipartReader::Result parts = MultipartReader::read(call.header("Content-Type"), call.body);
    // image points into parts, which must therefore live until the bytes are stored.
    const MultipartReader::Part *image = parts.ok ? parts.part(QStringLiteral("frame[image]")) : nullptr;
    // A missing part, a text field and bytes without a readable picture header all end as an
    // invalid header, and so in one 422.
    const PictureHeader header = image && image->isFile ? PictureHeader::read(image->data) : PictureHeader();
    if (!header.isValid())
        return HttpReply::error(422, parts.ok ? QStringLiteral("no frame picture") : parts.error);
    // A frame's picture is its page drawn at scale 1: never larger.
    const int width = story.value(QStringLiteral("width")).toInt();
    const int height = story.value(QStringLiteral("height")).toInt();
    // Each side is compared on its own: for a 600 x 400 kest a 400 x 600 picture is refused, as
    // 600 is over the height of 400, while a smaller picture passes.
    if (header.width > width || header.height > height)
        return HttpReply::error(422, QStringLiteral("a picture of %1 x %2 is no frame of a %3 x %4 kest")
                                         .arg(header.width)
                                         .arg(header.height)
                                         .arg(width)
                                         .arg(height));
    const QString old =
        _store
            .selectOne(QStringLiteral("SELECT file FROM frame_images WHERE story_id = ? AND position = ?"),
                       {storyID, *position})
            .value(QStringLiteral("file"))
            .toString();
    // A frame keeps its address while its picture keeps its format.
    const QString name = old.endsWith(QLatin1Char('.') + header.extension())
                             ? old
                             : FileStore::newName(QStringLiteral("f"), header.extension());
    // With the same extension this writes over the old picture; with another, the old file stays
    // until the row names the new one.
    if (!_files.store(FRAMES, name, image->data))
        return HttpReply::error(500, QStringLiteral("could not store the picture"));
    // Replaces the row of this story and position, which needs a unique key over the two columns.
    _store.exec(QStringLiteral("INSERT OR REPLACE INTO frame_images (story_id, position, file) VALUES (?, ?, ?)"),
                {storyID, *position, name});
    // Done last, while no row names the old file any more; when the name was kept, removing it
    // would delete the new picture.
    if (old != name)
        _files.remove(FRAMES, old);
    return HttpReply::json(200, QJsonObject{{QStringLiteral("story_id"), storyID},
                                            {QStringLiteral("position"), *position},
                                            {QStringLiteral("image_url"), _files.url(FRAMES, name)}});
}

HttpReply KestRoutes::createAsset(const ServerCall &call, qint64 storyID)
{
    const MultipartReader::Result parts = MultipartReader::read(call.header("Content-Type"), call.body);
    if (!parts.ok)
        return HttpReply::error(400, parts.error);
    const QString uid = parts.text(QStringLiteral("asset[uid]"));
    const MultipartReader::Part *file = parts.part(QStringLiteral("asset[asset]"));
    if (!PlainName::is(uid) || !file || !file->isFile || !PictureHeader::looksLikePicture(file->data))
        return HttpReply::error(422, QStringLiteral("an asset needs a uid and a picture"));
    // Uids are global (a copy lists its parent's): one made by another user is theirs.
    const QVariantMap existing = _store.selectOne(QStringLiteral("SELECT * FROM assets WHERE uid = ?"), {uid});
    if (!existing.isEmpty() && existing.value(QStringLiteral("creator_id")).toLongLong() != call.userID)
        return HttpReply::error(403, QStringLiteral("that asset is not yours"));
    // A second upload of one's own uid reuses the file name, so the asset's address stays and the
    // new bytes take the place of the old.
    const QString name = existing.isEmpty() ? FileStore::newName(QStringLiteral("a"), QStringLiteral("jpg"))
                                            : existing.value(QStringLiteral("file")).toString();
    if (!_files.store(ASSETS, name, file->data))
        return HttpReply::error(500, QStringLiteral("could not store the asset"));
    // Another upload of a uid by the same user also moves the asset to the kest of this call. The
    // type is the client's text, cut to 40 characters.
    _store.exec(
        QStringLiteral(
            "INSERT OR REPLACE INTO assets (uid, story_id, creator_id, media_type, file) VALUES (?, ?, ?, ?, ?)"),
        {uid, storyID, call.userID, parts.text(QStringLiteral("asset[asset_type]")).left(40), name});
    return HttpReply::json(
        200, _records.asset(_store.selectOne(QStringLiteral("SELECT * FROM assets WHERE uid = ?"), {uid})));
}

} // namespace kestro

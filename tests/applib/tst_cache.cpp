/*
 * Exercises the Cache manager's two layers, items held in memory by type and id and files held in
 * one folder per type, together with the limit on files per folder. Every test gets new managers,
 * a virtual clock and a fresh temporary folder whose storage root lies one level down, so a file
 * written outside the root is noticed too. What the cache reports is checked against the disk
 * itself. Refusals and failed writes show up as log warnings, which are counted before and after a
 * call. Tests that need another limit set it in Configuration before they first touch the cache.
 */
#include "applib/application/models/User.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/managers/Logger.h"
#include "platform/VirtualClock.h"
#include "platform/storage/StorageDirectory.h"

#include <QtTest>

#include <QDirIterator>
#include <QTemporaryDir>

#include <memory>

using namespace kestro;

namespace {
// A ValueObject that is no User, to show that setItem keeps such an object itself and makes no
// copy.
class Plain : public ValueObject {};

// Counts all warnings logged so far. The tests compare the count before and after a step, so
// earlier warnings do not matter.
int warnings()
{
    int n = 0;
    for (const auto &entry : Logger::Instance().entries())
        n += entry.level == Logger::WARN ? 1 : 0;
    return n;
}
} // namespace

class TestCache : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void recordIsCopiedWhenStored();
    void otherItemsAreStoredAsTheyAre();
    void noneIsAnItemAndRemovalLeavesNone();
    void timestampsFollowTheClock();
    void fileDataAndFolders();
    void fileItemPrefersMemory();
    void removeFileItemDropsBoth();
    void unsafeIdsStayInsideTheirFolder_data();
    void unsafeIdsStayInsideTheirFolder();
    void unsafeTypesStayInsideTheStorage_data();
    void unsafeTypesStayInsideTheStorage();
    void encodedNamesNeverCollide();
    void tooLongIdFailsCleanly();
    void fullFolderDropsItsNewestFile();
    void rewriteInFullFolderDeletesNothingElse();
    void folderAboveTheLimitIsBroughtBelowIt();
    void fiveHundredAndFirstFileWithDefaultLimit();
    void setImageItemMakesRoom();
    void limitFromConfiguration_data();
    void limitFromConfiguration();
    void tokenFileIsNeverWritten();
    void failedWriteIsLoggedAndSurvived();

private:
    // The root is a subfolder of the temporary folder, which leaves room beside it for files that
    // must not be touched. An empty argument gives the root itself.
    QString storagePath(const QString &relative = QString()) const
    {
        return _dir->path() + QStringLiteral("/storage") + (relative.isEmpty() ? QString() : QLatin1Char('/') + relative);
    }
    // Every file under the temporary folder, relative to it.
    QStringList allFiles() const
    {
        QStringList files;
        // Starts above the storage root and includes hidden files, so a name with a leading dot or
        // a file outside the storage cannot go unseen.
        QDirIterator it(_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << QDir(_dir->path()).relativeFilePath(it.next());
        // The iterator promises no order, and the lists are compared element by element.
        files.sort();
        return files;
    }
    // Sorted by name, so the result says which files are there but nothing about their age.
    QStringList filesIn(const QString &folder) const
    {
        QStringList names;
        for (const auto &entry : StorageDirectory::instance().list(folder))
            names << entry.name;
        names.sort();
        return names;
    }
    // Reads past both the cache and StorageDirectory. "<missing>" keeps a file that cannot be
    // opened apart from one that is empty.
    static QByteArray readAbsolute(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Takes a Value because the setting may be text or a number, as the limit table shows.
    void useLimit(const Value &limit) { Configuration::Instance().setProperty("MaxCachedFilesByType", limit); }

    std::unique_ptr<QTemporaryDir> _dir;
};

void TestCache::init()
{
    Manager::destroyAll();
    Clock::install(std::make_unique<VirtualClock>());
    Logger::Instance().setEchoToDebugOutput(false);
    _dir = std::make_unique<QTemporaryDir>();
    QVERIFY(_dir->isValid());
    StorageDirectory::instance().setRoot(storagePath());
    // Files that a crafted id could reach if it left its folder.
    QVERIFY(StorageDirectory::instance().writeFile("victim", "storage victim"));
    // Written with QFile because it lies above the storage root. From a type's folder it is
    // "../../victim", while the storage victim is "../victim".
    QFile outside(_dir->path() + "/victim");
    QVERIFY(outside.open(QIODevice::WriteOnly));
    outside.write("outside victim");
}

void TestCache::cleanup()
{
    // The managers go before the folder their files are in.
    Manager::destroyAll();
    _dir.reset();
}

void TestCache::recordIsCopiedWhenStored()
{
    auto user = std::make_shared<User>();
    user->setProperty("name", "before");
    Cache::Instance().setItem("User", "1", Value(user));
    // Changes the caller's object after it was stored. The cache must still say "before", which it
    // can only do with a copy of its own.
    user->setProperty("name", "after");

    const Value first = Cache::Instance().getItem("User", "1");
    const auto cached = first.objectAs<User>();
    QVERIFY(cached);
    QVERIFY(cached != user);
    QCOMPARE(cached->getProperty("name").toString(), QStringLiteral("before"));
    // Reads hand out the stored record itself.
    cached->setProperty("name", "changed by a reader");
    QCOMPARE(Cache::Instance().getItem("User", "1").objectAs<User>()->getProperty("name").toString(),
             QStringLiteral("changed by a reader"));
    QCOMPARE(Cache::Instance().getItem("User", "1").identity(), first.identity());
}

void TestCache::otherItemsAreStoredAsTheyAre()
{
    // cacheKey stays the same as long as images share their pixels and changes when one is
    // altered, so equal keys mean that the very picture came back. identity() serves the same
    // purpose for the other values.
    QImage picture(4, 4, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const Value list = Value::list({Value(1)});
    const Value shape = Value::record({{"name", "star"}});
    const Value plain(std::make_shared<Plain>());
    Cache &cache = Cache::Instance();
    cache.setItem("StoryImages", "1", Value(picture));
    cache.setItem("Shapes", "p", list);
    cache.setItem("Shape", "star", shape);
    cache.setItem("Other", "o", plain);
    QCOMPARE(cache.getItem("StoryImages", "1").toImage().cacheKey(), picture.cacheKey());
    QCOMPARE(cache.getItem("Shapes", "p").identity(), list.identity());
    QCOMPARE(cache.getItem("Shape", "star").identity(), shape.identity());
    QCOMPARE(cache.getItem("Other", "o").identity(), plain.identity());
    // An unknown id under a known type and an unknown type are both answered with none, not with
    // an error.
    QVERIFY(cache.getItem("Shape", "circle").isNullish());
    QVERIFY(cache.getItem("Nothing", "x").isNullish());
}

void TestCache::noneIsAnItemAndRemovalLeavesNone()
{
    Cache &cache = Cache::Instance();
    cache.setItem("Story", "5", Value::null());
    QVERIFY(cache.getItem("Story", "5").isNullish());
    // getItem cannot tell a stored null from a missing item. getItemWithTime can: a stored null
    // comes back as a record with a null item and a timestamp.
    const Value entry = cache.getItemWithTime("Story", "5");
    QVERIFY(entry.isRecord());
    QVERIFY(entry["item"].isNull());
    // The timestamp is the clock's time in milliseconds, held as a double.
    QVERIFY(entry["timestamp"].strictEquals(Value(double(Clock::instance().epochMs()))));

    cache.setItem("Story", "6", Value("x"));
    cache.removeItem("Story", "6");
    QVERIFY(cache.getItem("Story", "6").isNullish());
    QVERIFY(cache.getItemWithTime("Story", "6").isNullish());
    // Removing what was never there leaves nothing behind.
    cache.removeItem("Story", "7");
    cache.removeItem("Never", "7");
    QVERIFY(cache.getItemWithTime("Story", "7").isUndefined());
    QVERIFY(cache.getItemWithTime("Never", "7").isUndefined());
}

void TestCache::timestampsFollowTheClock()
{
    auto &clock = static_cast<VirtualClock &>(Clock::instance());
    Cache &cache = Cache::Instance();
    cache.setItem("Render", "u", Value("a"));
    const double first = cache.getItemWithTime("Render", "u")["timestamp"].toNumber();
    // Storing again under the same id renews the timestamp: 1500 ms later the entry reads first +
    // 1500 and holds "b".
    clock.advance(1500);
    cache.setItem("Render", "u", Value("b"));
    const Value entry = cache.getItemWithTime("Render", "u");
    QCOMPARE(entry["timestamp"].toNumber(), first + 1500);
    QCOMPARE(entry["item"].toString(), QStringLiteral("b"));
}

void TestCache::fileDataAndFolders()
{
    Cache &cache = Cache::Instance();
    QVERIFY(cache.getFileData("Renders", "u1").isUndefined());
    // Reading must not create the folder; only a write does.
    QVERIFY(!QFileInfo::exists(storagePath("Renders")));
    // The length is given because the data contains a zero byte: six characters, the zero and a
    // one make 8. Without it the array would end after "GIF89a".
    cache.setFileItem("Renders", "u1", QByteArray("GIF89a\0\1", 8));
    QVERIFY(QFileInfo(storagePath("Renders")).isDir());
    QCOMPARE(cache.getFileData("Renders", "u1").toBytes(), QByteArray("GIF89a\0\1", 8));
    cache.setFileItem("Videos", "u1.mp4", "mp4");
    QCOMPARE(readAbsolute(storagePath("Videos/u1.mp4")), QByteArray("mp4"));
    cache.setFileItem("Tips", "empty", QByteArray());
    // An empty file is still a file: it gives zero bytes, whereas a missing one gives undefined.
    QVERIFY(cache.getFileData("Tips", "empty").isBytes());
    QCOMPARE(cache.getFileData("Tips", "empty").toBytes(), QByteArray());
}

void TestCache::fileItemPrefersMemory()
{
    Cache &cache = Cache::Instance();
    QVERIFY(cache.getFileItem("RenderImages", "r").isUndefined());

    cache.setFileItem("RenderImages", "r", "png bytes");
    Value item = cache.getFileItem("RenderImages", "r");
    // A file is reported as "id" and "url", a memory item as "id" and "image", and memory is asked
    // first. The extra parentheses keep the comma in the braces from splitting the macro's
    // arguments.
    QCOMPARE(item.keys(), (QStringList{"id", "url"}));
    QCOMPARE(item["id"].toString(), QStringLiteral("r"));
    const QUrl url(item["url"].toString());
    QVERIFY(url.isLocalFile());
    QCOMPARE(readAbsolute(url.toLocalFile()), QByteArray("png bytes"));

    QImage picture(2, 2, QImage::Format_RGB32);
    cache.setItem("RenderImages", "r", Value(picture));
    item = cache.getFileItem("RenderImages", "r");
    QCOMPARE(item.keys(), (QStringList{"id", "image"}));
    QCOMPARE(item["image"].toImage().cacheKey(), picture.cacheKey());
    // Memory names no file, so nothing is deleted.
    cache.deleteFileItem("RenderImages", "r");
    QVERIFY(cache.hasFile("RenderImages", "r"));

    // Any kind of memory item counts.
    cache.setItem("RenderImages", "r", Value::record({{"k", 1}}));
    QVERIFY(cache.getFileItem("RenderImages", "r")["image"].isRecord());

    cache.removeItem("RenderImages", "r");
    // The file was there all the time and shows again once the memory item in front of it is gone.
    QVERIFY(cache.getFileItem("RenderImages", "r").has("url"));
    cache.deleteFileItem("RenderImages", "r");
    QVERIFY(!cache.hasFile("RenderImages", "r"));
    QVERIFY(cache.getFileItem("RenderImages", "r").isUndefined());
    cache.deleteFileItem("RenderImages", "r"); // nothing left to delete
}

void TestCache::removeFileItemDropsBoth()
{
    // Unlike deleteFileItem, which leaves the file alone while a memory item hides it,
    // removeFileItem clears both layers in one call.
    Cache &cache = Cache::Instance();
    cache.setItem("StoryImages", "s", Value("picture"));
    cache.setFileItem("StoryImages", "s", "bytes");
    cache.removeFileItem("StoryImages", "s");
    QVERIFY(cache.getItem("StoryImages", "s").isNullish());
    QVERIFY(!cache.hasFile("StoryImages", "s"));
    QVERIFY(cache.getFileItem("StoryImages", "s").isUndefined());
}

void TestCache::unsafeIdsStayInsideTheirFolder_data()
{
    QTest::addColumn<QString>("id");
    QTest::newRow("parent then name") << "../x";
    QTest::newRow("parent") << "..";
    QTest::newRow("current") << ".";
    QTest::newRow("to the storage victim") << "../victim";
    QTest::newRow("to the outside victim") << "../../victim";
    QTest::newRow("slash") << "a/b";
    QTest::newRow("backslash") << "a\\b";
    QTest::newRow("backslash parents") << "..\\..\\victim";
    QTest::newRow("empty") << "";
    QTest::newRow("absolute") << "/tmp/victim";
    QTest::newRow("drive") << "C:\\victim";
    // Put together from parts because a plain C string would end at the zero character.
    QTest::newRow("nul") << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    // Must be taken literally. If it were percent-decoded on the way, it would become "../victim".
    QTest::newRow("percent dots") << "%2e%2e%2fvictim";
    // Encoded names start with a tilde, as the type table below shows, so an id that already looks
    // like one must be encoded too or it could be mistaken for another id's file.
    QTest::newRow("tilde like an encoding") << "~YQ";
    QTest::newRow("space") << "my tip";
    QTest::newRow("non-ascii") << QString::fromUtf8("tipé");
    QTest::newRow("newline") << "a\nb";
}

void TestCache::unsafeIdsStayInsideTheirFolder()
{
    QFETCH(QString, id);
    Cache &cache = Cache::Instance();
    const QStringList before = allFiles();
    cache.setFileItem("Tips", id, "payload");

    const QStringList after = allFiles();
    // Exactly one file more in the whole temporary folder: nothing was written twice, and no
    // existing file was replaced instead.
    QCOMPARE(after.size(), before.size() + 1);
    QStringList added;
    for (const QString &f : after)
        if (!before.contains(f))
            added << f;
    QCOMPARE(added.size(), 1);
    QVERIFY2(added.first().startsWith(QLatin1String("storage/Tips/")), qPrintable(added.first()));
    // "storage/Tips/" is 13 characters long. What follows must be a bare file name, so a slash in
    // the id has not made a subfolder.
    QVERIFY(!added.first().mid(13).contains(QLatin1Char('/')));
    QCOMPARE(readAbsolute(_dir->path() + "/victim"), QByteArray("outside victim"));
    QCOMPARE(readAbsolute(storagePath("victim")), QByteArray("storage victim"));

    QCOMPARE(cache.getFileData("Tips", id).toBytes(), QByteArray("payload"));
    // The encoding can be undone, so the id can be got back from the file name.
    QCOMPARE(Cache::decodeName(Cache::encodeName(id)), id);
    const QUrl url(cache.getFileItem("Tips", id)["url"].toString());
    QCOMPARE(QFileInfo(url.toLocalFile()).absolutePath(), QFileInfo(storagePath("Tips")).absoluteFilePath());

    // Deleting by the same id removes that file and nothing else.
    cache.removeFileItem("Tips", id);
    QCOMPARE(allFiles(), before);
    // The file is already gone; a second delete must not fall through to something else.
    cache.deleteFileItem("Tips", id);
    QCOMPARE(allFiles(), before);
}

void TestCache::unsafeTypesStayInsideTheStorage_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("folder");
    // "folder" is the name expected on disk. An ordinary type is used as it is; others get a tilde
    // and an encoded form. The empty type becomes "~", so its files do not land in the storage
    // root.
    QTest::newRow("suffixed type is plain") << "UserImages.small" << "UserImages.small";
    QTest::newRow("parent") << ".." << "~Li4";
    QTest::newRow("parent then name") << "../Tips" << "~Li4vVGlwcw";
    QTest::newRow("slash") << "a/b" << "~YS9i";
    QTest::newRow("empty") << "" << "~";
    QTest::newRow("absolute") << "/tmp" << "~L3RtcA";
}

void TestCache::unsafeTypesStayInsideTheStorage()
{
    QFETCH(QString, type);
    QFETCH(QString, folder);
    Cache &cache = Cache::Instance();
    // The id is chosen to hit. Taken literally, type ".." would lead to the victim outside the
    // storage and the empty type to the one in its root.
    cache.setFileItem(type, "victim", "payload");
    QCOMPARE(readAbsolute(storagePath(folder + "/victim")), QByteArray("payload"));
    QCOMPARE(readAbsolute(_dir->path() + "/victim"), QByteArray("outside victim"));
    QCOMPARE(readAbsolute(storagePath("victim")), QByteArray("storage victim"));
    cache.removeFileItem(type, "victim");
    QVERIFY(!QFileInfo::exists(storagePath(folder + "/victim")));
    QVERIFY(QFileInfo::exists(storagePath("victim")));
}

void TestCache::encodedNamesNeverCollide()
{
    // Holds ids next to ones that look like their encoded form, and pairs such as "a/b" and "a\\b"
    // that would become one if unsafe characters were merely replaced by the same substitute.
    const QStringList names{"a", "YQ", "~YQ", "a/b", "a\\b", "..", ".", "", "...", "a b", "a_b", "A", "-", "é", "~"};
    QSet<QString> encoded;
    for (const QString &name : names) {
        const QString fileName = Cache::encodeName(name);
        QVERIFY2(!encoded.contains(fileName), qPrintable(name));
        encoded.insert(fileName);
        QVERIFY(StorageDirectory::isValidPath(fileName));
        QCOMPARE(Cache::decodeName(fileName), name);
    }
    // Ordinary letters, digits, dots, dashes and underscores stay readable on disk.
    QCOMPARE(Cache::encodeName("render-uid_1.mp4"), QStringLiteral("render-uid_1.mp4"));
}

void TestCache::tooLongIdFailsCleanly()
{
    Cache &cache = Cache::Instance();
    // File systems commonly allow 255 bytes for a name. 300 letters are too many as they stand;
    // 250 slashes are below that but have to be encoded, which makes the name longer.
    const QStringList ids{QString(300, QLatin1Char('a')), QString(250, QLatin1Char('/'))};
    for (const QString &id : ids) {
        const int before = warnings();
        cache.setFileItem("Tips", id, "x");
        // One warning for each failed write. Reading, asking for and removing the same id
        // afterwards must be harmless.
        QCOMPARE(warnings(), before + 1);
        QVERIFY(cache.getFileData("Tips", id).isUndefined());
        QVERIFY(!cache.hasFile("Tips", id));
        cache.removeFileItem("Tips", id);
    }
    QCOMPARE(readAbsolute(storagePath("victim")), QByteArray("storage victim"));
}

// With a limit of 3, a full folder gives up its newest file and not its oldest: "d" pushes out
// "c", then "e" pushes out "d", while "a" and "b" stay.
void TestCache::fullFolderDropsItsNewestFile()
{
    useLimit(3);
    Cache &cache = Cache::Instance();
    QCOMPARE(cache.maxCached(), 3);
    cache.setFileItem("StoryImages", "a", "1");
    cache.setFileItem("StoryImages", "b", "2");
    cache.setFileItem("StoryImages", "c", "3");
    QCOMPARE(filesIn("StoryImages"), (QStringList{"a", "b", "c"}));
    cache.setFileItem("StoryImages", "d", "4");
    QCOMPARE(filesIn("StoryImages"), (QStringList{"a", "b", "d"}));
    cache.setFileItem("StoryImages", "e", "5");
    QCOMPARE(filesIn("StoryImages"), (QStringList{"a", "b", "e"}));
    // Other folders have limits of their own.
    cache.setFileItem("Renders", "a", "1");
    QCOMPARE(filesIn("StoryImages").size(), 3);
}

void TestCache::rewriteInFullFolderDeletesNothingElse()
{
    useLimit(3);
    Cache &cache = Cache::Instance();
    for (const char *id : {"a", "b", "c"})
        cache.setFileItem("Tips", id, "old");
    // "b" already has its file, so the count stays at 3 and no room is needed. Treating it as a
    // new file would cost "c".
    cache.setFileItem("Tips", "b", "new");
    QCOMPARE(filesIn("Tips"), (QStringList{"a", "b", "c"}));
    QCOMPARE(cache.getFileData("Tips", "b").toBytes(), QByteArray("new"));
}

void TestCache::folderAboveTheLimitIsBroughtBelowIt()
{
    // A folder left fuller by an earlier run with a higher limit.
    StorageDirectory &storage = StorageDirectory::instance();
    // Written straight to the storage, past the cache, so that no limit applies.
    for (int i = 1; i <= 5; ++i)
        QVERIFY(storage.writeFile(QStringLiteral("Renders/f%1").arg(i), "x"));
    useLimit(3);
    Cache::Instance().setFileItem("Renders", "new", "y");
    // With a limit of 3, the folder is cut from five files to two before the new one is written,
    // so f3, f4 and f5 go. Deleting just one would have left five.
    QCOMPARE(filesIn("Renders"), (QStringList{"f1", "f2", "new"}));
}

void TestCache::fiveHundredAndFirstFileWithDefaultLimit()
{
    Cache &cache = Cache::Instance();
    QCOMPARE(cache.maxCached(), 500);
    for (int i = 1; i <= 500; ++i)
        cache.setFileItem("Renders", QString::number(i), "g");
    QCOMPARE(filesIn("Renders").size(), 500);
    cache.setFileItem("Renders", "501", "g");
    // The limit is reached at exactly 500 files. Number 501 pushes out 500, the newest, and the
    // count stays the same.
    const QStringList names = filesIn("Renders");
    QCOMPARE(names.size(), 500);
    QVERIFY(!names.contains("500"));
    QVERIFY(names.contains("499") && names.contains("501") && names.contains("1"));
}

void TestCache::setImageItemMakesRoom()
{
    useLimit(2);
    Cache &cache = Cache::Instance();
    cache.setFileItem("RenderImages", "a", "1");
    cache.setFileItem("RenderImages", "b", "2");
    const QImage picture(1, 1, QImage::Format_RGB32);
    // setImageItem keeps the picture in memory and writes no file itself; it only sees to it that
    // there is room for one.
    cache.setImageItem("RenderImages", "b", picture);
    QCOMPARE(filesIn("RenderImages"), (QStringList{"a", "b"})); // it has its file already
    // With false no room is made, so the full folder stays as it was, though the picture is still
    // cached in memory.
    cache.setImageItem("RenderImages", "c", picture, false);
    QCOMPARE(filesIn("RenderImages"), (QStringList{"a", "b"}));
    cache.setImageItem("RenderImages", "d", picture);
    // "d" has no file yet and the folder holds 2 of 2, so the newest, "b", goes. One place is now
    // free, and no "d" appears on disk.
    QCOMPARE(filesIn("RenderImages"), QStringList{"a"});
    QCOMPARE(cache.getItem("RenderImages", "d").toImage().cacheKey(), picture.cacheKey());
    QVERIFY(cache.getItem("RenderImages", "c").isImage());
}

void TestCache::limitFromConfiguration_data()
{
    QTest::addColumn<Value>("configured");
    QTest::addColumn<int>("limit");
    QTest::addColumn<bool>("warned");
    // An undefined value means the setting is left out altogether, which gives the default without
    // a warning.
    QTest::newRow("absent") << Value() << 500 << false;
    QTest::newRow("packaged text") << Value("500") << 500 << false;
    QTest::newRow("small text") << Value("3") << 3 << false;
    QTest::newRow("number") << Value(12) << 12 << false;
    // Text that is a number counts as that number. Anything else, and any number below 1 in this
    // table, falls back to 500 with one warning.
    QTest::newRow("not a number") << Value("lots") << 500 << true;
    QTest::newRow("zero") << Value(0) << 500 << true;
    QTest::newRow("negative") << Value("-4") << 500 << true;
}

void TestCache::limitFromConfiguration()
{
    QFETCH(Value, configured);
    QFETCH(int, limit);
    QFETCH(bool, warned);
    if (!configured.isUndefined())
        useLimit(configured);
    // Counted before the cache is first used, so a warning is noticed whether it comes at creation
    // or when maxCached is called.
    const int before = warnings();
    QCOMPARE(Cache::Instance().maxCached(), limit);
    QCOMPARE(warnings(), before + (warned ? 1 : 0));
}

void TestCache::tokenFileIsNeverWritten()
{
    Cache &cache = Cache::Instance();
    const int before = warnings();
    // This one type and id is refused with a warning. The log is then searched, because the
    // warning must not quote the refused content.
    cache.setFileItem("Auth", "Token", "session-token-123");
    QCOMPARE(warnings(), before + 1);
    QVERIFY(!cache.hasFile("Auth", "Token"));
    for (const QString &line : Logger::Instance().getLogs())
        QVERIFY(!line.contains("session-token-123"));

    // A token left by an older installation can still be read and deleted.
    QVERIFY(StorageDirectory::instance().writeFile("Auth/Token", "old-token"));
    QCOMPARE(cache.getFileData("Auth", "Token").toBytes(), QByteArray("old-token"));
    cache.removeFileItem("Auth", "Token");
    QVERIFY(!QFileInfo::exists(storagePath("Auth/Token")));
    // Other files of the folder are ordinary.
    cache.setFileItem("Auth", "Other", "x");
    QVERIFY(cache.hasFile("Auth", "Other"));
}

void TestCache::failedWriteIsLoggedAndSurvived()
{
    // A file where the type's folder should be: the write cannot succeed.
    QVERIFY(StorageDirectory::instance().writeFile("Blocked", "file"));
    Cache &cache = Cache::Instance();
    const int before = warnings();
    cache.setFileItem("Blocked", "x", "y");
    QCOMPARE(warnings(), before + 1);
    // The later calls hit the same obstacle. They must neither fail the test run nor delete the
    // file standing in the folder's place.
    QVERIFY(cache.getFileData("Blocked", "x").isUndefined());
    cache.removeFileItem("Blocked", "x");
    cache.deleteFileItem("Blocked", "x");
    QCOMPARE(readAbsolute(storagePath("Blocked")), QByteArray("file"));
}

// Runs without a GUI application object; QImage does not need one.
QTEST_GUILESS_MAIN(TestCache)
#include "tst_cache.moc"

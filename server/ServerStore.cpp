/*
 * Runs the server's SQL over one named Qt connection. open() has to succeed before anything else
 * is called: it makes the file, opens the connection and brings the tables up to date. select()
 * and exec() then look the connection up by name, prepare the statement, bind the values in order
 * and report failures to stderr and through their result. transaction(), commit() and rollback()
 * act on the same connection, so the statements run between them belong to that transaction.
 */
#include "ServerStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>

#include <cstdio>

namespace kestro {

namespace {

// These run on every open, and IF NOT EXISTS leaves an existing table exactly as it is. A column
// added here therefore reaches new databases only; older ones need an entry in ADDED_COLUMNS as
// well. An index has to come after its table.
const char *const SCHEMA[] = {
    "CREATE TABLE IF NOT EXISTS users (id INTEGER PRIMARY KEY AUTOINCREMENT, email TEXT UNIQUE NOT NULL, "
    "password_hash BLOB NOT NULL, salt BLOB NOT NULL, first_name TEXT NOT NULL DEFAULT '', last_name TEXT NOT NULL "
    "DEFAULT '', username TEXT NOT NULL DEFAULT '', sign_in_count INTEGER NOT NULL DEFAULT 0, rating INTEGER NOT NULL "
    "DEFAULT 0, created_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS tokens (token_hash BLOB PRIMARY KEY, user_id INTEGER NOT NULL, created_at TEXT NOT NULL, "
    "expires_at INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS resets (token_hash BLOB PRIMARY KEY, user_id INTEGER NOT NULL, expires_at INTEGER NOT "
    "NULL)",
    "CREATE TABLE IF NOT EXISTS stories (id INTEGER PRIMARY KEY AUTOINCREMENT, creator_id INTEGER NOT NULL, parent_id "
    "INTEGER, width INTEGER NOT NULL, height INTEGER NOT NULL, assets TEXT NOT NULL DEFAULT '[]', created_at TEXT NOT "
    "NULL, updated_at TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS frames (id INTEGER PRIMARY KEY AUTOINCREMENT, story_id INTEGER NOT NULL, position "
    "INTEGER NOT NULL, content TEXT NOT NULL, UNIQUE(story_id, position))",
    "CREATE TABLE IF NOT EXISTS frame_images (story_id INTEGER NOT NULL, position INTEGER NOT NULL, file TEXT NOT NULL, "
    "PRIMARY KEY(story_id, position))",
    "CREATE TABLE IF NOT EXISTS assets (uid TEXT PRIMARY KEY, story_id INTEGER NOT NULL, creator_id INTEGER NOT NULL, "
    "media_type TEXT NOT NULL DEFAULT '', file TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS renders (uid TEXT PRIMARY KEY, story_id INTEGER NOT NULL, render_type TEXT NOT NULL, "
    "delay INTEGER, num_columns INTEGER, status INTEGER NOT NULL DEFAULT 0, created_at INTEGER NOT NULL)",
    "CREATE INDEX IF NOT EXISTS renders_by_story ON renders(story_id, created_at)",
};

// Columns added since the first release, each with the statement that
// fills it in for rows made before.
struct AddedColumn {
    const char *table;
    const char *column;
    const char *definition;
    const char *fill;
};
// 2592000 seconds are 30 days, the default of ServerSettings::sessionLifetimeS. A token created at
// 1970-01-02 00:00:00 gets 86400 + 2592000 = 2678400. Only rows still holding the column's default
// of 0 are filled in.
const AddedColumn ADDED_COLUMNS[] = {
    // Sessions made before tokens had a lifetime hold for one from their start.
    {"tokens", "expires_at", "INTEGER NOT NULL DEFAULT 0",
     "UPDATE tokens SET expires_at = CAST(strftime('%s', created_at) AS INTEGER) + 2592000 WHERE expires_at = 0"},
};

constexpr QFileDevice::Permissions OWNER_ONLY = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

void report(const QString &what, const QSqlError &error)
{
    std::fprintf(stderr, "kestro-server: %s: %s\n", qPrintable(what), qPrintable(error.text()));
}

} // namespace

// The random part gives each store its own connection, since Qt would replace an earlier
// connection of the same name.
ServerStore::ServerStore() : _connection(QStringLiteral("kestro-server-") + QUuid::createUuid().toString(QUuid::Id128))
{
}

ServerStore::~ServerStore()
{
    {
        // The inner block destroys this handle before removeDatabase() runs; Qt warns that the
        // connection is still in use if a handle is left. Passing false avoids opening the
        // database just to close it, and the handle is invalid if open() never ran.
        QSqlDatabase db = QSqlDatabase::database(_connection, false);
        if (db.isValid())
            db.close();
    }
    QSqlDatabase::removeDatabase(_connection);
}

bool ServerStore::open(const QString &file, QString *error)
{
    // The database holds password and token hashes: it is made (and kept)
    // readable by its owner only, and so are SQLite's side files.
    if (!QFileInfo::exists(file)) {
        // SQLite takes an empty file for a new database, so the permissions can be narrowed before
        // any data is written. Opening with WriteOnly would truncate an existing database, hence
        // the check for existence first.
        QFile made(file);
        if (!made.open(QIODevice::WriteOnly)) {
            if (error)
                *error = QStringLiteral("cannot make the database");
            return false;
        }
    }
    QFile::setPermissions(file, OWNER_ONLY);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), _connection);
    db.setDatabaseName(file);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    exec(QStringLiteral("PRAGMA journal_mode=WAL"));
    // With the write-ahead log this keeps the database whole through any
    // crash; only the newest changes may be lost to a power cut.
    exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    exec(QStringLiteral("PRAGMA foreign_keys=ON"));
    if (!createTables()) {
        if (error)
            *error = QStringLiteral("could not create the tables");
        return false;
    }
    // This comes after the tables are made because the side files appear only once the write-ahead
    // log is in use. Either may be absent.
    for (const char *side : {"-wal", "-shm"}) {
        if (QFileInfo::exists(file + QLatin1String(side)))
            QFile::setPermissions(file + QLatin1String(side), OWNER_ONLY);
    }
    return true;
}

bool ServerStore::createTables()
{
    for (const char *sql : SCHEMA) {
        if (exec(QString::fromLatin1(sql)) < 0)
            return false;
    }
    for (const AddedColumn &added : ADDED_COLUMNS) {
        bool present = false;
        // table_info gives one row per column of the table. A new database already has the column
        // from SCHEMA and is skipped below. Names cannot be bound as values, so they are pasted
        // in, from the constants above only.
        for (const QVariantMap &row : select(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(added.table))))
            present = present || row.value(QStringLiteral("name")).toString() == QLatin1String(added.column);
        if (present)
            continue;
        // The order matters: the fill statement needs the new column, and || skips it when adding
        // the column failed.
        if (exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                     .arg(QLatin1String(added.table), QLatin1String(added.column), QLatin1String(added.definition))) < 0 ||
            exec(QString::fromLatin1(added.fill)) < 0)
            return false;
    }
    return true;
}

// An empty list means either no match or a failed statement; the caller cannot tell which from the
// result.
QList<QVariantMap> ServerStore::select(const QString &sql, const QVariantList &values) const
{
    QList<QVariantMap> rows;
    QSqlQuery query(QSqlDatabase::database(_connection));
    if (!query.prepare(sql)) {
        report(QStringLiteral("prepare"), query.lastError());
        return rows;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        report(QStringLiteral("select"), query.lastError());
        return rows;
    }
    while (query.next()) {
        const QSqlRecord record = query.record();
        QVariantMap row;
        // Two result columns of the same name share one key and the later value wins, so a join
        // needs aliases.
        for (int i = 0; i < record.count(); ++i)
            row.insert(record.fieldName(i), record.value(i));
        rows.append(row);
    }
    return rows;
}

// select() fetches every matching row before the first is taken, so a query that can match many
// should carry its own LIMIT.
QVariantMap ServerStore::selectOne(const QString &sql, const QVariantList &values) const
{
    const QList<QVariantMap> rows = select(sql, values);
    return rows.isEmpty() ? QVariantMap() : rows.first();
}

qint64 ServerStore::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(_connection));
    if (!query.prepare(sql)) {
        report(QStringLiteral("prepare"), query.lastError());
        return -1;
    }
    for (const QVariant &v : values)
        query.addBindValue(v);
    if (!query.exec()) {
        report(QStringLiteral("exec"), query.lastError());
        return -1;
    }
    const QVariant id = query.lastInsertId();
    return id.isValid() ? id.toLongLong() : 0;
}

// SQLite does not nest transactions: a second call before commit() or rollback() returns false.
bool ServerStore::transaction()
{
    return QSqlDatabase::database(_connection).transaction();
}

bool ServerStore::commit()
{
    return QSqlDatabase::database(_connection).commit();
}

void ServerStore::rollback()
{
    QSqlDatabase::database(_connection).rollback();
}

} // namespace kestro

#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

namespace kestro {

// The local server's database: one SQLite file of users, session and reset
// tokens, kests with their frames and frame pictures, assets and renders.
// Every statement takes its values as bound parameters. Used from the
// server's thread only.
class ServerStore {
public:
    ServerStore();
    ~ServerStore();
    ServerStore(const ServerStore &) = delete;
    ServerStore &operator=(const ServerStore &) = delete;

    bool open(const QString &file, QString *error = nullptr);

    // Rows as maps of column to value; an empty list on failure (logged).
    QList<QVariantMap> select(const QString &sql, const QVariantList &values = {}) const;
    QVariantMap selectOne(const QString &sql, const QVariantList &values = {}) const;
    // Runs a change; the new row id for an insert, 0 for none, -1 on failure.
    qint64 exec(const QString &sql, const QVariantList &values = {});
    bool transaction();
    bool commit();
    void rollback();

private:
    bool createTables();
    QString _connection;
};

} // namespace kestro

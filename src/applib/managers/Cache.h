#pragma once

#include "Manager.h"

#include "platform/Value.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QString>

namespace kestro {

// Items kept by (type, id): in memory for the run, and as files in the storage
// directory (one folder per type, one file per id) across runs. Reads give
// none when an item is absent. Types and ids often come from outside (server
// replies, app links): one is used as a file name only when it is a plain safe
// name, anything else is encoded, so no id reaches outside its folder.
class Cache : public Manager {
public:
    static constexpr int DEFAULT_MAX_CACHED = 500;

    Cache();
    static Cache &Instance() { return CreateInstance<Cache>(); }

    // Stores {timestamp, item} under (type, id). A copyable object (a record, a
    // component) is stored as a copy made now; anything else as it is.
    void setItem(const QString &type, const QString &id, const Value &item);
    // The stored item itself (changes to it show in later reads); none when
    // there is no entry or it was removed.
    Value getItem(const QString &type, const QString &id) const;
    // The entry record {timestamp, item}; none when there is none.
    Value getItemWithTime(const QString &type, const QString &id) const;
    // Sets an existing entry to none.
    void removeItem(const QString &type, const QString &id);

    // The file's bytes, or none when there is no such file.
    Value getFileData(const QString &type, const QString &id) const;
    bool hasFile(const QString &type, const QString &id) const;
    // {id, image} when memory holds an item for (type, id), else {id, url}
    // (a file:// URL) when the file exists, else none.
    Value getFileItem(const QString &type, const QString &id) const;
    // Writes the file, first removing its old version and making room in a
    // full folder by deleting its most recently created files. The legacy
    // session token file is never written. Failures are logged, not thrown.
    void setFileItem(const QString &type, const QString &id, const QByteArray &bytes);
    // removeItem, then deletes the file.
    void removeFileItem(const QString &type, const QString &id);
    // Deletes the file that getFileItem names: nothing while memory holds an item.
    void deleteFileItem(const QString &type, const QString &id);
    // setItem of the picture; with persist and no file yet, makes room for one.
    void setImageItem(const QString &type, const QString &id, const QImage &picture, bool persist = true);

    int maxCached() const { return _maxCached; }

    // The file-system name of a type or id: the text itself when it matches
    // [A-Za-z0-9._-]+ and is not "." or "..", else "~" and the base64url form of
    // its UTF-8 bytes (which no plain name can equal).
    static QString encodeName(const QString &name);
    static QString decodeName(const QString &fileName);
    // The file's path inside the storage directory.
    static QString filePath(const QString &type, const QString &id);

private:
    void makeRoom(const QString &type);
    bool removeFile(const QString &type, const QString &id);

    QHash<QString, QHash<QString, Value>> _memory;
    int _maxCached = DEFAULT_MAX_CACHED;
};

} // namespace kestro

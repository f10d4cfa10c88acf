#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QString>

#include <optional>
#include <vector>

namespace kestro {

// The application's storage directory: files and folders kept across runs.
// Every path given to it is relative to its root, written with '/' between
// names; a path that is empty, absolute, or has an empty, "." or ".." part, a
// backslash, a colon or a NUL is refused, so no caller can reach outside the root.
class StorageDirectory {
public:
    struct Entry {
        QString name;
        bool isFolder = false;
        // The creation time where the filesystem records one, else the last
        // modification.
        QDateTime created;
        // Orders entries of equal time: files written by this process later
        // sort later; the name settles the rest.
        quint64 writeOrder = 0;
    };

    static StorageDirectory &instance();

    // The root: the platform's application data location unless overridden
    // (tests point it at a temporary folder).
    QString root() const;
    void setRoot(const QString &path);

    static bool isValidPath(const QString &relativePath);
    // The absolute path of a valid relative path, else an empty text.
    QString absolutePath(const QString &relativePath) const;
    // A file:// URL of the path, else an empty text.
    QString fileUrl(const QString &relativePath) const;

    bool exists(const QString &relativePath) const;
    bool isFile(const QString &relativePath) const;
    bool isFolder(const QString &relativePath) const;
    std::optional<QByteArray> readFile(const QString &relativePath) const;
    // Writes the whole file at once (never leaves a half-written one behind),
    // creating its folders as needed.
    bool writeFile(const QString &relativePath, const QByteArray &bytes);
    bool removeFile(const QString &relativePath);
    bool makeFolder(const QString &relativePath);
    // The entries of a folder, oldest first; empty when the folder is missing.
    std::vector<Entry> list(const QString &relativeFolder) const;

private:
    StorageDirectory() = default;
    QString _root;
    QHash<QString, quint64> _writeOrder;
    quint64 _nextWrite = 1;
};

} // namespace kestro

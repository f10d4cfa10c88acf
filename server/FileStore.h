#pragma once

#include "HttpReply.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

namespace kestro {

// The server's public files: uploaded assets and frame pictures, and the
// renders made from them, each kind in a folder of its own under the data
// directory, readable by the owner only. Every name is the server's own and
// unguessable. Files are served from their address in pieces, never read
// whole.
class FileStore {
public:
    static const QStringList &kinds(); // "assets", "frames", "renders"

    // Makes the folders (owner only); false with a reason on failure.
    bool open(const QDir &data, QString *error = nullptr);
    void setOrigin(const QString &origin) { _origin = origin; }
    const QString &origin() const { return _origin; }

    QString path(const QString &kind, const QString &name) const;
    QString url(const QString &kind, const QString &name) const;
    // The picture that stands for a file not made yet: its address holds
    // "missing", as the app expects.
    QString missingURL() const;
    bool exists(const QString &kind, const QString &name) const;
    // Writes the file whole or not at all; false on failure.
    bool store(const QString &kind, const QString &name, const QByteArray &bytes) const;
    void remove(const QString &kind, const QString &name) const;

    // A fresh unguessable name: prefix, 24 hex digits, "." and extension.
    static QString newName(const QString &prefix, const QString &extension);
    static QByteArray contentTypeOf(const QString &name);

    // GET of /files/<kind>/<name> or /images/missing.png (segments without
    // the leading slash).
    HttpReply serve(const QStringList &segments) const;

private:
    QDir _data;
    QString _origin;
};

} // namespace kestro

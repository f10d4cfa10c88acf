#pragma once

#include <QString>

namespace kestro {

// Where the server's mail goes, as there is no mail here: one line per
// message in a file readable by its owner only.
class Outbox {
public:
    explicit Outbox(QString path = QString()) : _path(std::move(path)) { }
    void setPath(const QString &path) { _path = path; }
    const QString &path() const { return _path; }

    // Appends "<time> <address> <link>"; false when the file cannot be written.
    bool post(const QString &address, const QString &link) const;

private:
    QString _path;
};

} // namespace kestro

#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

namespace kestro {

// Reads a multipart/form-data body. It reads outside input: the boundary must
// be well formed, every part needs its headers and a form-data name, and the
// part count and header sizes are bounded; anything else fails the read.
class MultipartReader {
public:
    static constexpr int MAX_PARTS = 1000;
    static constexpr qsizetype MAX_HEADER_BYTES = 8192;

    struct Part {
        QString name;
        QString fileName;
        bool isFile = false;
        QByteArray contentType;
        QByteArray data;
    };

    struct Result {
        bool ok = false;
        QString error;
        QList<Part> parts;

        const Part *part(const QString &name) const;
        QString text(const QString &name) const;
    };

    // The boundary of a Content-Type header value; empty when there is none
    // or it is malformed.
    static QByteArray boundaryOf(const QByteArray &contentType);
    static Result read(const QByteArray &contentType, const QByteArray &body);
};

} // namespace kestro

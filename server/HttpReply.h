#pragma once

#include "HttpRequest.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace kestro {

// One answer: a status, a body held in memory or a file sent in pieces, and
// its content type.
struct HttpReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    // When set, the body is this file's content, read a piece at a time.
    QString filePath;
    HttpHeaders headers;
    // The connection ends after this answer.
    bool close = false;

    static HttpReply json(int status, const QJsonObject &object = {});
    static HttpReply error(int status, const QString &message);
    static HttpReply html(const QString &page);
    // The status line's reason phrase.
    static QByteArray reason(int status);
};

} // namespace kestro

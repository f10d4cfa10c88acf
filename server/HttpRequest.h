#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>

namespace kestro {

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// One HTTP request as it came: the head and, once read, the body.
struct HttpRequest {
    QByteArray method;
    QByteArray target; // the path and query, as sent
    int minorVersion = 1; // HTTP/1.<minorVersion>
    HttpHeaders headers;
    QByteArray body;
    QHostAddress peer;

    // The first header of that name (case-insensitive); empty when absent.
    QByteArray header(const QByteArrayView &name) const
    {
        for (const auto &h : headers) {
            if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    // Whether a comma-separated header of that name lists the token.
    bool headerHas(const QByteArrayView &name, const QByteArrayView &token) const
    {
        for (const auto &h : headers) {
            if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            for (const QByteArray &item : h.second.split(',')) {
                if (QByteArrayView(item.trimmed()).compare(token, Qt::CaseInsensitive) == 0)
                    return true;
            }
        }
        return false;
    }
    // HTTP/1.1 keeps the connection unless told to close; 1.0 only when asked.
    bool keepsAlive() const
    {
        if (minorVersion >= 1)
            return !headerHas("Connection", "close");
        return headerHas("Connection", "keep-alive");
    }
};

} // namespace kestro

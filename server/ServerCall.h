#pragma once

#include "FormReader.h"
#include "HttpRequest.h"

#include <QByteArray>
#include <QHostAddress>
#include <QStringList>

namespace kestro {

// One request as the routes see it: its path in decoded segments (the
// leading "api" taken off for the API), its query and body, and the user
// whose session it carries.
struct ServerCall {
    QByteArray method;
    QStringList segments;
    FormReader::Result query;
    HttpHeaders headers;
    QByteArray body;
    QHostAddress peer;
    qint64 userID = 0;

    QByteArray header(const QByteArrayView &name) const
    {
        for (const auto &h : headers) {
            if (QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0)
                return h.second;
        }
        return QByteArray();
    }
    FormReader::Result form() const { return FormReader::read(body); }
};

} // namespace kestro

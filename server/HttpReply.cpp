/*
 * Builds answers whole in memory: each builder starts from a default HttpReply and sets only what
 * differs, so html keeps status 200 and json keeps the JSON content type. Errors go through json
 * too, which gives the failures built here one shape.
 */
#include "HttpReply.h"

#include <QJsonDocument>

namespace kestro {

HttpReply HttpReply::json(int status, const QJsonObject &object)
{
    HttpReply reply;
    reply.status = status;
    reply.body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    return reply;
}

HttpReply HttpReply::error(int status, const QString &message)
{
    // For 404 and "no such kest" the body is {"error":"no such kest"}; QJsonDocument escapes the
    // message.
    return json(status, QJsonObject{{QStringLiteral("error"), message}});
}

HttpReply HttpReply::html(const QString &page)
{
    HttpReply reply;
    reply.body = page.toUtf8();
    reply.contentType = "text/html; charset=utf-8";
    return reply;
}

QByteArray HttpReply::reason(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 414: return "URI Too Long";
    case 417: return "Expectation Failed";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
    // A status without a case, such as 418, still gets a phrase; the number carries the meaning.
    default: return "Status";
    }
}

} // namespace kestro

#pragma once

#include "HttpReply.h"
#include "ServerCall.h"

namespace kestro {

class RenderQueue;
class ServerRecords;
class ServerStore;

// The routes of renders: a kest's newest render, making one, reading one and
// marking it ready (the rest of the way is the server's), and each render's
// public web page, which shows its GIF or poster.
class RenderRoutes {
public:
    RenderRoutes(ServerStore &store, const ServerRecords &records, RenderQueue &queue);

    HttpReply last(qint64 storyID) const;
    HttpReply create(const ServerCall &call, qint64 storyID);
    HttpReply get(qint64 storyID, const QString &uid) const;
    HttpReply update(const ServerCall &call, qint64 storyID, const QString &uid);
    HttpReply page(const QString &uid) const;

private:
    ServerStore &_store;
    const ServerRecords &_records;
    RenderQueue &_queue;
};

} // namespace kestro

#pragma once

#include "HttpReply.h"
#include "ServerCall.h"

namespace kestro {

class FileStore;
class ServerRecords;
class ServerStore;

// The routes of kests: the board's lists, a kest's record, its frames'
// stored form, its frame pictures and its assets. Owners are checked before
// these run; a write here only checks what it is sent.
class KestRoutes {
public:
    // Frames of a kest and positions of frame pictures: 1 to this.
    static constexpr qint64 MAX_FRAMES = 10000;
    // A kest's page: 1 to this on each side.
    static constexpr int MAX_PAGE_SIDE = 4096;

    KestRoutes(ServerStore &store, const FileStore &files, const ServerRecords &records);

    // Frame pictures stored under the names of an earlier release (made of
    // the kest's id and the position) get unguessable ones.
    void renameGuessableFiles();

    HttpReply stories(const ServerCall &call, qint64 creatorID) const;
    HttpReply createStory(const ServerCall &call);
    HttpReply story(qint64 id) const;
    HttpReply updateStory(const ServerCall &call, qint64 id);
    HttpReply deleteStory(qint64 id);
    HttpReply frames(qint64 storyID) const;
    HttpReply framePicture(const ServerCall &call, qint64 storyID, const QString &positionText);
    HttpReply createAsset(const ServerCall &call, qint64 storyID);

private:
    ServerStore &_store;
    const FileStore &_files;
    const ServerRecords &_records;
};

} // namespace kestro

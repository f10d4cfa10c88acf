#pragma once

#include <QObject>
#include <QString>
#include <QThreadPool>

namespace kestro {

class FileStore;
class ServerStore;

// The render jobs: a render marked ready is made on a worker thread from its
// kest's frame pictures (the GIF with its MP4, or the poster), one decoded
// frame at a time, and marked done (or back to initialised when there was
// nothing to make it from, so that the app's next "ready" tries again).
class RenderQueue : public QObject {
    Q_OBJECT
public:
    RenderQueue(ServerStore &store, const FileStore &files, QObject *parent = nullptr);
    ~RenderQueue() override;

    // Renders an earlier run left ready, or cut short while rendering, are
    // made now.
    void resume();
    void start(const QString &uid);
    // Blocks until every render started so far is made (tests and benches).
    void waitForDone();

    // One render's work, as a worker does it: the frame pictures whose header
    // reads, each decoded when its maker asks, made into the poster (PNG) or
    // the GIF with its MP4. False when nothing could be made.
    static bool make(const QStringList &pictures, bool poster, int delayMs, int columns, const QString &picturePath,
                     const QString &videoPath);

private:
    void done(const QString &uid, bool ok);

    ServerStore &_store;
    const FileStore &_files;
    QThreadPool _pool;
};

} // namespace kestro

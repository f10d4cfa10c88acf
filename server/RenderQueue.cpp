/*
 * Takes a render from its database row to finished files: start() gathers the row and the picture
 * paths on the queue's own thread, a pool worker runs make() on those copies, and done() writes
 * the outcome back on the queue's thread. The store is used only outside the workers. A row's
 * status carries the progress: 1 is ready, 2 is being made, 3 is done, and a failure returns it to
 * 0. resume() belongs before the first start(), since it queues again each row that stands at 2.
 */
#include "RenderQueue.h"

#include "FileStore.h"
#include "RenderMaker.h"
#include "ServerRecords.h"
#include "ServerStore.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QSaveFile>
#include <QThread>

#include <cstdio>

namespace kestro {

namespace {

const QString RENDERS = QStringLiteral("renders");

} // namespace

RenderQueue::RenderQueue(ServerStore &store, const FileStore &files, QObject *parent)
    : QObject(parent), _store(store), _files(files)
{
    // Half the cores, but at least one worker: 8 threads give 4, while 1 gives 0, which is raised
    // to 1.
    _pool.setMaxThreadCount(qMax(1, QThread::idealThreadCount() / 2));
}

RenderQueue::~RenderQueue()
{
    // Workers must end before the members go. A result posted during this wait is dropped with the
    // object, which leaves its row at 2 for the next resume().
    _pool.waitForDone();
}

void RenderQueue::resume()
{
    _store.exec(QStringLiteral("UPDATE renders SET status = 1 WHERE status = 2"));
    for (const QVariantMap &row : _store.select(QStringLiteral("SELECT uid FROM renders WHERE status = 1")))
        start(row.value(QStringLiteral("uid")).toString());
}

void RenderQueue::waitForDone()
{
    _pool.waitForDone();
    // Finished workers have only posted their done() calls; this runs them now, so the statuses
    // are written on return. Call it on the queue's own thread.
    QCoreApplication::sendPostedEvents(this);
}

void RenderQueue::start(const QString &uid)
{
    const QVariantMap row = _store.selectOne(QStringLiteral("SELECT * FROM renders WHERE uid = ?"), {uid});
    if (row.isEmpty())
        return;
    const qint64 storyID = row.value(QStringLiteral("story_id")).toLongLong();
    const int count = _store.selectOne(QStringLiteral("SELECT COUNT(*) AS n FROM frames WHERE story_id = ?"), {storyID})
                          .value(QStringLiteral("n"))
                          .toInt();
    QStringList pictures;
    // With no frame rows the limit is still 1, so a lone first picture can be rendered.
    for (const QVariantMap &image : _store.select(
             QStringLiteral("SELECT file FROM frame_images WHERE story_id = ? AND position <= ? ORDER BY position"),
             {storyID, qMax(count, 1)}))
        pictures << _files.path(QStringLiteral("frames"), image.value(QStringLiteral("file")).toString());
    _store.exec(QStringLiteral("UPDATE renders SET status = 2 WHERE uid = ?"), {uid});

    const bool poster = row.value(QStringLiteral("render_type")).toString() == QLatin1String("poster");
    const int delayMs = RenderMaker::frameDelayMs(row.value(QStringLiteral("delay")).toInt());
    const int columns = qMax(1, row.value(QStringLiteral("num_columns")).toInt());
    const QString picturePath = _files.path(RENDERS, ServerRecords::renderPicture(uid, poster));
    const QString videoPath = _files.path(RENDERS, ServerRecords::renderVideo(uid));
    const QPointer<RenderQueue> self(this);
    _pool.start([self, uid, pictures, poster, delayMs, columns, picturePath, videoPath] {
        const bool ok = make(pictures, poster, delayMs, columns, picturePath, videoPath);
        QMetaObject::invokeMethod(
            self,
            [self, uid, ok] {
                if (self)
                    self->done(uid, ok);
            },
            Qt::QueuedConnection);
    });
}

bool RenderQueue::make(const QStringList &pictures, bool poster, int delayMs, int columns, const QString &picturePath,
                       const QString &videoPath)
{
    // Only pictures whose header reads are frames; each is decoded when its
    // maker asks for it.
    QStringList readable;
    QSize cell;
    for (const QString &path : pictures) {
        QImageReader reader(path);
        const QSize size = reader.size();
        if (!size.isValid() || size.isEmpty())
            continue;
        if (readable.isEmpty())
            cell = size;
        readable << path;
    }
    // A picture whose header reads but whose pixels don't comes out null, which the makers leave
    // out.
    const RenderMaker::FrameAt frameAt = [&readable](int i) { return QImage(readable[i]); };
    const int n = int(readable.size());
    if (n == 0)
        return false;
    if (poster) {
        const QImage made = RenderMaker::makePoster(n, frameAt, cell, columns);
        return !made.isNull() && made.save(picturePath, "PNG");
    }
    const QByteArray gif = RenderMaker::makeGif(n, frameAt, delayMs);
    // QSaveFile replaces the target only on commit, so a failed write leaves no partial GIF.
    QSaveFile file(picturePath);
    if (gif.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(gif) != gif.size() || !file.commit())
        return false;
    // A failed video is only logged: the GIF alone makes the render count as done.
    QString why;
    if (!RenderMaker::makeMp4(n, frameAt, delayMs, videoPath, &why))
        std::fprintf(stderr, "kestro-server: no video for %s: %s\n", qPrintable(QFileInfo(picturePath).baseName()),
                     qPrintable(why));
    return true;
}

void RenderQueue::done(const QString &uid, bool ok)
{
    if (!ok)
        std::fprintf(stderr, "kestro-server: render %s could not be made (no frame pictures?)\n", qPrintable(uid));
    // A render without frame pictures goes back to "initialized" so that the
    // app's next "ready" tries again.
    _store.exec(QStringLiteral("UPDATE renders SET status = ? WHERE uid = ?"), {ok ? 3 : 0, uid});
}

} // namespace kestro

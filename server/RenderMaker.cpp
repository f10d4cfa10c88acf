/*
 * Turns a run of frames into a GIF, a poster sheet or an MP4, and can decode a video again to
 * report on it. Each maker has a form that takes a list and one that asks a function for frame i;
 * the first wraps its list and calls the second. Frames are asked for in rising order, one at a
 * time, so a caller can load them as they are needed. The FFmpeg objects sit in smart pointers
 * with the closers below, so an early return releases them.
 */
#include "RenderMaker.h"

#include "applib/utilities/GifWriter.h"

#include <QPainter>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <memory>

namespace kestro {

namespace {

// Freeing an output context does not close its file, so the file is closed first, unless the
// format is one that manages its own output.
struct FormatCloser {
    void operator()(AVFormatContext *ctx) const
    {
        if (!ctx)
            return;
        if (ctx->pb && !(ctx->oformat && (ctx->oformat->flags & AVFMT_NOFILE)))
            avio_closep(&ctx->pb);
        avformat_free_context(ctx);
    }
};
struct CodecCloser {
    void operator()(AVCodecContext *ctx) const { avcodec_free_context(&ctx); }
};
struct FrameCloser {
    void operator()(AVFrame *f) const { av_frame_free(&f); }
};
struct PacketCloser {
    void operator()(AVPacket *p) const { av_packet_free(&p); }
};
struct SwsCloser {
    void operator()(SwsContext *s) const { sws_freeContext(s); }
};

QString avError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg's own chatter (encoder statistics) stays out of the server's output.
void quietLibraries()
{
    // The log level holds for the whole process. A static's initializer runs once, even when
    // several threads arrive together.
    static const bool done = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    Q_UNUSED(done);
}

// The function returned refers to the list and does not copy it, so the list must outlive it.
RenderMaker::FrameAt listed(const QList<QImage> &frames)
{
    return [&frames](int i) { return frames[i]; };
}

} // namespace

int RenderMaker::frameDelayMs(int delay)
{
    // Bounds a delay to 20 to 10000 ms: 5 becomes 20 and 60000 becomes 10000.
    return qBound(20, delay, 10000);
}

QByteArray RenderMaker::makeGif(const QList<QImage> &frames, int delayMs)
{
    return makeGif(int(frames.size()), listed(frames), delayMs);
}

QByteArray RenderMaker::makeGif(int count, const FrameAt &frameAt, int delayMs)
{
    GifWriter writer;
    writer.begin(delayMs, true, 10);
    for (int i = 0; i < count; ++i)
        writer.addFrame(frameAt(i));
    return writer.finish();
}

QImage RenderMaker::makePoster(const QList<QImage> &frames, int columns)
{
    // The first frame sets the cell size, so a null one gives no poster even if later frames are
    // good.
    if (frames.isEmpty() || frames.first().isNull())
        return QImage();
    return makePoster(int(frames.size()), listed(frames), frames.first().size(), columns);
}

QImage RenderMaker::makePoster(int count, const FrameAt &frameAt, QSize cell, int columns)
{
    if (count <= 0 || cell.isEmpty())
        return QImage();
    // No more columns than frames: 3 frames asked for in 5 columns get 3. Rows are rounded up, so
    // 7 frames in 3 columns take (7 + 2) / 3 = 3 rows.
    columns = qBound(1, columns, count);
    const int rows = (count + columns - 1) / columns;
    // Too large a poster is drawn with its cells scaled down to fit.
    const double pixels = double(cell.width()) * columns * cell.height() * rows;
    if (pixels > double(MAX_POSTER_PIXELS)) {
        // The limit is on area, so each side shrinks by the square root: four times too many
        // pixels halves both sides. A side never drops below 1.
        const double scale = std::sqrt(double(MAX_POSTER_PIXELS) / pixels);
        cell = QSize(qMax(1, int(cell.width() * scale)), qMax(1, int(cell.height() * scale)));
    }
    QImage poster(cell.width() * columns, cell.height() * rows, QImage::Format_RGB32);
    if (poster.isNull())
        return QImage();
    // A new QImage holds uninitialized memory. White is also what shows in unused cells and in
    // those of null frames.
    poster.fill(Qt::white);
    QPainter painter(&poster);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    for (int i = 0; i < count; ++i) {
        const QImage frame = frameAt(i);
        if (frame.isNull())
            continue;
        // Cells fill row by row: in 3 columns, frame 4 goes to column 1, row 1, both counted from
        // 0. A frame is stretched to the cell, whatever its proportions.
        const QRect target(QPoint((i % columns) * cell.width(), (i / columns) * cell.height()), cell);
        painter.drawImage(target, frame);
    }
    painter.end();
    return poster;
}

bool RenderMaker::makeMp4(const QList<QImage> &frames, int delayMs, const QString &path, QString *error)
{
    return makeMp4(int(frames.size()), listed(frames), delayMs, path, error);
}

// Encodes one frame at a time, writing packets as the encoder yields them. Null frames are
// skipped, and later ones of another size are stretched to the first one's. On failure it returns
// false and puts the reason in error, if given.
bool RenderMaker::makeMp4(int count, const FrameAt &frameAt, int delayMs, const QString &path, QString *error)
{
    quietLibraries();
    const auto failed = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // The first frame that decodes sets the video's size.
    int next = 0;
    QImage first;
    // next keeps counting past the null frames, so the loop further down goes on after the first
    // good one.
    while (first.isNull() && next < count)
        first = frameAt(next++);
    if (first.isNull())
        return failed(QStringLiteral("no frames"));
    // The encoders want even sides.
    const int width = first.width() & ~1;
    const int height = first.height() & ~1;
    // Clearing the lowest bit turns 641 into 640, and a side of 1 into 0, which is refused here.
    if (width < 2 || height < 2)
        return failed(QStringLiteral("frames too small"));

    AVFormatContext *rawFormat = nullptr;
    const QByteArray file = path.toUtf8();
    int rc = avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", file.constData());
    std::unique_ptr<AVFormatContext, FormatCloser> format(rawFormat);
    if (rc < 0 || !format)
        return failed(QStringLiteral("no mp4 muxer: ") + avError(rc));

    // MPEG-4 is the fallback for an FFmpeg build without an H.264 encoder.
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_H264);
    if (!codec)
        codec = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!codec)
        return failed(QStringLiteral("no video encoder"));
    std::unique_ptr<AVCodecContext, CodecCloser> encoder(avcodec_alloc_context3(codec));
    if (!encoder)
        return failed(QStringLiteral("no encoder context"));
    encoder->width = width;
    encoder->height = height;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    // One tick is a millisecond, so delays serve as timestamps unconverted. A delay of 40 gives
    // 1000/40, or 25 frames a second.
    encoder->time_base = AVRational{1, 1000};
    encoder->framerate = AVRational{1000, qMax(1, delayMs)};
    encoder->gop_size = 12;
    encoder->bit_rate = 2000000;
    // Such a format keeps the codec's headers once for the whole stream. The flag must be set
    // before the encoder opens.
    if (format->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (codec->id == AV_CODEC_ID_H264) {
        av_opt_set(encoder->priv_data, "preset", "veryfast", 0);
        av_opt_set(encoder->priv_data, "crf", "23", 0);
    }
    if ((rc = avcodec_open2(encoder.get(), codec, nullptr)) < 0)
        return failed(QStringLiteral("encoder would not open: ") + avError(rc));

    AVStream *stream = avformat_new_stream(format.get(), nullptr);
    if (!stream)
        return failed(QStringLiteral("no stream"));
    stream->time_base = encoder->time_base;
    // Copied after the encoder has opened, as opening is what fills in the codec headers the muxer
    // needs.
    if ((rc = avcodec_parameters_from_context(stream->codecpar, encoder.get())) < 0)
        return failed(avError(rc));
    // The file is first touched here, so the failures above leave path as it was.
    if ((rc = avio_open(&format->pb, file.constData(), AVIO_FLAG_WRITE)) < 0)
        return failed(QStringLiteral("cannot write the video: ") + avError(rc));
    if ((rc = avformat_write_header(format.get(), nullptr)) < 0)
        return failed(avError(rc));

    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    if (!frame || !packet || av_frame_get_buffer(frame.get(), 0) < 0)
        return failed(QStringLiteral("out of memory"));
    // Both sizes are the same, so this only converts colours. BGRA is how Format_ARGB32 lies in
    // memory on a little-endian machine.
    std::unique_ptr<SwsContext, SwsCloser> scaler(sws_getContext(width, height, AV_PIX_FMT_BGRA, width, height,
                                                                 AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr,
                                                                 nullptr));
    if (!scaler)
        return failed(QStringLiteral("no scaler"));

    // Writes out the packets that are ready. EAGAIN means the encoder wants another frame and
    // AVERROR_EOF that it is fully flushed; both count as success and give 0.
    const auto drain = [&]() -> int {
        int r = 0;
        while ((r = avcodec_receive_packet(encoder.get(), packet.get())) >= 0) {
            // Without a duration the last frame falls outside the video's
            // edit list and players never show it.
            if (packet->duration <= 0)
                packet->duration = delayMs;
            // Writing the header may have changed the stream's time base, so times are converted:
            // with a base of 1/16000, 40 ms becomes 640.
            av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if ((r = av_interleaved_write_frame(format.get(), packet.get())) < 0)
                return r;
        }
        return (r == AVERROR(EAGAIN) || r == AVERROR_EOF) ? 0 : r;
    };

    // Counts encoded frames, not indexes, so a skipped frame leaves no gap: at 100 ms, frames 0
    // and 2 around a null frame 1 are shown at 0 and 100.
    qint64 shown = 0;
    // Returns an empty text on success, otherwise the reason.
    const auto encode = [&](const QImage &source) -> QString {
        QImage image = source.convertToFormat(QImage::Format_ARGB32);
        if (image.size() != QSize(width, height))
            image = image.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The encoder may still hold the buffer of the previous frame; this gives the frame a new
        // one in that case, so that the pixels below do not overwrite it.
        if (av_frame_make_writable(frame.get()) < 0)
            return QStringLiteral("frame not writable");
        const uint8_t *src[1] = {image.constBits()};
        const int srcStride[1] = {int(image.bytesPerLine())};
        sws_scale(scaler.get(), src, srcStride, 0, height, frame->data, frame->linesize);
        frame->pts = shown++ * delayMs;
        if ((rc = avcodec_send_frame(encoder.get(), frame.get())) < 0 || (rc = drain()) < 0)
            return QStringLiteral("encoding failed: ") + avError(rc);
        return QString();
    };
    if (const QString why = encode(first); !why.isEmpty())
        return failed(why);
    // Lets go of the first picture before the others are loaded.
    first = QImage();
    while (next < count) {
        const QImage source = frameAt(next++);
        if (source.isNull())
            continue;
        if (const QString why = encode(source); !why.isEmpty())
            return failed(why);
    }
    // A null frame tells the encoder that no more will come, so it gives up the frames it held
    // back. Without this the end of the video would be lost.
    if ((rc = avcodec_send_frame(encoder.get(), nullptr)) < 0 || (rc = drain()) < 0)
        return failed(QStringLiteral("encoding failed: ") + avError(rc));
    // The trailer holds the index of an MP4, without which players cannot open it.
    if ((rc = av_write_trailer(format.get())) < 0)
        return failed(avError(rc));
    return true;
}

// Decodes the whole video stream to count its frames, so the count is of frames that really
// decode. An early return leaves ok unset.
RenderMaker::VideoInfo RenderMaker::probeVideo(const QString &path)
{
    quietLibraries();
    VideoInfo info;
    AVFormatContext *raw = nullptr;
    const QByteArray file = path.toUtf8();
    if (avformat_open_input(&raw, file.constData(), nullptr, nullptr) < 0)
        return info;
    // An input context needs its own closer, which also closes the file. A failed open has already
    // freed the context, so nothing is left to close before this.
    struct InputCloser {
        void operator()(AVFormatContext *c) const { avformat_close_input(&c); }
    };
    std::unique_ptr<AVFormatContext, InputCloser> input(raw);
    if (avformat_find_stream_info(input.get(), nullptr) < 0)
        return info;
    const AVCodec *codec = nullptr;
    const int index = av_find_best_stream(input.get(), AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
    if (index < 0 || !codec)
        return info;
    std::unique_ptr<AVCodecContext, CodecCloser> decoder(avcodec_alloc_context3(codec));
    if (!decoder || avcodec_parameters_to_context(decoder.get(), input->streams[index]->codecpar) < 0 ||
        avcodec_open2(decoder.get(), codec, nullptr) < 0)
        return info;
    info.width = decoder->width;
    info.height = decoder->height;
    info.codec = QString::fromUtf8(codec->name);
    std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
    std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
    const auto receive = [&] {
        while (avcodec_receive_frame(decoder.get(), frame.get()) >= 0)
            ++info.frames;
    };
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // EAGAIN means the packet was not taken because decoded frames are waiting; they are
            // counted and the same packet is sent again.
            while (avcodec_send_packet(decoder.get(), packet.get()) == AVERROR(EAGAIN))
                receive();
            receive();
        }
        // Each read fills the packet with a new reference, so the old one is released, also for
        // packets of other streams.
        av_packet_unref(packet.get());
    }
    // A null packet makes the decoder hand over the frames it was still holding, which would
    // otherwise be missing from the count.
    avcodec_send_packet(decoder.get(), nullptr);
    receive();
    info.ok = info.frames > 0;
    return info;
}

} // namespace kestro

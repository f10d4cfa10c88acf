// The app's GIF stream reading a download as it arrives. The input's first
// byte picks the HTTP status, the second how long each chunk is (0: all in
// one), the third after which chunk the caller closes the stream (0: never);
// the rest is the download. However the bytes are cut, the size comes from
// the GIF header once its first 10 bytes are in, the answer holds every byte
// that came, and the operation answers once (nothing once closed by its
// caller) and completes once.

#include "support/FuzzEnvironment.h"
#include "support/ScriptedNetwork.h"

#include "applib/managers/Configuration.h"
#include "managers/KestroService.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageReader>

using namespace kestro;
using kestro::fuzz::FuzzEnvironment;

namespace {

std::shared_ptr<kestro::fuzz::ReplyScript> &script()
{
    static auto s = std::make_shared<kestro::fuzz::ReplyScript>();
    return s;
}

constexpr int STATUSES[] = {200, 200, 200, 206, 404, 500, 0, 204};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzEnvironment::initialize(argc, argv);
    Service::setNetworkFactory([] { return std::make_unique<kestro::fuzz::ScriptedNetwork>(script()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const int status = STATUSES[data[0] % std::size(STATUSES)];
    const int chunkSize = data[1];
    const int closeAfter = data[2];
    const QByteArray body(reinterpret_cast<const char *>(data) + 3, qsizetype(size - 3));

    FuzzEnvironment::beginInput();
    Configuration::Instance().setProperty(QStringLiteral("ServiceURL"), QStringLiteral("https://api.kestro.test/api"));
    *script() = {};
    script()->status = status;
    for (qsizetype at = 0; at < body.size(); at += chunkSize > 0 ? chunkSize : body.size())
        script()->chunks << body.mid(at, chunkSize > 0 ? chunkSize : body.size());
    {
        std::shared_ptr<KestroService::URLStream> stream;
        int starts = 0, completes = 0;
        QList<Value> answers;
        bool closed = false;
        script()->afterChunk = [&](int delivered) {
            if (delivered == closeAfter && stream) {
                stream->close();
                closed = true;
            }
        };
        const Value start = Value::callback([&](const ValueList &a) {
            ++starts;
            stream = a.empty() ? nullptr : a[0].get(QStringLiteral("urlStream")).objectAs<KestroService::URLStream>();
        });
        const Value callback = Value::callback([&](const ValueList &a) { answers << (a.empty() ? Value() : a[0]); });
        const Value options =
            Value::record({{QStringLiteral("complete"), Value::callback([&](const ValueList &) { ++completes; })}});
        KestroService::Instance().operation(QStringLiteral("streamGIF"))
            .call({QStringLiteral("https://api.kestro.test/files/r.gif"), start, callback, options});
        KESTRO_FUZZ_CHECK(starts == 1 && stream);

        int extra = 3;
        for (int turn = 0; turn < 100000 && extra > 0; ++turn) {
            QCoreApplication::processEvents();
            FuzzEnvironment::clock().advance(50);
            if (completes > 0)
                --extra;
        }
        KESTRO_FUZZ_CHECK(completes == 1);
        KESTRO_FUZZ_CHECK(!stream->isOpen());
        if (closed) {
            KESTRO_FUZZ_CHECK(answers.isEmpty());
        } else if (status < 200 || status >= 300) {
            KESTRO_FUZZ_CHECK(answers.size() == 1);
            KESTRO_FUZZ_CHECK(!answers[0].get(QStringLiteral("status")).toBool());
        } else {
            KESTRO_FUZZ_CHECK(answers.size() == 1);
            const Value &answer = answers[0];
            KESTRO_FUZZ_CHECK(answer.get(QStringLiteral("status")).toBool());
            KESTRO_FUZZ_CHECK(answer.get(QStringLiteral("bytes")).toBytes() == body);
            int width = 0, height = 0;
            if (body.size() >= 10 && body.startsWith("GIF")) {
                const auto *b = reinterpret_cast<const uchar *>(body.constData());
                width = b[6] | (b[7] << 8);
                height = b[8] | (b[9] << 8);
            } else {
                QByteArray copy = body;
                QBuffer buffer(&copy);
                buffer.open(QIODevice::ReadOnly);
                const QSize read = QImageReader(&buffer).size();
                width = qMax(0, read.width());
                height = qMax(0, read.height());
            }
            KESTRO_FUZZ_CHECK(answer.get(QStringLiteral("width")).toInt() == width);
            KESTRO_FUZZ_CHECK(answer.get(QStringLiteral("height")).toInt() == height);
        }
    }
    FuzzEnvironment::endInput();
    return 0;
}

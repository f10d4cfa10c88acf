// The local server's reader of upload bodies. The input's first line is the
// Content-Type header value, the rest the body. A read either fails with a
// reason and no parts, or gives named parts whose bytes all come from the
// body, and the same parts written again under the same boundary read back
// the same. What the app's client writes of those fields (its upload body)
// reads back to the same texts and file.

#include "support/FuzzEnvironment.h"

#include "MultipartReader.h"
#include "applib/managers/Service.h"
#include "platform/Value.h"

#include <algorithm>

using namespace kestro;

namespace {

// One part as an uploading client writes it; a file's data gets the extra
// line end the app's uploads carry.
QByteArray writtenPart(const QByteArray &boundary, const MultipartReader::Part &part)
{
    QByteArray out = "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name.toUtf8() + '"';
    if (part.isFile)
        out += "; filename=\"" + part.fileName.toUtf8() + '"';
    out += "\r\n";
    if (!part.contentType.isEmpty())
        out += "Content-Type: " + part.contentType + "\r\n";
    out += "\r\n" + part.data + (part.isFile ? "\r\n\r\n" : "\r\n");
    return out;
}

// The text parts and the first file as the app uploads them: the text fields
// first, then its own "Filename", the file and "Upload" parts.
void checkClientAgrees(const MultipartReader::Result &read)
{
    static const QByteArray fileField = "asset[asset]";
    const QByteArray &boundary = Service::boundary();
    Value fields = Value::record();
    QByteArray file;
    bool haveFile = false;
    // The client writes its names (all ASCII) as Latin-1 between quotes, and
    // never its own part names or its options' `complete`.
    const auto addField = [&fields](const QString &text, const QByteArray &value) {
        const QByteArray name = text.toLatin1();
        const bool ascii = std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.unicode() < 0x80; });
        if (name.isEmpty() || !ascii || name.contains('"') || name.contains('\r')
            || name.contains('\n') || name == fileField || name == "Filename" || name == "Upload" || name == "complete")
            return;
        fields.set(text, QString::fromUtf8(value));
    };
    for (const MultipartReader::Part &part : read.parts) {
        if (part.isFile) {
            if (!haveFile)
                file = part.data;
            haveFile = true;
            // A name the server took as a file's may be a field's name too.
            addField(part.fileName, part.data);
            continue;
        }
        addField(part.name, part.data);
    }
    const QByteArray body = Service::multipartBody(fields, QString::fromLatin1(fileField), file);
    if (body.count(boundary) != fields.keys().size() + 4)
        return; // a text or the file holds the boundary itself
    const MultipartReader::Result again = MultipartReader::read("multipart/form-data; boundary=" + boundary, body);
    KESTRO_FUZZ_CHECK(again.ok);
    for (const QString &key : fields.keys()) {
        const MultipartReader::Part *part = again.part(key);
        KESTRO_FUZZ_CHECK(part && !part->isFile);
        KESTRO_FUZZ_CHECK(QString::fromUtf8(part->data) == fields.get(key).toString());
    }
    const MultipartReader::Part *uploaded = again.part(QString::fromLatin1(fileField));
    KESTRO_FUZZ_CHECK(uploaded && uploaded->isFile && uploaded->data == file);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    kestro::fuzz::FuzzEnvironment::initialize(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QList<QByteArray> input = kestro::fuzz::splitInput(data, size, "\n", 2);
    const QByteArray contentType = input.value(0);
    const QByteArray body = input.value(1);
    const MultipartReader::Result read = MultipartReader::read(contentType, body);
    if (!read.ok) {
        KESTRO_FUZZ_CHECK(!read.error.isEmpty());
        KESTRO_FUZZ_CHECK(read.parts.isEmpty());
        return 0;
    }
    checkClientAgrees(read);
    const QByteArray boundary = MultipartReader::boundaryOf(contentType);
    KESTRO_FUZZ_CHECK(!boundary.isEmpty() && boundary.size() <= 70);
    KESTRO_FUZZ_CHECK(read.parts.size() <= MultipartReader::MAX_PARTS);

    // Every part's bytes are a piece of the body, in order, and no two
    // overlap: each one lies past the last.
    qsizetype from = 0;
    QByteArray written;
    bool rewritable = true;
    for (const MultipartReader::Part &part : read.parts) {
        KESTRO_FUZZ_CHECK(!part.name.isEmpty());
        const qsizetype at = body.indexOf(part.data, from);
        KESTRO_FUZZ_CHECK(at >= from);
        from = at + part.data.size();
        const QByteArray one = writtenPart(boundary, part);
        // A header block near the limit may grow past it once quoted.
        rewritable = rewritable && one.indexOf("\r\n\r\n") <= MultipartReader::MAX_HEADER_BYTES;
        written += one;
    }
    if (!rewritable)
        return 0;
    written += "--" + boundary + "--";
    const MultipartReader::Result again = MultipartReader::read(contentType, written);
    KESTRO_FUZZ_CHECK(again.ok);
    KESTRO_FUZZ_CHECK(again.parts.size() == read.parts.size());
    for (qsizetype i = 0; i < read.parts.size(); ++i) {
        const MultipartReader::Part &a = read.parts[i];
        const MultipartReader::Part &b = again.parts[i];
        KESTRO_FUZZ_CHECK(a.name == b.name);
        KESTRO_FUZZ_CHECK(a.isFile == b.isFile);
        KESTRO_FUZZ_CHECK(a.fileName == b.fileName);
        KESTRO_FUZZ_CHECK(a.contentType == b.contentType);
        KESTRO_FUZZ_CHECK(a.data == b.data);
    }
    return 0;
}

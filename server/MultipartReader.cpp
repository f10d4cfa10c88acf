/*
 * Splits a form body held in memory into its parts, going from one boundary to the next. The
 * boundary comes from the Content-Type header and is checked before the body is looked at. A read
 * gives the whole list of parts or none: a failure sets the error and leaves the list empty. The
 * parts hold their own copies of the data, so a Result does not depend on the body.
 */
#include "MultipartReader.h"

namespace kestro {

namespace {

// A parameter of a header value: name=value or name="value". found tells an
// empty value from a missing parameter.
QByteArray parameter(const QByteArray &header, const QByteArray &name, bool *found = nullptr)
{
    if (found)
        *found = false;
    // Item 0 is the value itself, such as form-data, so parameters start at 1. Their names are
    // lowercased before comparing, so the name asked for must be lower case. The first match wins.
    const QList<QByteArray> items = header.split(';');
    for (qsizetype i = 1; i < items.size(); ++i) {
        const QByteArray item = items[i].trimmed();
        const qsizetype eq = item.indexOf('=');
        if (eq < 0 || item.left(eq).trimmed().toLower() != name)
            continue;
        QByteArray value = item.mid(eq + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        if (found)
            *found = true;
        return value;
    }
    return QByteArray();
}

bool isBoundaryChar(char c)
{
    // RFC 2046's bchars, without the blank (it may not end a boundary anyway).
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           QByteArrayView("'()+_,-./:=?").contains(c);
}

} // namespace

// With duplicate names the first part is returned. The pointer goes into this Result's list and is
// good only while that list lives unchanged.
const MultipartReader::Part *MultipartReader::Result::part(const QString &name) const
{
    for (const Part &p : parts) {
        if (p.name == name)
            return &p;
    }
    return nullptr;
}

// A missing part and an empty one both give an empty text; part() tells them apart.
QString MultipartReader::Result::text(const QString &name) const
{
    const Part *p = part(name);
    return p ? QString::fromUtf8(p->data) : QString();
}

QByteArray MultipartReader::boundaryOf(const QByteArray &contentType)
{
    const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
    if (type != "multipart/form-data")
        return QByteArray();
    const QByteArray boundary = parameter(contentType, "boundary");
    // 70 characters is the longest boundary RFC 2046 allows. Its letter case is kept, as the body
    // must repeat it exactly.
    if (boundary.isEmpty() || boundary.size() > 70)
        return QByteArray();
    for (char c : boundary) {
        if (!isBoundaryChar(c))
            return QByteArray();
    }
    return boundary;
}

MultipartReader::Result MultipartReader::read(const QByteArray &contentType, const QByteArray &body)
{
    Result result;
    const QByteArray boundary = boundaryOf(contentType);
    if (boundary.isEmpty()) {
        result.error = QStringLiteral("no usable boundary");
        return result;
    }
    // For the boundary XY, first is the 4 bytes --XY and delimiter the 6 bytes that add the line
    // end before it. That line end belongs to the delimiter, not to the part's data.
    const QByteArray first = "--" + boundary;
    const QByteArray delimiter = "\r\n--" + boundary;
    if (!body.startsWith(first)) {
        result.error = QStringLiteral("body does not open with the boundary");
        return result;
    }
    // At the top of each round pos is just past a boundary. Near the end of the body mid() gives
    // fewer bytes, so a cut body fails the comparisons below.
    qsizetype pos = first.size();
    while (true) {
        // After a boundary: "--" closes the body, CR LF opens a part.
        if (body.mid(pos, 2) == "--") {
            result.ok = true;
            return result;
        }
        if (body.mid(pos, 2) != "\r\n") {
            result.error = QStringLiteral("boundary not followed by a line end");
            result.parts.clear();
            return result;
        }
        pos += 2;
        // Checked before the part is read: part 1000 is accepted, part 1001 fails the read.
        if (result.parts.size() >= MAX_PARTS) {
            result.error = QStringLiteral("too many parts");
            result.parts.clear();
            return result;
        }
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0 || headerEnd - pos > MAX_HEADER_BYTES) {
            result.error = QStringLiteral("part headers missing or too long");
            result.parts.clear();
            return result;
        }
        Part part;
        bool named = false;
        for (const QByteArray &line : body.mid(pos, headerEnd - pos).split('\n')) {
            const QByteArray l = line.endsWith('\r') ? line.chopped(1) : line;
            const qsizetype colon = l.indexOf(':');
            // A line without a colon, or with nothing before it, is skipped and does not fail the
            // part.
            if (colon <= 0)
                continue;
            const QByteArray key = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                if (value.split(';').value(0).trimmed().toLower() != "form-data")
                    continue;
                const QByteArray name = parameter(value, "name");
                named = !name.isEmpty();
                part.name = QString::fromUtf8(name);
                // A file by its own parameter, not by "filename=" somewhere in
                // the line (a text field's name may hold it).
                bool hasFileName = false;
                const QByteArray fileName = parameter(value, "filename", &hasFileName);
                if (hasFileName) {
                    part.isFile = true;
                    part.fileName = QString::fromUtf8(fileName);
                }
            } else if (key == "content-type") {
                part.contentType = value;
            }
        }
        if (!named) {
            result.error = QStringLiteral("part without a form-data name");
            result.parts.clear();
            return result;
        }
        // Skips the blank line, CR LF CR LF, that ends the headers.
        const qsizetype dataStart = headerEnd + 4;
        const qsizetype dataEnd = body.indexOf(delimiter, dataStart);
        if (dataEnd < 0) {
            result.error = QStringLiteral("part not closed by the boundary");
            result.parts.clear();
            return result;
        }
        part.data = body.mid(dataStart, dataEnd - dataStart);
        // The app ends a file with two line ends, of which the delimiter
        // takes one: the other is not the file's.
        if (part.isFile && part.data.endsWith("\r\n"))
            part.data.chop(2);
        result.parts.append(part);
        // Moves past the boundary that closed this part; the same boundary opens the next part or
        // ends the body.
        pos = dataEnd + delimiter.size();
    }
}

} // namespace kestro

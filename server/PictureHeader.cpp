/*
 * Finds a picture's format and size from fixed places in its first bytes, or for JPEG by walking
 * the segments up to the frame header. The size is returned as stated, even when it is 0, which
 * isValid() then rejects.
 */
#include "PictureHeader.h"

namespace kestro {

namespace {

// The byte readers check no range: the caller makes sure that the bytes from at on exist.
int be16(const QByteArray &b, qsizetype at)
{
    return (uchar(b[at]) << 8) | uchar(b[at + 1]);
}

qint64 be32(const QByteArray &b, qsizetype at)
{
    // The top byte is widened first, so a value above 0x7fffffff stays positive and can be
    // compared with the limit.
    return (qint64(uchar(b[at])) << 24) | (uchar(b[at + 1]) << 16) | (uchar(b[at + 2]) << 8) | uchar(b[at + 3]);
}

int le16(const QByteArray &b, qsizetype at)
{
    return uchar(b[at]) | (uchar(b[at + 1]) << 8);
}

PictureHeader readJpeg(const QByteArray &b)
{
    PictureHeader none;
    // Starts after the two bytes FF D8 that read() has matched.
    qsizetype pos = 2;
    while (pos < b.size()) {
        if (uchar(b[pos]) != 0xff)
            return none;
        while (pos < b.size() && uchar(b[pos]) == 0xff)
            ++pos; // fill bytes
        if (pos >= b.size())
            return none;
        const uchar marker = uchar(b[pos++]);
        if (marker == 0x01 || (marker >= 0xd0 && marker <= 0xd8))
            continue; // markers without a segment
        if (marker == 0xd9 || marker == 0xda || pos + 2 > b.size())
            return none; // an end or a scan before any frame header
        // The length counts its own two bytes, so less than 2 is malformed.
        const int length = be16(b, pos);
        if (length < 2)
            return none;
        // Start of frame: every SOFn but DHT, JPG and DAC, which share the range.
        const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
        if (frame) {
            // Seven bytes reach the end of the width: length 2, precision 1, height 2, width 2.
            if (length < 7 || pos + 7 > b.size())
                return none;
            PictureHeader out;
            out.format = PictureHeader::Format::Jpeg;
            out.height = be16(b, pos + 3);
            out.width = be16(b, pos + 5);
            return out;
        }
        pos += length;
    }
    return none;
}

} // namespace

bool PictureHeader::looksLikePicture(const QByteArray &bytes)
{
    // Looser than read(): only the opening bytes are compared, so a cut picture can pass here and
    // still read as None.
    return bytes.startsWith("\xff\xd8\xff") || bytes.startsWith("\x89PNG\r\n\x1a\n") || bytes.startsWith("GIF8");
}

PictureHeader PictureHeader::read(const QByteArray &b)
{
    PictureHeader out;
    if (b.startsWith("\xff\xd8"))
        return readJpeg(b);
    if (b.startsWith("\x89PNG\r\n\x1a\n")) {
        // The first chunk is IHDR, 13 bytes long.
        if (b.size() < 24 || be32(b, 8) != 13 || b.mid(12, 4) != "IHDR")
            return out;
        const qint64 w = be32(b, 16);
        const qint64 h = be32(b, 20);
        if (w > 0x7fffffff || h > 0x7fffffff)
            return out;
        out.format = Format::Png;
        out.width = int(w);
        out.height = int(h);
        return out;
    }
    if ((b.startsWith("GIF87a") || b.startsWith("GIF89a")) && b.size() >= 10) {
        out.format = Format::Gif;
        // Little-endian, unlike the other two formats: bytes 40 01 give 0x0140, or 320.
        out.width = le16(b, 6);
        out.height = le16(b, 8);
    }
    return out;
}

QString PictureHeader::extension() const
{
    switch (format) {
    case Format::Jpeg: return QStringLiteral("jpg");
    case Format::Png: return QStringLiteral("png");
    case Format::Gif: return QStringLiteral("gif");
    case Format::None: break;
    }
    return QString();
}

} // namespace kestro

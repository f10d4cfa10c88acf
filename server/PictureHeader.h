#pragma once

#include <QByteArray>
#include <QString>

namespace kestro {

// The format and size an uploaded picture states in its header (JPEG, PNG
// or GIF), read from the bytes alone without decoding them, so that a
// picture is judged by what it claims before anything is made from it.
class PictureHeader {
public:
    enum class Format { None, Jpeg, Png, Gif };

    Format format = Format::None;
    int width = 0;
    int height = 0;

    // Format None when the bytes open no picture of these formats or their
    // header is cut or broken.
    static PictureHeader read(const QByteArray &bytes);
    // The first bytes are those of a JPEG, PNG or GIF.
    static bool looksLikePicture(const QByteArray &bytes);

    bool isValid() const { return format != Format::None && width > 0 && height > 0; }
    // The file name extension and content type of the format.
    QString extension() const;
};

} // namespace kestro

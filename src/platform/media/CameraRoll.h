#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

namespace kestro {

// The device's camera roll, to which the app adds a render: a picture (a GIF
// or a poster) or a video. The desktop's stands in with the user's Pictures
// and Videos folders.
class CameraRoll {
public:
    enum class Kind { Picture, Video };

    virtual ~CameraRoll() = default;
    virtual bool canAddPictures() const = 0;
    // Adds the file's bytes. baseName and extension only suggest the file's
    // name: the roll keeps what is safe of them and never replaces a file.
    // Answers where the file went, or the empty text when it could not be added.
    virtual QString add(Kind kind, const QByteArray &bytes, const QString &baseName, const QString &extension) = 0;

    // The desktop's folders unless another was installed.
    static CameraRoll &instance();
    static CameraRoll &install(std::unique_ptr<CameraRoll> roll);
};

} // namespace kestro

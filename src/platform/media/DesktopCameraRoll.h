#pragma once

#include "CameraRoll.h"

namespace kestro {

// The desktop's camera roll: pictures go into the user's Pictures folder and
// videos into their Videos folder (the home folder where the desktop names
// none). A file name is made only of letters, digits, "-" and "_" from the
// suggestion ("kest" when nothing of it is left), and a number is added
// rather than an existing file replaced.
class DesktopCameraRoll : public CameraRoll {
public:
    static constexpr int MAX_BASE_NAME = 64;

    bool canAddPictures() const override { return true; }
    QString add(Kind kind, const QByteArray &bytes, const QString &baseName, const QString &extension) override;

    // The folder a kind of file goes into.
    static QString folderFor(Kind kind);
    // The name part kept of a suggestion: its safe characters, at most MAX_BASE_NAME.
    static QString safeBaseName(const QString &suggestion);
};

} // namespace kestro

/*
 * Records each successful add in order, while public flags let a test refuse pictures or make
 * adding fail.
 */
#pragma once

#include "CameraRoll.h"

#include <QList>

namespace kestro {

// A camera roll for tests: it keeps what was added.
class FakeCameraRoll : public CameraRoll {
public:
    struct Added {
        Kind kind;
        QByteArray bytes;
        QString baseName;
        QString extension;
    };

    bool supported = true;
    bool addFails = false;
    QList<Added> added;

    bool canAddPictures() const override { return supported; }
    QString add(Kind kind, const QByteArray &bytes, const QString &baseName, const QString &extension) override
    {
        if (addFails)
            return QString();
        added.push_back({kind, bytes, baseName, extension});
        // The number is the count after this add, so a first "png" gives "/roll/1.png"; a failed
        // add uses up no number.
        return QStringLiteral("/roll/%1.%2").arg(added.size()).arg(extension);
    }
};

} // namespace kestro

#pragma once

#include "applib/application/models/Model.h"

#include <QByteArray>
#include <QImage>

namespace kestro {

// A picture used in a kest, known to the server by an id the app makes. The
// picture itself (`data`) never goes into the map.
class Asset : public Model {
public:
    Asset() = default;
    QString className() const override { return QStringLiteral("kestro::Asset"); }

    QString uid() const { return textProperty(QStringLiteral("uid")); }
    void setUid(const QString &uid) { _properties.set(QStringLiteral("uid"), uid); }
    // The uid as a cache file name: the uid comes from the server, so it goes
    // through the cache's safe-name rule before it names a file.
    QString cacheName() const;
    // `media_type` when set and not empty, else `asset_type_name`.
    QString type() const;
    void setType(const QString &type) { _properties.set(QStringLiteral("media_type"), type); }
    QString url() const { return textProperty(QStringLiteral("asset_url")); }
    QString touchedAt() const { return textProperty(QStringLiteral("touched_at")); }

    QImage data;

    // A new unique id, the type and the picture.
    void create(const QString &type, const QImage &picture);
    // "jpg": JPEG at the configured RenderQuality; "png": fast PNG; other
    // formats JPEG at that quality too.
    QByteArray generateByteArray(const QString &format) const;

protected:
    std::shared_ptr<Model> createInstance() const override { return std::make_shared<Asset>(); }
};

} // namespace kestro

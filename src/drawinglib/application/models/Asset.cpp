/*
 * Keeps an asset's id, type and pixels together and turns those pixels into encoded bytes in
 * memory. create fills all three, and generateByteArray later reads the pixels without changing
 * them.
 */
#include "Asset.h"

#include "applib/managers/Cache.h"
#include "applib/managers/Configuration.h"
#include "applib/utilities/Helper.h"

#include <QBuffer>
#include <QImageWriter>

namespace kestro {

QString Asset::cacheName() const
{
    return Cache::encodeName(uid());
}

QString Asset::type() const
{
    const QString media = textProperty(QStringLiteral("media_type"));
    return media.isEmpty() ? textProperty(QStringLiteral("asset_type_name")) : media;
}

void Asset::create(const QString &type, const QImage &picture)
{
    setUid(Helper::newGUID());
    setType(type);
    data = picture;
}

QByteArray Asset::generateByteArray(const QString &format) const
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // Only the exact text "png" picks PNG, so "PNG" is written as JPEG.
    QImageWriter writer(&buffer, format == QLatin1String("png") ? QByteArrayLiteral("png") : QByteArrayLiteral("jpg"));
    if (format == QLatin1String("png")) {
        writer.setCompression(1);
    } else {
        const Value configured = Configuration::Instance().getProperty(QStringLiteral("RenderQuality"));
        // 80 applies when no quality is configured; the cast drops a fraction, so 72.9 becomes 72.
        writer.setQuality(configured.isNullish() ? 80 : int(configured.toNumber()));
    }
    writer.write(data);
    return bytes;
}

} // namespace kestro

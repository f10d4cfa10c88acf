#pragma once

#include "Manager.h"
#include "platform/Value.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>

#include <utility>
#include <vector>

namespace kestro {

// The pictures of the app by name. Keys are case-insensitive: they are kept
// lower-cased. A source is what a picture control accepts: the resource path of
// a built-in picture (":/images/icons/MenuIcon.svg"), the path of a packaged
// image file ("images/FooIcon.png"), or a picture itself.
class Assets : public Manager {
public:
    Assets();
    static Assets &Instance() { return CreateInstance<Assets>(); }

    void setAsset(const QString &key, const Value &source);
    // The source under the key, or undefined when none is registered.
    Value getAsset(const QString &key) const;
    bool hasAsset(const QString &key) const;
    int size() const { return int(_assets.size()); }

    // The picture under the key drawn at the given size (its own size when the
    // size is empty); a null image when the key is unknown or unreadable.
    QImage image(const QString &key, const QSize &size = {}) const;
    // Draws any source: vector pictures are rendered at the size, so icons stay
    // sharp at every control size; bitmaps are scaled smoothly.
    static QImage render(const Value &source, const QSize &size = {});

    // The 124 keys of the built-in pictures, each with its resource path. Keys
    // that share a picture share the path.
    static std::vector<std::pair<QString, QString>> builtInPictures();
    // Registers every built-in picture.
    void addBuiltInPictures();

private:
    QHash<QString, Value> _assets;
};

} // namespace kestro

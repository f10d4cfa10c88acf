/*
 * Keeps picture sources under lower-cased names and turns them into images on demand.
 * addBuiltInPictures fills the table with resource paths, and setAsset can add or replace entries.
 * Nothing is loaded at registration: image() looks up the source and render() reads or draws it
 * anew on each call, so a wrong path shows up only then, as a null image.
 */
#include "Assets.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace kestro {

namespace {

QString iconPath(const QString &file)
{
    return QStringLiteral(":/images/icons/") + file + QStringLiteral(".svg");
}

// A packaged relative path is looked up among the resources first, then on disk.
QString resolvePath(const QString &path)
{
    if (path.startsWith(QLatin1Char(':')))
        return path;
    // "images/FooIcon.png" is tried as ":/images/FooIcon.png" first; if no such resource exists,
    // the path goes on unchanged to the disk.
    const QString resource = QStringLiteral(":/") + path;
    if (QFile::exists(resource))
        return resource;
    return path;
}

} // namespace

Assets::Assets() = default;

void Assets::setAsset(const QString &key, const Value &source)
{
    // A later source replaces an earlier one whose key differs only in case.
    _assets.insert(key.toLower(), source);
}

Value Assets::getAsset(const QString &key) const
{
    return _assets.value(key.toLower(), Value());
}

bool Assets::hasAsset(const QString &key) const
{
    return _assets.contains(key.toLower());
}

QImage Assets::image(const QString &key, const QSize &size) const
{
    const Value source = getAsset(key);
    if (source.isNullish())
        return {};
    return render(source, size);
}

QImage Assets::render(const Value &source, const QSize &size)
{
    if (source.isImage()) {
        const QImage picture = source.toImage();
        // With no size asked for, the picture keeps its own; a null picture is returned before any
        // scaling.
        if (size.isEmpty() || picture.isNull())
            return picture;
        // The aspect ratio is not kept: the picture is stretched to exactly the size asked for.
        return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (!source.isString())
        return {};
    const QString path = resolvePath(source.toString());
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer svg(path);
        if (!svg.isValid())
            return {};
        // A file that names no usable size of its own can still be drawn when the caller gives
        // one.
        const QSize target = size.isEmpty() ? svg.defaultSize() : size;
        if (target.isEmpty())
            return {};
        QImage picture(target, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds undefined pixels, so it is cleared before drawing.
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        svg.render(&painter, QRectF(QPointF(0, 0), QSizeF(target)));
        // The painter must let go of the image before the image is returned.
        painter.end();
        return picture;
    }
    QImage picture(path);
    if (picture.isNull() || size.isEmpty())
        return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The groups below add 88, 7, 12, 8 and 9 entries, 124 in all. A change to a list changes that
// total.
std::vector<std::pair<QString, QString>> Assets::builtInPictures()
{
    std::vector<std::pair<QString, QString>> table;
    auto own = [&table](const QString &key) { table.emplace_back(key, iconPath(key)); };
    auto shared = [&table](const QString &key, const QString &file) { table.emplace_back(key, iconPath(file)); };

    static const char *const pairs[] = {
        "Menu", "Selector", "Sketch", "SketchFill", "Line", "Arrow", "Rectangle", "Circle", "Media", "Shapes",
        "Camera", "Library", "Group", "Ok", "Cancel", "Settings", "Undo", "Redo", "Play", "Next", "Previous",
        "Link", "Gif", "Copy", "Clear", "Return", "Edit", "Ungroup", "ColorPicker", "Thickness", "Text",
        "stretch", "Polygon", "Lasso", "Add", "Share", "Blank", "Back", "Close", "Tack1", "Tack2", "Tack3",
        "Tack4", "Download"};
    // Each name gives two keys: "Menu" becomes "MenuIcon" and "MenuSelectedIcon", each with a file
    // of the same name.
    for (const char *name : pairs) {
        own(QLatin1String(name) + QLatin1String("Icon"));
        own(QLatin1String(name) + QLatin1String("SelectedIcon"));
    }
    for (const char *key : {"CancelDisabledIcon", "PlayDisabledIcon", "NextDisabledIcon", "PreviousDisabledIcon",
                            "LinkDisabledIcon", "AddDisabledIcon", "AddLightIcon"})
        own(QLatin1String(key));

    static const char *const sharing[][2] = {{"Poster", "Library"}, {"Exit", "Return"}, {"Paste", "Copy"},
                                             {"Size", "Thickness"}, {"Save", "Ok"},      {"New", "Add"}};
    // The first name is the key and the second the file: "PosterIcon" points to LibraryIcon.svg,
    // "PosterSelectedIcon" to LibrarySelectedIcon.svg.
    for (const auto &pair : sharing) {
        shared(QLatin1String(pair[0]) + QLatin1String("Icon"), QLatin1String(pair[1]) + QLatin1String("Icon"));
        shared(QLatin1String(pair[0]) + QLatin1String("SelectedIcon"),
               QLatin1String(pair[1]) + QLatin1String("SelectedIcon"));
    }
    for (const char *layer : {"LayerBack", "LayerFront", "LayerBackward", "LayerForward"})
        shared(QLatin1String(layer) + QLatin1String("Icon"), QStringLiteral("LayerIcon"));
    for (const char *layer : {"LayerBack", "LayerFront", "LayerBackward", "LayerForward"})
        shared(QLatin1String(layer) + QLatin1String("SelectedIcon"), QStringLiteral("LayerSelectedIcon"));

    for (const char *key : {"HeaderLogo", "CorkBoard", "HalvaneIcon", "SmsIcon", "FacebookIcon", "InstagramIcon",
                            "TwitterIcon", "EmailIcon", "CopyLinkIcon"})
        own(QLatin1String(key));
    return table;
}

void Assets::addBuiltInPictures()
{
    for (const auto &[key, path] : builtInPictures())
        setAsset(key, Value(path));
}

} // namespace kestro

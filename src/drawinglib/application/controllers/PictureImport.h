#pragma once

#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kestro {

class Asset;
class Component;
class FormEvent;
class IEditorView;
class Image;
class ImageGroup;

// The way of a picture into a kest up to the user's cut-out: the camera or
// the photo library (a file dialog where there is none), each behind its
// permission; the picture decoded and turned upright by its EXIF orientation;
// the crop form. What the cut-out then becomes is the editor's: the import
// hands it over with the crop form's answer, and makes the picture components
// the editor records.
class PictureImport : public std::enable_shared_from_this<PictureImport> {
public:
    // What the import needs of the editor it runs for.
    struct Hooks {
        // The canvas view (loading form, tips, the crop form as its modal);
        // none while the editor has no view.
        std::function<std::shared_ptr<IEditorView>()> view;
        // The crop form for a picture: the page background's (a fixed frame
        // of the story's proportions) when aspect is set, else the free one.
        std::function<std::shared_ptr<EventDispatcher>(const QImage &picture, const QString &title,
                                                       const QString &maskType, bool aspect)>
            cropForm;
        // Whether the target is the shown page's background holder (Base).
        std::function<bool(const std::shared_ptr<Component> &target)> isBackground;
        // The crop form's "FormSelect": the cut-out and the answer's value
        // (its mask type and outline points).
        std::function<void(const QImage &cutOut, const Value &answer)> chosen;
        // The crop form's "FormClosed".
        std::function<void()> closed;
    };

    // A new picture component: the image group and the image it will hold.
    struct Picture {
        std::shared_ptr<ImageGroup> group;
        std::shared_ptr<Image> image;
    };

    explicit PictureImport(Hooks hooks) : _hooks(std::move(hooks)) {}
    ~PictureImport();

    // Where the next picture goes: none for a new picture component, the
    // page's Base group for the background, else the component whose
    // property receives the picture's asset id. The description follows
    // "Crop " in the crop form's title.
    void setTarget(std::shared_ptr<Component> component, QString description, QString propertyName,
                   QString maskType);
    const std::shared_ptr<Component> &component() const { return _component; }
    const QString &propertyName() const { return _propertyName; }

    // "Camera" or "Library"; any other kind does nothing. A refused
    // permission ends the import without a word.
    void open(const QString &kind);
    void loadImage(const QString &path);
    void onMediaSelectComplete(const QByteArray &bytes);
    void showCropForm(const QImage &bitmapData);
    const std::shared_ptr<EventDispatcher> &cropForm() const { return _cropForm; }
    // Stops listening to the crop form.
    void dispose();

    // A picture component of 70 % of the group's width (or height, by the
    // picture's longer side) centred in it, cut out as the mask says.
    static Picture makePicture(const Asset &asset, const QString &maskType, const Value &points, double groupWidth,
                               double groupHeight);
    // The page background ("Template") stretched over the page.
    static std::shared_ptr<ImageGroup> makeBackground(const Asset &asset, double width, double height);

private:
    void continueWith(const QString &kind);
    // Decoded bytes or file: straightened, then the crop form; an unreadable
    // picture hides the loading form again and tells the user.
    void onPictureDecoded(const QImage &image, int orientation, const QString &error);
    void stopListening();

    Hooks _hooks;
    std::shared_ptr<Component> _component;
    QString _propertyName;
    QString _description;
    QString _maskType;
    std::shared_ptr<EventDispatcher> _cropForm;
    std::vector<EventDispatcher::Token> _cropTokens;
};

} // namespace kestro

#pragma once

#include "applib/utilities/Helper.h"
#include "platform/Lifetime.h"
#include "platform/Value.h"

#include <QImage>
#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class EditorController;
class ProgressForm;
class Story;

// The save of the kest in an editor, and its publishing: the kest is created
// on the server when it is new, its stored form and picture ids are sent with
// its new pictures, every frame is drawn to a picture, the first frame's
// picture is uploaded and waited for, the others are handed to the frame
// uploader to go on in the background, and "EditorPublish" is sent.
//
// Nothing of the user's work is dropped on a failure. When the kest cannot be
// created or its stored form is refused, the save stops there; when a picture
// (an imported one, or the first frame's) does not reach the server, the
// later uploads still go. Either way the editor stays open with an alert and
// takes input again, and the next save sends what is missing.
class KestSave : public std::enable_shared_from_this<KestSave> {
public:
    static inline const QString SAVING_LABEL = QStringLiteral("Saving...");
    static inline const QString ALERT_TITLE = QStringLiteral("Not Saved");
    static inline const QString KEST_NOT_SAVED = QStringLiteral("Your kest could not be saved. Please try again.");
    static inline const QString PICTURES_NOT_SAVED =
        QStringLiteral("Some pictures could not be saved. Please try again.");
    static constexpr int BAR_RESET_MS = 100;

    // The editor is held weakly: the save ends with it. `editing` expires
    // when the editor is disposed, after which no answer reaches it.
    KestSave(std::weak_ptr<EditorController> editor, Lifetime::Watch editing);
    ~KestSave();

    // Starts a save; nothing while one runs.
    void save();
    bool isSaving() const { return _saving; }

    // The progress form while the save runs: modal, on the editor's view.
    void showProgress(const QString &label);
    void updateProgress(int n);
    int progress() const { return _progress; }
    int progressMaximum() const { return _maximum; }
    const std::shared_ptr<ProgressForm> &progressForm() const { return _progressForm; }

private:
    std::shared_ptr<EditorController> editor() const;
    // A callback that runs only while both the save and its editor last.
    Value whileEditing(std::function<void(KestSave &, const Value &result)> then);
    void closeOpenGroups(EditorController &editor);
    // Lists the pictures of the kest that its record does not list yet (an
    // imported picture is registered with Media only), so that they are
    // loaded with the kest when it is opened again.
    static void listPictures(Story &story);
    void createStory(const std::shared_ptr<Story> &story);
    void updateStory(const std::shared_ptr<Story> &story);
    void drawFrame(size_t index);
    void uploadFrames();
    void publish(const QString &storyID);
    // Stops the save and gives the editor back, with the alert.
    void abandon(const QString &reason, const QString &message);

    std::weak_ptr<EditorController> _editor;
    Lifetime::Watch _editing;
    bool _saving = false;
    std::shared_ptr<ProgressForm> _progressForm;
    int _progress = 0;
    int _maximum = 0;
    Helper::TimerId _barReset = 0;
    std::vector<QImage> _bitmaps;
    // Pictures of the kest that Media could not upload in this save.
    int _picturesFailed = 0;
    Lifetime _lifetime;
};

} // namespace kestro

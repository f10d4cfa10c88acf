/*
 * Runs a save as a chain of asynchronous steps: create the story if it has no id, send its record,
 * draw the frames one by one into _bitmaps, upload the first and wait for it, hand over the rest,
 * then publish. Each step starts the next, and the chain goes on only while both this object and
 * its editor exist; otherwise it ends silently. _saving blocks a second run until publish or
 * abandon clears it. Failures go through abandon, which gives the editor back to the user.
 */
#include "KestSave.h"

#include "applib/application/views/View.h"
#include "applib/application/views/forms/ProgressForm.h"
#include "applib/managers/Alert.h"
#include "applib/managers/Cache.h"
#include "applib/managers/Logger.h"
#include "applib/managers/Service.h"
#include "drawinglib/application/controllers/EditorController.h"
#include "drawinglib/application/models/Frame.h"
#include "drawinglib/application/models/Story.h"
#include "drawinglib/application/views/IEditorView.h"
#include "drawinglib/components/Group.h"
#include "drawinglib/events/EditorEvent.h"
#include "drawinglib/managers/Media.h"
#include "drawinglib/players/ComponentPlayer.h"
#include "drawinglib/tools/Tool.h"
#include "managers/FrameUploader.h"
#include "managers/KestroService.h"

#include <QStringList>

#include <algorithm>

namespace kestro {

namespace {

const QString STATUS = QStringLiteral("status");

// The failure result, or an answer that says the server kept nothing.
bool refused(const Value &result)
{
    // A record without a boolean status counts as accepted; a non-record, or a status that is
    // present and false, is a refusal.
    return !result.isRecord() || (result.get(STATUS).isBool() && !result.get(STATUS).toBool());
}

void call(const QString &operation, ValueList args)
{
    Service::Instance().call(KestroService::Instance().operation(operation), std::move(args));
}

} // namespace

KestSave::KestSave(std::weak_ptr<EditorController> editor, Lifetime::Watch editing)
    : _editor(std::move(editor)), _editing(std::move(editing))
{
}

KestSave::~KestSave()
{
    Helper::cancel(_barReset);
}

std::shared_ptr<EditorController> KestSave::editor() const
{
    // A disposed editor may still be owned by someone, so the watch is tested before the pointer
    // is locked. Callers see null in either case.
    return _editing.expired() ? nullptr : _editor.lock();
}

Value KestSave::whileEditing(std::function<void(KestSave &, const Value &)> then)
{
    const std::weak_ptr<KestSave> weak = weak_from_this();
    // Shared by copies of the callback, so a second answer to one call is dropped. Running a step
    // twice would fork the chain and, for example, draw the frames into _bitmaps twice.
    auto answered = std::make_shared<bool>(false);
    return Value::callback([weak, answered, then = std::move(then)](const ValueList &a) {
        const std::shared_ptr<KestSave> save = weak.lock();
        if (*answered || !save || !save->editor())
            return;
        *answered = true;
        then(*save, a.empty() ? Value() : a.front());
    });
}

void KestSave::save()
{
    const std::shared_ptr<EditorController> editing = editor();
    if (!editing || _saving)
        return;
    _saving = true;
    _progress = 0;
    _picturesFailed = 0;
    // Pictures are matched to frames by position later, so any left by a run that ended early must
    // go first.
    _bitmaps.clear();

    if (const std::shared_ptr<Tool> tool = editing->currentTool())
        tool->deactivate();
    const std::shared_ptr<IEditorView> view = editing->editorView();
    if (view) {
        view->renderAsComponents();
        view->setIsRendering(true);
    }
    closeOpenGroups(*editing);
    if (view)
        view->removeOverlays();
    showProgress(SAVING_LABEL);

    const std::shared_ptr<Story> story = editing->story();
    if (story->id().isEmpty())
        createStory(story);
    else
        updateStory(story);
}

void KestSave::closeOpenGroups(EditorController &editing)
{
    // Bounded by the depth of the tree: a step that does not move up ends it.
    for (std::shared_ptr<Group> group = editing.currentGroup(); group && group != editing.canvasGroup();) {
        editing.editParentGroup();
        const std::shared_ptr<Group> parent = editing.currentGroup();
        if (parent == group)
            break;
        group = parent;
    }
}

void KestSave::showProgress(const QString &label)
{
    const std::shared_ptr<EditorController> editing = editor();
    if (!editing)
        return;
    _maximum = editing->story()->numFrames() + Media::Instance().newMediaCount();
    _progressForm = std::make_shared<ProgressForm>(editing.get(), label, _maximum);
    if (const auto shown = std::dynamic_pointer_cast<View>(editing->editorView()))
        shown->addForm(_progressForm, false);
    // A step that shows first must not be wiped out by this.
    Helper::cancel(_barReset);
    const std::weak_ptr<KestSave> weak = weak_from_this();
    _barReset = Helper::sleep(
        BAR_RESET_MS,
        [weak] {
            if (const auto save = weak.lock()) {
                save->_barReset = 0;
                if (save->_progressForm)
                    save->_progressForm->setProgress(0);
            }
        },
        _lifetime.watch());
}

void KestSave::updateProgress(int n)
{
    Helper::cancel(_barReset);
    _barReset = 0;
    // The count can pass the maximum: when the maximum is 3 for three frames and no new pictures,
    // drawFrame still runs a fourth time to finish. _progress keeps the 4 and the form is given 3.
    _progress = n;
    if (_progressForm)
        _progressForm->setProgress(std::min(n, _maximum));
}

void KestSave::createStory(const std::shared_ptr<Story> &story)
{
    call(QStringLiteral("createStory"),
         {Value(story), whileEditing([story](KestSave &save, const Value &result) {
              // Accepted means a reply that is not a refusal and carries a story with an id;
              // anything else stops the save here.
              const auto created = refused(result) ? nullptr : result.get(QStringLiteral("story")).objectAs<Story>();
              if (!created || created->id().isEmpty()) {
                  save.abandon(QStringLiteral("the kest could not be created"), KEST_NOT_SAVED);
                  return;
              }
              // The id goes onto the editor's own story. If a later step fails, the next save
              // finds it and goes straight to updateStory, so the kest is not created twice.
              story->setId(created->getProperty(QStringLiteral("id")));
              save.updateStory(story);
          })});
}

void KestSave::listPictures(Story &story)
{
    const QString uidName = QStringLiteral("uid");
    Value assets = story.getProperty(QStringLiteral("assets"));
    if (!assets.isList())
        assets = Value::list();
    QStringList listed;
    for (int i = 0, n = assets.size(); i < n; ++i)
        listed << assets.at(i).get(uidName).toString();
    bool added = false;
    for (const std::shared_ptr<Asset> &asset : Media::Instance().getMedia()) {
        if (!asset || asset->uid().isEmpty() || listed.contains(asset->uid()))
            continue;
        // Added to the lookup too, so a uid that Media holds twice is recorded once.
        listed << asset->uid();
        assets.push(Value::record({{uidName, asset->uid()}}));
        added = true;
    }
    // Written back only after an addition, so a story without new pictures, even one with no asset
    // list at all, keeps its property as it was.
    if (added)
        story.setProperty(QStringLiteral("assets"), assets);
}

void KestSave::updateStory(const std::shared_ptr<Story> &story)
{
    // Has to come before the call, so that the story being sent already names its new pictures.
    listPictures(*story);
    call(QStringLiteral("updateStory"), {Value(story), whileEditing([](KestSave &save, const Value &result) {
                                             if (refused(result)) {
                                                 save.abandon(QStringLiteral("the kest's frames were refused"),
                                                              KEST_NOT_SAVED);
                                                 return;
                                             }
                                             // Failed pictures do not stop the chain here. The
                                             // count is kept and decides, after the first frame's
                                             // upload, whether the save publishes or is abandoned.
                                             const Value failed = result.get(QStringLiteral("failedAssets"));
                                             save._picturesFailed = failed.isList() ? failed.size() : 0;
                                             Logger::Instance().info(QStringLiteral("Story Saved."));
                                             save.drawFrame(0);
                                         })});
}

// The callback for one picture asks for the next frame, so frames are drawn one at a time and
// _bitmaps fills in frame order. Three frames give calls with 0, 1, 2 and then 3, and the last
// turns to the uploads.
void KestSave::drawFrame(size_t index)
{
    const std::shared_ptr<EditorController> editing = editor();
    if (!editing)
        return;
    const size_t count = editing->story()->frames().size();
    updateProgress(_progress + 1);
    if (index >= count) {
        uploadFrames();
        return;
    }
    const auto player = std::dynamic_pointer_cast<ComponentPlayer>(editing->player());
    if (!player) {
        abandon(QStringLiteral("no player draws the frames"), KEST_NOT_SAVED);
        return;
    }
    const std::weak_ptr<KestSave> weak = weak_from_this();
    player->renderFrameAsImage(int(index), 1, [weak, index](const QImage &picture) {
        const std::shared_ptr<KestSave> save = weak.lock();
        if (!save || !save->editor())
            return;
        save->_bitmaps.push_back(picture);
        save->drawFrame(index + 1);
    });
}

void KestSave::uploadFrames()
{
    const std::shared_ptr<EditorController> editing = editor();
    if (!editing)
        return;
    const std::shared_ptr<Story> story = editing->story();
    const QString storyID = story->id();
    const auto &frames = story->frames();
    // Jobs pair pictures with frames by index, so a differing count would put pictures on the
    // wrong frames. An empty story stops here too, which keeps index 0 valid below.
    if (frames.empty() || _bitmaps.size() != frames.size()) {
        abandon(QStringLiteral("the frames could not be drawn"), KEST_NOT_SAVED);
        return;
    }
    std::vector<FrameUploader::Job> first{{_bitmaps[0], frames[0], storyID}};
    std::vector<FrameUploader::Job> rest;
    for (size_t i = 1; i < frames.size(); ++i)
        rest.push_back({_bitmaps[i], frames[i], storyID});
    _bitmaps.clear();

    const std::weak_ptr<KestSave> weak = weak_from_this();
    const int picturesFailed = _picturesFailed;
    FrameUploader::Instance().upload(std::move(first), [weak, storyID, picturesFailed, rest](int failed) {
        // The later frames go whatever becomes of the editor: the kest's
        // stored form is on the server already. They are handed over here,
        // before anything else, so the uploader never reads WAITING between
        // the first frame and the rest.
        if (!rest.empty())
            FrameUploader::Instance().upload(
                rest, [](int) { Logger::Instance().info(QStringLiteral("Upload frames complete.")); });
        // Runs before the editor is checked, so the cached item is dropped even when the editor
        // has closed or the upload failed.
        Cache::Instance().removeFileItem(QStringLiteral("StoryImages"), storyID);
        const std::shared_ptr<KestSave> save = weak.lock();
        if (!save || !save->editor())
            return;
        // Either kind of failure keeps the editor open with the same alert. When both happen, only
        // the first frame's is logged.
        if (failed > 0 || picturesFailed > 0)
            save->abandon(failed > 0 ? QStringLiteral("the first frame's picture was not saved")
                                     : QStringLiteral("%1 pictures were not saved").arg(picturesFailed),
                          PICTURES_NOT_SAVED);
        else
            save->publish(storyID);
    });
}

void KestSave::publish(const QString &storyID)
{
    const std::shared_ptr<EditorController> editing = editor();
    if (!editing)
        return;
    // Settled before the event goes out, because nothing after the dispatch can count on the
    // editor.
    _saving = false;
    EditorEvent published(EditorEvent::PUBLISH, nullptr, QString(), Value(storyID));
    published.data = Value(storyID);
    // The editor is usually disposed by this event's listener.
    editing->dispatchEvent(published);
}

void KestSave::abandon(const QString &reason, const QString &message)
{
    Logger::Instance().warn(QStringLiteral("Save stopped: ") + reason);
    Helper::cancel(_barReset);
    _barReset = 0;
    _saving = false;
    _bitmaps.clear();
    // Moving the pointer out empties the member first, so a call that comes back here while the
    // form closes finds no form, and the local pointer keeps the form alive until close returns.
    if (const std::shared_ptr<ProgressForm> form = std::move(_progressForm))
        form->close();
    // Takes back the rendering flag and the tool switch-off from save; groups that save closed
    // stay closed. Without an editor this is skipped, but the alert below is still shown.
    if (const std::shared_ptr<EditorController> editing = editor()) {
        if (const std::shared_ptr<IEditorView> view = editing->editorView())
            view->setIsRendering(false);
        if (const std::shared_ptr<Tool> tool = editing->currentTool())
            tool->activate();
    }
    Alert::Instance().show(ALERT_TITLE, message);
}

} // namespace kestro

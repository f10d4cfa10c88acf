#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace kestro {

class ActionButton;
class AppButton;
class Bitmap;
class Controller;
class GifPlayer;
class LoadingForm;
class MainController;
class Render;
class RenderModal;
class RowContext;
class SocialBar;
class Story;
class TextField;
class UIComponent;

// The viewer of one render of a kest, the one row of its modal. It fetches
// the kest and the render, asks again every 500 ms until the render is done
// (one request at a time, the next 500 ms after each answer), then shows the
// animated GIF, played frame by frame on the clock through our own player, or
// the poster picture, with the share bar and the Settings and Download
// buttons under it. From here the user saves the render, shares it, asks for
// another render of the kest, duplicates or deletes the kest (delete is
// offered only on the user's own kests) or opens it in the editor; a double
// tap opens the render's web page (http and https pages only).
//
// Everything that answers late (the kest, the render, the GIF stream, the
// poster, the timers) is dropped once the viewer is disposed; the requests it
// hands to the board (a new render, a delete) live on the main controller,
// since they outlast the closing modal.
class RenderView : public UIComponent, public IViewable, public IDisposable {
public:
    static constexpr double BORDER_SIZE = 8;
    static constexpr int GIF_REQUEST_TIMEOUT = 15000;
    static constexpr int POLL_MS = 500;
    static constexpr int DELETE_DELAY_MS = 100;
    static constexpr int TIP_MS = 1000;
    static constexpr int POSTER_SETTLE_MS = 10;
    static constexpr double RENDER_TOP = 35;
    static constexpr double DESIGN_HEIGHT = 1314;
    static constexpr quint32 BUTTON_COLOR = 0x515560;
    static inline const QString GIF_CACHE = QStringLiteral("Renders");
    static inline const QString POSTER_CACHE = QStringLiteral("RenderImages");
    static inline const QString VIDEO_CACHE = QStringLiteral("Videos");
    static inline const QString INSTAGRAM_LIBRARY = QStringLiteral("instagram://library?AssetPath=");
    static inline const QString NO_RENDER = QStringLiteral("No render yet");

    explicit RenderView(const Value &row);
    ~RenderView() override;

    void buildView() override;
    void dispose() override;

    void displayRender();
    void showLabel(const QString &text);
    void hideLabel();
    void showLoading();
    void hideLoading();
    void showEdit();
    void showSocialBar();
    void buildSettingsButton();
    void buildDownloadButton();
    void showSettings();
    void showGIFSelect();
    void showComicSelect();
    void showDeleteSelect();
    void showDuplicate();
    // Saves the render to the camera roll, then runs the follow-up.
    void download(std::function<void()> followUp = {});
    void getStory(const QString &id, std::function<void(std::shared_ptr<Story>)> callback);
    void getRender(const QString &storyID, const QString &renderID, std::function<void(std::shared_ptr<Render>)> callback);

    // Whether a double tap may open the address: a web page only.
    static bool isOpenableAddress(const QUrl &url);
    // The file name offered for a render's download: "kest-" and its uid
    // when the uid is a plain file name, else "kest".
    static QString downloadName(const QString &uid);

    const std::shared_ptr<Story> &story() const { return _story; }
    const std::shared_ptr<Render> &render() const { return _render; }
    const QString &storyID() const { return _storyID; }
    const QString &renderUid() const { return _renderUid; }
    TextField *statusLabel() const { return _statusLabel.get(); }
    LoadingForm *loadingOverlay() const { return _loading.get(); }
    GifPlayer *gifPlayer() const { return _gif.get(); }
    Bitmap *poster() const { return _poster.get(); }
    SocialBar *socialBar() const { return _socialBar.get(); }
    ActionButton *settingsButton() const { return _settingsButton.get(); }
    ActionButton *downloadButton() const { return _downloadButton.get(); }
    AppButton *editButton() const { return _editButton.get(); }
    bool isPolling() const { return _polling; }
    bool isDisposed() const { return _disposed; }
    bool isGifLoading() const { return _gifLoading; }
    bool isGifLoaded() const { return _gifLoaded; }
    // Whether the render is on screen with its controls.
    bool isShown() const { return _shown; }
    // Whether the signed-in user made the kest (and so may delete it).
    bool isOwnStory() const;
    // The kest's id: the render's, else the one the viewer was opened for.
    QString kestID() const;
    int renderRequests() const { return _renderRequests; }

private:
    RenderModal *form() const;
    MainController *main() const;
    void onStory(const std::shared_ptr<Story> &story);
    void pollRender();
    void onRender(const std::shared_ptr<Render> &render);
    void showGIF();
    void onGIF(const Value &result);
    void showPoster();
    void onPoster(const Value &result);
    void closeStream();
    void showControls();
    void resize(double height);
    void onDoubleTap();
    void onEditSelect();
    void reRender(const QString &type, const Value &value);
    void save(std::function<void()> followUp);
    void saveVideo(std::function<void()> followUp);
    void tip(const QString &text);
    void listenTo(const std::shared_ptr<DisplayObject> &target, const QString &type, std::function<void()> handler);

    Value _row;
    std::shared_ptr<RowContext> _context;
    QString _storyID;
    QString _renderUid;
    QString _loadingLabel;
    std::shared_ptr<Story> _story;
    std::shared_ptr<Render> _render;
    quint32 _highlightColor;

    std::shared_ptr<TextField> _statusLabel;
    std::shared_ptr<LoadingForm> _loading;
    std::shared_ptr<AppButton> _editButton;
    std::shared_ptr<UIComponent> _gifBackground;
    std::shared_ptr<GifPlayer> _gif;
    QByteArray _gifBytes;
    std::shared_ptr<Bitmap> _poster;
    QByteArray _posterBytes;
    std::shared_ptr<ValueObject> _stream;
    std::shared_ptr<SocialBar> _socialBar;
    std::shared_ptr<ActionButton> _settingsButton;
    std::shared_ptr<ActionButton> _downloadButton;
    std::shared_ptr<UIComponent> _seam;

    bool _polling = true;
    bool _disposed = false;
    bool _built = false;
    bool _requestOut = false;
    bool _gifLoading = false;
    bool _gifLoaded = false;
    bool _shown = false;
    int _renderRequests = 0;
    Clock::TimerId _pollTimer = 0;
    Clock::TimerId _posterTimer = 0;
    std::vector<std::pair<std::weak_ptr<DisplayObject>, EventDispatcher::Token>> _handlers;
};

} // namespace kestro

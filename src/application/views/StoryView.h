#pragma once

#include "applib/application/views/UIComponent.h"
#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/Clock.h"
#include "platform/EventDispatcher.h"
#include "platform/Value.h"

#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace kestro {

class AppButton;
class Bitmap;
class Controller;
class Render;
class RowContext;
class Story;

// One kest pinned to the cork board: its picture in a white frame, tilted and
// shifted a little at random, a tack at the top and a label under the picture
// naming the day it was last changed. A tap asks the board, through the main
// controller, to show the kest's render ("FormSelect" named "Show").
//
// The view fills its grid cell (the row's cellWidth x cellHeight); the tile
// itself (tile()) is the row's width and height plus 5 %, placed at the cell's
// margins (cellLeft, cellTop) with its random offset and tilt. Until its
// picture has arrived the frame and label are hidden and the tile takes no
// taps. While the server has no picture yet ("missing") the tile asks for the
// kest again every second, until the picture exists, the kest is gone or the
// tile is disposed.
class StoryView : public UIComponent, public IViewable, public IDisposable {
public:
    static constexpr int GIF_INTERVAL = 500;
    static constexpr int GIF_REQUEST_TIMEOUT = 15000;
    static constexpr int REFETCH_MS = 1000;
    static constexpr int PRESS_MS = 1000;
    static constexpr int LATE_PICTURE_MS = 100;
    static constexpr double LABEL_HEIGHT = 60;
    // How far the frame's and label's strokes reach past the picture.
    static constexpr double BORDER_OUTSET = 10.5;
    static constexpr double DATE_SIZE = 35;
    static constexpr int DROP_MS = 800;
    static constexpr int DROP_TURN_MS = 850;
    static constexpr int DROP_HIDE_MS = 1500;
    static constexpr double DROP_ROTATION = 15;
    static inline const QString IMAGE_CACHE = QStringLiteral("StoryImages");

    explicit StoryView(const Value &row);
    ~StoryView() override;

    void buildView() override;
    void dispose() override;
    // The tile keeps the size it was given at construction.
    void setWidth(double width) override;

    // Slides the tile down, turns it and hides it; its cell keeps its place.
    void drop();
    void drawBorder(bool pressed = false);
    void drawLabelBox(bool pressed = false);
    // Builds the tile again for this kest and render (new tilt, offset and tack).
    void redrawView(const std::shared_ptr<Story> &story, const std::shared_ptr<Render> &render);

    // The label's text for a kest last changed at `updated`: the weekday when
    // later than the same local time seven days before now, else the month
    // and the day with its English ordinal ("June 1st"); English whatever the
    // locale. Empty for an invalid date.
    static QString dateText(const QDateTime &updated, const QDateTime &now);
    // The ordinal suffix of a day of the month.
    static QString ordinal(int day);

    // Tests make placement and dates repeatable: the random numbers in [0, 1)
    // and the time the dates are told against. Empty functions restore the defaults.
    static void setRandomSource(std::function<double()> random);
    static void setNowSource(std::function<QDateTime()> now);

    const std::shared_ptr<Story> &story() const { return _story; }
    const std::shared_ptr<Render> &render() const { return _render; }
    UIComponent *tile() const { return _tile.get(); }
    UIComponent *border() const { return _border.get(); }
    UIComponent *labelBox() const { return _labelBox.get(); }
    Bitmap *picture() const { return _picture.get(); }
    AppButton *tack() const { return _tack.get(); }
    const QString &dateLabel() const { return _dateText; }
    const QString &tackName() const { return _tackName; }
    // The picture is on screen with its frame, label and tack.
    bool isShown() const { return _shown; }
    bool isPressed() const { return _pressed; }
    bool isDisposed() const { return _disposed; }
    // How often the kest was asked for again while its picture was missing.
    int refetches() const { return _refetches; }

private:
    static double random();
    void place();
    void build();
    void requestPicture();
    void refetch();
    void onPicture(const Value &result);
    void showPicture(const QImage &image);
    void onPress();
    void onRelease();
    void onTap();
    void sendShow();
    void clearTimers();

    Value _row;
    std::shared_ptr<RowContext> _context;
    std::shared_ptr<Story> _story;
    std::shared_ptr<Render> _render;
    double _tileWidth = 0;
    double _tileHeight = 0;
    double _cellLeft = 0;
    double _cellTop = 0;
    double _tilt = 0;
    double _offsetX = 0;
    double _offsetY = 0;
    QString _tackName;
    QString _dateText;
    quint32 _highlightColor;

    std::shared_ptr<UIComponent> _tile;
    std::shared_ptr<Bitmap> _picture;
    std::shared_ptr<UIComponent> _border;
    std::shared_ptr<UIComponent> _labelBox;
    std::shared_ptr<AppButton> _tack;
    double _fittedWidth = 0;
    double _fittedHeight = 0;
    bool _shown = false;
    bool _pressed = false;
    bool _disposed = false;
    bool _built = false;
    int _refetches = 0;
    // Counts picture requests: an answer for an earlier one (before a redraw) is dropped.
    int _pictureRequest = 0;
    Clock::TimerId _refetchTimer = 0;
    Clock::TimerId _pressTimer = 0;
    Clock::TimerId _lateTimer = 0;
    Clock::TimerId _dropTimer = 0;
    std::vector<std::pair<std::weak_ptr<DisplayObject>, EventDispatcher::Token>> _handlers;
};

} // namespace kestro

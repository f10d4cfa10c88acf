#pragma once

#include "platform/Clock.h"
#include "platform/display/Bitmap.h"
#include "platform/display/Sprite.h"

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace kestro {

class DisplayObjectContainer;

// The start-up splash: the splash picture centred near the top, fading in,
// over the background picture stretched to the whole screen. It puts itself
// back on top of its layer at every tick until the shell has finished
// initialising and the splash has loaded, and stays until closeScreen.
// Positions are in screen pixels; `layer` is the stage, or a layer of it that
// shows pixels one to one.
class WelcomeScreen : public Sprite {
public:
    static inline const QString IMAGE_URL = QStringLiteral("images/splash.png");
    static inline const QString BACKGROUND_URL = QStringLiteral("images/background.png");
    static inline const QString NAME = QStringLiteral("WelcomeScreen");

    // Loads a packaged picture and answers later (a null image on failure).
    using Loader = std::function<void(const QString &path, std::function<void(QImage)> done)>;
    // The layer's size in screen pixels.
    using SizeSource = std::function<QSizeF()>;

    WelcomeScreen(std::shared_ptr<DisplayObjectContainer> layer, SizeSource size, Loader loader = {});
    ~WelcomeScreen() override;

    // Starts loading both pictures and the timer; separate from construction
    // so that the screen is held by a shared_ptr first.
    void start();

    void updateView();
    void closeScreen();

    bool ready = false;
    double fadeInRate() const { return _fadeInRate; }
    bool timerRunning() const { return timer != 0 && Clock::instance().isActive(timer); }
    Bitmap &splash() { return *_splash; }
    Bitmap &background() { return *_background; }
    bool isScaled() const { return _scaled; }

    // The placement rule of the splash for a screen of w x h pixels.
    struct Placement {
        double s;
        double y;
        bool scaled;
    };
    static Placement placement(double w, double h);

    // Reads packaged pictures on the next clock tick, as a real load would.
    static Loader resourceLoader();

protected:
    void onLoadComplete(QImage image);

private:
    std::weak_ptr<DisplayObjectContainer> _stage;
    SizeSource _size;
    Loader _loader;
    Clock::TimerId timer = 0;
    double _fadeInRate = 0.3;
    std::shared_ptr<Bitmap> _splash;
    std::shared_ptr<Bitmap> _background;
    int _ticks = 0;
    bool _loaded = false;
    bool _scaled = false;
    bool _closed = false;
};

} // namespace kestro

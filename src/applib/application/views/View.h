#pragma once

#include "applib/common/IDisposable.h"
#include "applib/common/IViewable.h"
#include "platform/EventDispatcher.h"
#include "platform/display/Sprite.h"

#include <QString>

namespace kestro {

class Controller;

// Base of every screen. The least of it that start-up needs: it builds its
// content once, when it is first added to a container, and disposes itself
// when it is taken out again; it carries the theme colours of the
// configuration, a layout size of its own (a view fills its box whatever it
// draws), and short self-closing tips.
class View : public Sprite, public IDisposable, public IViewable {
public:
    explicit View(Controller *controller);
    ~View() override;

    Controller *controller() const { return _controller; }
    bool isConstructed() const { return _isConstructed; }

    void buildView() override {}
    virtual void updateView() {}
    // Drops the lifecycle watches and removes every child.
    void dispose() override;

    // The box the view lays itself out in, in its parent's units.
    double viewWidth() const { return m_viewWidth; }
    double viewHeight() const { return m_viewHeight; }
    void setViewSize(double width, double height);

    // A self-closing tip over the view; a modal one dims what lies beneath.
    void alert(const QString &message, bool modal = true, int delay = 1500);

    quint32 backgroundColor;
    quint32 loadingColor;
    quint32 lightBorderColor;
    quint32 mediumBorderColor;
    quint32 darkBorderColor;
    quint32 themeColor;
    quint32 highlightColor;
    quint32 highlightLightColor;
    unsigned selectBorderSize;
    double selectAlpha;
    double titleTextSize;
    int barHeight;

protected:
    Controller *_controller;
    bool _isConstructed = false;

private:
    EventDispatcher::Token m_addedToken = 0;
    EventDispatcher::Token m_removedToken = 0;
    double m_viewWidth = 0;
    double m_viewHeight = 0;
};

} // namespace kestro

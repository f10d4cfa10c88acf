#include "Modal.h"

namespace kestro {

Modal::Modal(Controller *controller) : Form(controller)
{
    backgroundAlpha = 0.92;
}

void Modal::buildView()
{
    double parentHeight = viewHeight();
    if (auto *p = dynamic_cast<UIComponent *>(static_cast<DisplayObject *>(parent())))
        parentHeight = p->componentHeight();
    graphics().clear();
    graphics().lineStyle(1, 0x000000, backgroundAlpha);
    graphics().beginFill(0x000000, backgroundAlpha);
    graphics().drawRect(0, 0, viewWidth(), parentHeight);
    graphics().endFill();
    buildHeader(name());
    buildCloseButton();
}

void Modal::close()
{
    if (_closing)
        return;
    _closing = true;
    stopListeningForKeys();
    const std::shared_ptr<DisplayObject> keep = shared_from_this();
    if (DisplayObjectContainer *p = parent()) {
        if (auto *view = dynamic_cast<View *>(static_cast<DisplayObject *>(p)))
            view->removeModal(this);
        else
            p->removeChild(this);
    }
    dispatchClosed();
}

} // namespace kestro

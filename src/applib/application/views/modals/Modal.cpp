/*
 * Lays a nearly opaque black sheet under the header and Close button, and takes the form off
 * whichever kind of parent holds it.
 */
#include "Modal.h"

namespace kestro {

Modal::Modal(Controller *controller) : Form(controller)
{
    backgroundAlpha = 0.92;
}

void Modal::buildView()
{
    // The form's own height serves only when the parent is not a UIComponent.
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

void Modal::leaveParent()
{
    if (DisplayObjectContainer *p = parent()) {
        if (auto *view = dynamic_cast<View *>(static_cast<DisplayObject *>(p)))
            view->removeModal(this);
        else
            p->removeChild(this);
    }
}

} // namespace kestro

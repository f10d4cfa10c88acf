#pragma once

#include "applib/application/views/UIComponent.h"
#include "platform/Value.h"

namespace kestro {

class Bitmap;

// The picture of a button: shows an Assets source drawn at its box size and
// reports "complete" on itself once a newly set source has been drawn (on the
// clock, as a picture loaded from a file would). Presses on it go to it, so
// that an owner may listen for releases on the picture.
class IconImage : public UIComponent {
public:
    IconImage();

    const Value &source() const { return _source; }
    // Assigning the source it already shows does nothing.
    void setSource(const Value &source);
    void setSize(double width, double height);
    const Bitmap &bitmap() const { return *_bitmap; }

private:
    void draw();

    Value _source;
    std::shared_ptr<Bitmap> _bitmap;
};

} // namespace kestro

#pragma once

#include "platform/Value.h"

#include <QString>

#include <memory>
#include <vector>

namespace kestro {

class Bitmap;
class Component;
class DisplayObjectContainer;
class Frame;

// Tree paths across frames (a component is the same in every frame when it sits
// at the same chain of ids under the frame's root), the padded joint box of
// components, and text drawn as a picture.
class DrawingHelper {
public:
    DrawingHelper() = delete;

    using Path = std::vector<std::shared_ptr<Component>>;

    // [top, …, parent, component].
    static Path getComponentPath(const std::shared_ptr<Component> &component);
    // The frame's component at the path's chain of ids below its root.
    static std::shared_ptr<Component> getComponentFromPath(const Path &path, const Frame &frame);
    static bool hasComponent(const std::shared_ptr<Component> &component, const Frame &frame);
    // A model number that is missing (NaN) or infinite counts as the fallback.
    static double finiteOr(double value, double fallback);
    // {minX, minY, maxX, maxY} widened by the group padding; the maxima never fall below 0.
    static Value findMinMaxOfComponents(const std::vector<std::shared_ptr<Component>> &components,
                                        bool displayBounds = false);
    // Draws the text into a transparent picture as wide as the container and
    // size + 15 high, centres it in the container, adds it and returns it.
    static std::shared_ptr<Bitmap> addTextAsBitmapToComponent(const QString &text, DisplayObjectContainer &container,
                                                              double size, quint32 colour = 0xFFFFFF,
                                                              bool centred = false, bool bold = false);
};

} // namespace kestro

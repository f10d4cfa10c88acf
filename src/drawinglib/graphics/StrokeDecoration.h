#pragma once

#include "platform/display/DropShadowFilter.h"

#include <QtGlobal>

#include <memory>

namespace kestro {

class DisplayObject;
class Graphic;

// The two decorations the drawing kinds share: the drop shadow (free-hand
// arrows, arrows, text) and the arrowhead (free-hand arrows, arrows). Kept in
// one place so every kind casts the same shadow and draws the same head.
class StrokeDecoration {
public:
    StrokeDecoration() = delete;

    // The shadow's fixed look: a black silhouette at half opacity, blurred 4
    // units both ways.
    static constexpr quint32 SHADOW_COLOR = 0x000000;
    static constexpr double SHADOW_ALPHA = 0.5;
    static constexpr double SHADOW_BLUR = 4;
    // The settings' packaged values, used when the settings lack them.
    static constexpr double DEFAULT_SHADOW_SIZE = 4;
    static constexpr double DEFAULT_SHADOW_ANGLE = 110;

    // The settings "ShadowSize" and "ShadowAngle" (degrees clockwise from the x
    // axis, y downward), each falling back to its packaged value when it is
    // missing or not a number.
    static double shadowSize();
    static double shadowAngle();

    // The shadow offset by distance in the configured direction.
    static DropShadowFilter dropShadow(double distance);
    // Gives the object the shadow (its only filter) when on, takes it away otherwise.
    static void applyShadow(DisplayObject &object, bool on, double distance);

    // Draws the head into layer (its drawing is replaced) and places the layer
    // at (x, y): the triangle's apex sits on the point and points along
    // directionDegrees (atan2 of the stroke's last direction, y downward). The
    // layer's declared width and height become layerSize; being a drawing
    // surface, that never scales the head.
    static void drawArrowhead(Graphic &layer, double x, double y, double directionDegrees, quint32 color,
                              double alpha, double size, double layerSize);

    // A new surface for an arrow kind: its first child is the head layer,
    // remembered in head.
    static std::shared_ptr<Graphic> surfaceWithHead(std::weak_ptr<Graphic> &head);
    // The head layer of surface: the remembered one while it still belongs to
    // this surface (not to one since replaced), else the surface's first child.
    static Graphic *headLayer(Graphic *surface, std::weak_ptr<Graphic> &head);
};

} // namespace kestro

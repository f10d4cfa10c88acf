/*
 * Turns a display property's name into a getter and setter pair and builds a Tween or Fade around
 * it. The name is looked up once, at creation; later reads and writes go through the stored member
 * pointers. The result is returned unstarted, so the caller must still call start().
 */
#include "DisplayTween.h"

#include "platform/display/DisplayObject.h"

namespace kestro {

namespace {
using Getter = Tween::Getter;
using Setter = Tween::Setter;

// Fills get and set from the table entry whose name equals property, case included. An unknown
// name returns false and leaves both untouched.
bool accessors(const std::shared_ptr<DisplayObject> &object, const QString &property, Getter &get, Setter &set)
{
    // The lambdas capture this weak pointer: a shared one would keep the object alive for as long
    // as the tween holds them, and the tween could not end with its object.
    const std::weak_ptr<DisplayObject> weak = object;
    using Read = double (DisplayObject::*)() const;
    using Write = void (DisplayObject::*)(double);
    struct Entry {
        const char *name;
        Read read;
        Write write;
    };
    static const Entry entries[] = {
        {"x", &DisplayObject::x, &DisplayObject::setX},
        {"y", &DisplayObject::y, &DisplayObject::setY},
        {"scaleX", &DisplayObject::scaleX, &DisplayObject::setScaleX},
        {"scaleY", &DisplayObject::scaleY, &DisplayObject::setScaleY},
        {"rotation", &DisplayObject::rotation, &DisplayObject::setRotation},
        {"alpha", &DisplayObject::alpha, &DisplayObject::setAlpha},
        {"width", &DisplayObject::width, &DisplayObject::setWidth},
        {"height", &DisplayObject::height, &DisplayObject::setHeight},
    };
    for (const Entry &e : entries) {
        if (property != QLatin1String(e.name))
            continue;
        const Read read = e.read;
        const Write write = e.write;
        get = [weak, read] {
            const auto o = weak.lock();
            return o ? ((*o).*read)() : 0.0;
        };
        set = [weak, write](double v) {
            if (const auto o = weak.lock())
                ((*o).*write)(v);
        };
        return true;
    }
    return false;
}
} // namespace

std::shared_ptr<Tween> DisplayTween::create(const std::shared_ptr<DisplayObject> &object, const QString &property,
                                            double to, int durationMs, Easing::Function easing)
{
    Getter get;
    Setter set;
    if (!object || !accessors(object, property, get, set))
        return nullptr;
    // The watch ends the tween with its object; the weak locks in the accessors cover a call made
    // after that.
    return Tween::create(std::move(get), std::move(set), to, durationMs, std::move(easing), object->watch());
}

std::shared_ptr<Fade> DisplayTween::fade(const std::shared_ptr<DisplayObject> &object, double alphaTo, int durationMs)
{
    Getter get;
    Setter set;
    if (!object || !accessors(object, QStringLiteral("alpha"), get, set))
        return nullptr;
    return Fade::create(std::move(get), std::move(set), alphaTo, durationMs, object->watch());
}

std::shared_ptr<Fade> DisplayTween::fade(const std::shared_ptr<DisplayObject> &object, double alphaFrom,
                                         double alphaTo, int durationMs)
{
    auto f = fade(object, alphaTo, durationMs);
    // A null fade is passed on as null; otherwise the start value is fixed here, so start() skips
    // reading the current alpha.
    if (f)
        f->setFrom(alphaFrom);
    return f;
}

} // namespace kestro

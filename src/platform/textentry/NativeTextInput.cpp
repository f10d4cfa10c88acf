/*
 * Creates entries through a replaceable factory, falling back to an in-memory one when no factory
 * is set or it returns null.
 */
#include "NativeTextInput.h"

#include "FakeTextInput.h"

namespace kestro {

namespace {
NativeTextInput::Factory &factory()
{
    static NativeTextInput::Factory f;
    return f;
}
} // namespace

std::shared_ptr<NativeTextInput> NativeTextInput::create(bool multiline)
{
    if (factory())
        if (auto input = factory()(multiline))
            return input;
    return std::make_shared<FakeTextInput>(multiline);
}

void NativeTextInput::setFactory(Factory f)
{
    factory() = std::move(f);
}

void NativeTextInput::send(const char *type)
{
    Event event(QString::fromLatin1(type));
    // Read at sending time, so an implementation must store an edit before it calls send().
    event.data = text();
    dispatchEvent(event);
}

} // namespace kestro

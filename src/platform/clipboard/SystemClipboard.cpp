/*
 * Holds the process-wide clipboard in a static made on first use. install() destroys the one
 * before, so references taken earlier end there; null restores Qt's.
 */
#include "SystemClipboard.h"

#include "QtSystemClipboard.h"

namespace kestro {

namespace {
std::unique_ptr<SystemClipboard> &current()
{
    static std::unique_ptr<SystemClipboard> clipboard;
    return clipboard;
}
} // namespace

SystemClipboard &SystemClipboard::instance()
{
    if (!current())
        current() = std::make_unique<QtSystemClipboard>();
    return *current();
}

SystemClipboard &SystemClipboard::install(std::unique_ptr<SystemClipboard> clipboard)
{
    current() = std::move(clipboard);
    return instance();
}

} // namespace kestro

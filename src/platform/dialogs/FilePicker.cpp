#include "FilePicker.h"

#include "FileDialogPicker.h"

namespace kestro {

namespace {
std::unique_ptr<FilePicker> &current()
{
    static std::unique_ptr<FilePicker> picker;
    return picker;
}
} // namespace

FilePicker &FilePicker::instance()
{
    if (!current())
        current() = std::make_unique<FileDialogPicker>();
    return *current();
}

FilePicker &FilePicker::install(std::unique_ptr<FilePicker> picker)
{
    current() = std::move(picker);
    return instance();
}

} // namespace kestro

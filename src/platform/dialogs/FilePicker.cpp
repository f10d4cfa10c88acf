#include "FilePicker.h"

namespace kestro {

namespace {
// Until the app installs its file dialog there is nothing to choose from: the
// request ends as a cancel would.
class NoFilePicker : public FilePicker {
public:
    void open(const QString &, const QString &, const QStringList &, Chosen) override {}
};

std::unique_ptr<FilePicker> &current()
{
    static std::unique_ptr<FilePicker> picker;
    return picker;
}
} // namespace

FilePicker &FilePicker::instance()
{
    if (!current())
        current() = std::make_unique<NoFilePicker>();
    return *current();
}

FilePicker &FilePicker::install(std::unique_ptr<FilePicker> picker)
{
    current() = std::move(picker);
    return instance();
}

} // namespace kestro

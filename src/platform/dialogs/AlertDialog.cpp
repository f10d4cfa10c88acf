#include "AlertDialog.h"

#include "MessageBoxAlertDialog.h"

namespace kestro {

namespace {
std::unique_ptr<AlertDialog> &current()
{
    static std::unique_ptr<AlertDialog> dialog;
    return dialog;
}
} // namespace

AlertDialog &AlertDialog::instance()
{
    if (!current())
        current() = std::make_unique<MessageBoxAlertDialog>();
    return *current();
}

AlertDialog &AlertDialog::install(std::unique_ptr<AlertDialog> dialog)
{
    current() = std::move(dialog);
    return instance();
}

} // namespace kestro

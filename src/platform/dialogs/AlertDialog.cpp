#include "AlertDialog.h"

namespace kestro {

namespace {
// Until the app installs its message boxes there is nowhere to show an alert;
// the caller hears so and logs it.
class NoAlertDialog : public AlertDialog {
public:
    bool show(const QString &, const QString &, const QString &, const Value &, const QString &, const Value &) override
    {
        return false;
    }
};

std::unique_ptr<AlertDialog> &current()
{
    static std::unique_ptr<AlertDialog> dialog;
    return dialog;
}
} // namespace

AlertDialog &AlertDialog::instance()
{
    if (!current())
        current() = std::make_unique<NoAlertDialog>();
    return *current();
}

AlertDialog &AlertDialog::install(std::unique_ptr<AlertDialog> dialog)
{
    current() = std::move(dialog);
    return instance();
}

} // namespace kestro

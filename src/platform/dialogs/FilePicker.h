#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kestro {

// The platform's file dialog for opening one file.
class FilePicker {
public:
    using Chosen = std::function<void(const QString &path)>;

    virtual ~FilePicker() = default;
    // filterName with its patterns ("Images", {"*.jpg", "*.png"}); chosen is
    // called with the file's path, and not at all when the user cancels.
    virtual void open(const QString &title, const QString &filterName, const QStringList &patterns,
                      Chosen chosen) = 0;

    // The one the app installed (the desktop file dialog), or one that never chooses.
    static FilePicker &instance();
    static FilePicker &install(std::unique_ptr<FilePicker> picker);
};

} // namespace kestro

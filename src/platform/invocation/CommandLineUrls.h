#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

namespace kestro {

// The addresses among the app's command-line arguments (the desktop opens the
// app with the URL as an argument).
class CommandLineUrls {
public:
    // Skips the program name and options; keeps arguments that read as an
    // absolute URL with a scheme of two letters or more (so "C:\x" is no URL).
    static QList<QUrl> fromArguments(const QStringList &arguments);
};

} // namespace kestro

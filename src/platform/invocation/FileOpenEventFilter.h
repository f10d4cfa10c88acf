#pragma once

#include <QObject>
#include <QUrl>

#include <functional>

namespace kestro {

// Turns the platform's file-open and URL-open events (sent to the application
// object) into invocations by address.
class FileOpenEventFilter : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const QUrl &url)>;

    // Received URLs go to the sink (the invocation hub unless given).
    explicit FileOpenEventFilter(Sink sink = {}, QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    Sink _sink;
};

} // namespace kestro

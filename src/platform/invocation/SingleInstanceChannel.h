#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QLocalServer;
class QLocalSocket;

namespace kestro {

// Keeps one running instance of the app per user: a later start hands its URLs
// to the running instance over a local socket and exits. Only the same user
// may connect; each URL travels as one line of encoded text, and an empty line
// ends the hand-off (so that a start without URLs still counts as one).
class SingleInstanceChannel : public QObject {
    Q_OBJECT
public:
    using Sink = std::function<void(const QUrl &url)>;

    // Received URLs go to the sink (the invocation hub unless given).
    explicit SingleInstanceChannel(Sink sink = {}, QObject *parent = nullptr);
    ~SingleInstanceChannel() override;

    // Becomes the running instance under that name; false when another
    // instance answers there or the socket cannot be made.
    bool listen(const QString &name);
    bool isListening() const;

    // Called once per completed hand-off, after its URLs went to the sink:
    // the running instance brings its window forward there.
    void setHandOffHandler(std::function<void()> handler) { _handOff = std::move(handler); }

    // Hands the URLs to the instance listening under that name; false when none answers.
    static bool sendToRunning(const QString &name, const QList<QUrl> &urls, int timeoutMs = 1000);

    static constexpr int MaxLineBytes = 8192;

private:
    void onConnection();
    void onReadyRead(QLocalSocket *socket);

    Sink _sink;
    std::function<void()> _handOff;
    QLocalServer *_server = nullptr;
};

} // namespace kestro

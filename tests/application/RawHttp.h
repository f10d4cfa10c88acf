#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpSocket>

#include <functional>
#include <memory>
#include <optional>

namespace kestro::test {

// One HTTP connection for the server's tests, written byte for byte: it sends
// exactly what a test gives it (hostile requests included) and reads answers
// framed by Content-Length. Every wait turns the event loop, so it works with
// a server in the same process as well as with one in another.
class RawHttp {
public:
    struct Answer {
        int status = 0;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;

        QByteArray header(const QByteArray &name) const
        {
            for (const auto &h : headers) {
                if (h.first.compare(name, Qt::CaseInsensitive) == 0)
                    return h.second;
            }
            return QByteArray();
        }
    };

    RawHttp() : _socket(std::make_unique<QTcpSocket>()) {}

    // True once connected, even when the server closes again at once.
    bool connectTo(quint16 port, int timeoutMs = 5000)
    {
        auto connected = std::make_shared<bool>(false);
        QObject::connect(_socket.get(), &QTcpSocket::connected, _socket.get(), [connected] { *connected = true; });
        _socket->connectToHost(QHostAddress::LocalHost, port);
        return waitFor([connected] { return *connected; }, timeoutMs);
    }
    QTcpSocket &socket() { return *_socket; }

    void send(const QByteArray &bytes) { _socket->write(bytes); }
    // Writes bytes as the socket takes them (a large body is never held
    // whole here): more() gives the next piece, empty when done. False when
    // the connection ended first.
    bool stream(const std::function<QByteArray()> &more, int timeoutMs = 30000)
    {
        QElapsedTimer timer;
        timer.start();
        for (QByteArray piece = more(); !piece.isEmpty(); piece = more()) {
            _socket->write(piece);
            while (_socket->bytesToWrite() > 256 * 1024) {
                if (!isOpen() || timer.elapsed() > timeoutMs)
                    return false;
                turn();
            }
        }
        return true;
    }

    // The next whole answer; none when the connection ended or time ran out.
    std::optional<Answer> read(int timeoutMs = 10000)
    {
        std::optional<Answer> answer;
        waitFor([&] {
            _buffer += _socket->readAll();
            answer = parse();
            return answer.has_value() || !isOpen();
        }, timeoutMs);
        if (!answer) {
            _buffer += _socket->readAll();
            answer = parse();
        }
        return answer;
    }
    // The request, then its answer.
    std::optional<Answer> ask(const QByteArray &request, int timeoutMs = 10000)
    {
        send(request);
        return read(timeoutMs);
    }

    bool isOpen() const { return _socket->state() == QAbstractSocket::ConnectedState; }
    bool waitClosed(int timeoutMs = 5000)
    {
        return waitFor([this] {
            _buffer += _socket->readAll();
            return !isOpen();
        }, timeoutMs);
    }

    static void turn() { QCoreApplication::processEvents(QEventLoop::AllEvents, 5); }
    static bool waitFor(const std::function<bool()> &done, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (!done()) {
            if (timer.elapsed() > timeoutMs)
                return false;
            turn();
        }
        return true;
    }

    static QByteArray get(const QByteArray &target, const QByteArray &extra = {})
    {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
    }
    static QByteArray withBody(const QByteArray &method, const QByteArray &target, const QByteArray &body,
                               const QByteArray &extra = {})
    {
        return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " +
               QByteArray::number(body.size()) + "\r\n" + extra + "\r\n" + body;
    }

private:
    std::optional<Answer> parse()
    {
        const qsizetype end = _buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return std::nullopt;
        Answer answer;
        const QList<QByteArray> lines = _buffer.left(end).split('\n');
        answer.status = lines.value(0).split(' ').value(1).toInt();
        qint64 length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines[i].trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon <= 0)
                continue;
            answer.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
            if (line.left(colon).trimmed().compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = line.mid(colon + 1).trimmed().toLongLong();
        }
        // A 100 Continue has no body and another answer follows.
        if (_buffer.size() < end + 4 + length)
            return std::nullopt;
        answer.body = _buffer.mid(end + 4, length);
        _buffer.remove(0, end + 4 + length);
        return answer;
    }

    std::unique_ptr<QTcpSocket> _socket;
    QByteArray _buffer;
};

} // namespace kestro::test

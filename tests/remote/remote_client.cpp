/*
 * Talks to a server that runs in the test's own thread, so each wait here turns the Qt event loop
 * instead of blocking. Exchange opens a RawConnection, sends the bytes and returns the first whole
 * response; bytes after it stay in buffer_ for the next Receive. PageClient stores each text
 * message as it arrives, and Next walks that list with `seen`, passing over other types for good
 * unless a test sets `seen` back. Open has to come before Send or Receive, which use socket_
 * unchecked.
 */
#include "remote_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace lumagrid::remote::test {

namespace {

// One whole response at the front of `buffer`: its length in bytes, or -1 while it is not all in.
qsizetype ResponseLength(const QByteArray& buffer) {
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        return -1;
    }
    // A switch to WebSocket has no body, so the response ends at the blank line and later bytes
    // stay in the buffer.
    if (buffer.startsWith("HTTP/1.1 101")) {
        return end + 4;
    }
    // Stays -1 without a Content-Length; such a response never counts as whole, and Receive
    // returns it when the server closes or time runs out.
    qsizetype length = -1;
    for (const QByteArray& line : buffer.left(end).split('\n')) {
        if (line.toLower().startsWith("content-length:")) {
            // 15 is the length of "content-length:". From "Content-Length: 12\r" this leaves "
            // 12\r", which trims to 12.
            length = line.mid(15).trimmed().toLongLong();
        }
    }
    return length >= 0 && buffer.size() >= end + 4 + length ? end + 4 + length : -1;
}

// Without a blank line all of the input becomes the head. The status stays 0 unless the head
// starts with HTTP/1. and has a second word, such as 401 in "HTTP/1.1 401 Unauthorized".
RawResponse Split(const QByteArray& received) {
    RawResponse response;
    const qsizetype end = received.indexOf("\r\n\r\n");
    response.head = end < 0 ? received : received.left(end);
    response.body = end < 0 ? QByteArray() : received.mid(end + 4);
    const QList<QByteArray> statusLine = response.head.split(' ');
    if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1.")) {
        response.status = statusLine[1].toInt();
    }
    return response;
}

} // namespace

bool RawConnection::Open(quint16 port, int timeoutMs) {
    socket_ = std::make_unique<QTcpSocket>();
    buffer_.clear();
    // The server runs in this thread: wait by running the event loop, never by blocking.
    QElapsedTimer timer;
    timer.start();
    socket_->connectToHost(QStringLiteral("127.0.0.1"), port);
    while (socket_->state() != QAbstractSocket::ConnectedState) {
        if (timer.elapsed() > timeoutMs || socket_->state() == QAbstractSocket::UnconnectedState) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

RawResponse RawConnection::Send(const QByteArray& request, int timeoutMs) {
    socket_->write(request);
    return Receive(timeoutMs);
}

RawResponse RawConnection::Receive(int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    // The buffer is looked at first, so a pipelined response that is already in comes back without
    // waiting.
    while (ResponseLength(buffer_) < 0 && timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Read before the state is checked, so that bytes arriving together with the close are
        // kept.
        buffer_ += socket_->readAll();
        if (socket_->state() == QAbstractSocket::UnconnectedState) {
            break;
        }
    }
    const qsizetype length = ResponseLength(buffer_);
    const QByteArray received = length < 0 ? buffer_ : buffer_.left(length);
    buffer_.remove(0, length < 0 ? buffer_.size() : length);
    return Split(received);
}

bool RawConnection::closed() const {
    return socket_ == nullptr || socket_->state() == QAbstractSocket::UnconnectedState;
}

RawResponse Exchange(quint16 port, const QByteArray& request, int timeoutMs) {
    RawConnection connection;
    if (!connection.Open(port, timeoutMs)) {
        return {};
    }
    return connection.Send(request, timeoutMs);
}

QByteArray Get(quint16 port, const QByteArray& target, const QByteArray& extra) {
    return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n" + extra +
           "Connection: close\r\n\r\n";
}

PageClient::PageClient(const QString& origin) : socket(origin) {
    connect(&socket, &QWebSocket::textMessageReceived, this, [this](const QString& text) {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        messages.append(message);
        if (message.value(QStringLiteral("type")).toString() == QLatin1String("state")) {
            lastState_ = message;
        }
    });
}

bool PageClient::Open(quint16 port, const QString& token) {
    socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/ws?token=%2").arg(port).arg(token)));
    // Watching after open() is early enough: the handshake needs the event loop, which first runs
    // in wait().
    QSignalSpy connected(&socket, &QWebSocket::connected);
    if (!connected.wait(3000)) {
        return false;
    }
    return !Next(QStringLiteral("state")).isEmpty();
}

void PageClient::Send(const QJsonObject& message) {
    socket.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
}

void PageClient::SendText(const QString& text) {
    socket.sendTextMessage(text);
}

QJsonObject PageClient::Next(const QString& type, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (true) {
        while (seen < messages.size()) {
            const QJsonObject message = messages.at(seen++);
            if (message.value(QStringLiteral("type")).toString() == type) {
                return message;
            }
        }
        // Checked only after the list is drained, so a message that is already in is found even
        // with a timeout of 0.
        if (timer.elapsed() > timeoutMs) {
            return {};
        }
        QTest::qWait(5);
    }
}

} // namespace lumagrid::remote::test

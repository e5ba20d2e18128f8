#include "remote_client.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>

namespace lumagrid::remote::test {

RawResponse Exchange(quint16 port, const QByteArray& request, int timeoutMs) {
    RawResponse response;
    QTcpSocket socket;
    // The server runs in this thread: wait by running the event loop, never by blocking.
    QElapsedTimer timer;
    timer.start();
    socket.connectToHost(QStringLiteral("127.0.0.1"), port);
    while (socket.state() != QAbstractSocket::ConnectedState) {
        if (timer.elapsed() > timeoutMs || socket.state() == QAbstractSocket::UnconnectedState) {
            return response;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    socket.write(request);
    QByteArray received;
    while (timer.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        received += socket.readAll();
        if (socket.state() == QAbstractSocket::UnconnectedState) {
            break;
        }
        const qsizetype end = received.indexOf("\r\n\r\n");
        if (end < 0) {
            continue;
        }
        qsizetype length = -1;
        for (const QByteArray& line : received.left(end).split('\n')) {
            if (line.toLower().startsWith("content-length:")) {
                length = line.mid(15).trimmed().toLongLong();
            }
        }
        if (length >= 0 && received.size() >= end + 4 + length) {
            break;
        }
        if (received.startsWith("HTTP/1.1 101")) {
            break;
        }
    }
    const qsizetype end = received.indexOf("\r\n\r\n");
    response.head = end < 0 ? received : received.left(end);
    response.body = end < 0 ? QByteArray() : received.mid(end + 4);
    const QList<QByteArray> statusLine = response.head.split(' ');
    if (statusLine.size() >= 2 && statusLine[0].startsWith("HTTP/1.")) {
        response.status = statusLine[1].toInt();
    }
    return response;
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
        if (timer.elapsed() > timeoutMs) {
            return {};
        }
        QTest::qWait(5);
    }
}

} // namespace lumagrid::remote::test

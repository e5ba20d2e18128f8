#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QTcpSocket>
#include <QWebSocket>

#include <memory>

// Test clients of the phone page's server: one raw HTTP exchange, and a WebSocket page that keeps every
// message it gets.
namespace lumagrid::remote::test {

struct RawResponse {
    int status = 0; // 0: no answer
    QByteArray head;
    QByteArray body;
};

// Sends `request` as it stands to 127.0.0.1:`port` and reads one response (until its Content-Length is
// in, or the server closes).
RawResponse Exchange(quint16 port, const QByteArray& request, int timeoutMs = 3000);

// One client connection kept open over several exchanges (keep-alive, or a handshake after a page).
class RawConnection {
public:
    // Connects to 127.0.0.1:`port`; false when no connection was made.
    bool Open(quint16 port, int timeoutMs = 3000);
    // Sends `request` and reads one response, as Exchange does; the connection stays open if the server
    // keeps it.
    RawResponse Send(const QByteArray& request, int timeoutMs = 3000);
    // Reads the next response without sending anything (the answer to a pipelined request).
    RawResponse Receive(int timeoutMs = 3000);
    bool closed() const;
    QTcpSocket& socket() { return *socket_; }

private:
    std::unique_ptr<QTcpSocket> socket_;
    QByteArray buffer_;
};

// A GET of `target` with the headers a browser on the page would send, plus `extra` lines.
QByteArray Get(quint16 port, const QByteArray& target, const QByteArray& extra = {});

class PageClient : public QObject {
    Q_OBJECT

public:
    explicit PageClient(const QString& origin);
    // Connects to ws://127.0.0.1:port/ws?token=… and waits for the first state; false when it was refused.
    bool Open(quint16 port, const QString& token);
    void Send(const QJsonObject& message);
    void SendText(const QString& text);
    // Waits for a message of `type` after those already seen; an empty object on timeout.
    QJsonObject Next(const QString& type, int timeoutMs = 3000);
    QJsonObject LastState() const { return lastState_; }

    QWebSocket socket;
    QList<QJsonObject> messages;
    int seen = 0;

private:
    QJsonObject lastState_;
};

} // namespace lumagrid::remote::test

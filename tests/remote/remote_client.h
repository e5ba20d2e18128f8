#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QWebSocket>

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

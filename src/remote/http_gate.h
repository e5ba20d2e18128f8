#pragma once

#include "remote/request_policy.h"

#include <QByteArray>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QWebSocketServer>

#include <functional>
#include <map>
#include <utility>
#include <vector>

class QTcpSocket;

namespace lumagrid::remote {

// A token bucket: `rate` per second, bursts of twice that. The clock is the caller's (milliseconds).
struct RateBucket {
    double tokens = -1;
    qint64 last = 0;

    bool Take(int rate, qint64 now);
};

// The listening socket of the phone page and the only reader of HTTP on it. Every request of a
// connection is judged on its own (the Host, the Origin, the token and the rate of its sender), not only
// the first: a connection that was let in once is not trusted with what it sends next. The page is
// answered here; a WebSocket handshake that passes is handed, unread, to a QWebSocketServer that upgrades
// it (newWebSocket then says a session is ready).
//
// Nobody without the token can keep the owner out:
// - a head must be complete within kHeadTimeoutMs of the connection or of the previous answer, so that
//   idle and trickling connections go;
// - connections that have not shown the token ("guests") are capped in all and per address; a new
//   connection beyond a cap pushes out the oldest guest instead of being refused, so a flood of idle
//   connections only churns itself and the owner's new connection is heard;
// - connections that have shown the token have places of their own (kMaxOwnerConnections) and a rate
//   bucket of their own, which no guest can use up;
// - a place is free again as soon as its connection is closed, whoever closed it (the gate counts live
//   sockets, not signals it might never get).
//
// Qt 6.8's QWebSocketServer can judge a handshake itself (QWebSocketHandshakeOptions and the upgrade
// verifier of QHttpServer 6.8); with Qt 6.8 or later as the oldest Qt this program builds with, that
// verifier would replace this gate's judgement of the handshake. Debian 12 ships Qt 6.4, hence the gate.
//
// User-interface thread only.
class HttpGate : public QTcpServer {
    Q_OBJECT

public:
    // The page at "/": its bytes and the Content-Security-Policy to send with it for a given Host; and
    // the HTML page that answers a request without the right token (401), which says where the token is.
    struct Page {
        QByteArray body;
        std::function<QByteArray(const QByteArray& host)> policy;
        QByteArray unauthorized;
    };

    HttpGate(const AccessPolicy& policy, Page page, QObject* parent = nullptr);
    ~HttpGate() override;

    // The sessions upgraded so far and not yet taken.
    QWebSocketServer& webSockets() { return webSockets_; }

    // Connections open now that have shown the token, and that have not.
    int ownerConnections();
    int guestConnections();

    static constexpr int kHeadTimeoutMs = 3000;
    static constexpr int kMaxGuestConnections = 32;
    static constexpr int kMaxGuestsPerAddress = 8;
    static constexpr int kMaxOwnerConnections = 64;
    // How many requests one address may make per second (a burst of twice as many is let through),
    // counted apart for requests with the token and without.
    static constexpr int kRequestsPerSecond = 20;

signals:
    void newWebSocket();

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    struct Visitor {
        QPointer<QTcpSocket> socket;
        QString address;
        quint64 order = 0;   // arrival, for pushing out the oldest guest first
        bool owner = false;  // has shown the token
        qint64 consumed = 0; // bytes of requests read so far
    };

    void Prune();
    void PushOutOldestGuest(const QString* address);
    Visitor* Find(QTcpSocket* socket);
    void Serve(QTcpSocket* socket);
    // Answers one whole request (`total` bytes with its body, all in the buffer); false when the
    // connection was closed or handed on.
    bool Answer(QTcpSocket* socket, Visitor& visitor, const RequestFacts& facts, qsizetype total);
    void HandOver(QTcpSocket* socket);

    const AccessPolicy& policy_; // the server's, for as long as the gate listens
    Page page_;
    QWebSocketServer webSockets_;
    std::vector<Visitor> visitors_;
    quint64 arrivals_ = 0;
    std::map<std::pair<QString, bool>, RateBucket> buckets_; // (address, with token)
};

} // namespace lumagrid::remote

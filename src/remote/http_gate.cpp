#include "remote/http_gate.h"

#include <QDateTime>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QWebSocket>

#include <algorithm>
#include <memory>

namespace lumagrid::remote {

bool RateBucket::Take(int rate, qint64 now) {
    if (tokens < 0) {
        tokens = 2.0 * rate;
    } else {
        tokens = std::min(2.0 * rate, tokens + static_cast<double>(now - last) * rate / 1000.0);
    }
    last = now;
    if (tokens < 1) {
        return false;
    }
    tokens -= 1;
    return true;
}

namespace {

QByteArray StatusText(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 429:
        return "Too Many Requests";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// Every answer says not to cache it, not to send the token on as a referrer, not to be framed.
constexpr std::pair<const char*, const char*> kCommonHeaders[] = {
    {"Cache-Control", "no-store"},
    {"Referrer-Policy", "no-referrer"},
    {"X-Content-Type-Options", "nosniff"},
    {"X-Frame-Options", "DENY"},
    {"Cross-Origin-Resource-Policy", "same-origin"},
};
constexpr const char* kRefusalPolicy = "default-src 'none'; frame-ancestors 'none'";

QByteArray Response(int status, const QByteArray& policy, const QByteArray& type, const QByteArray& body,
                    qsizetype length, bool keepAlive) {
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\n";
    for (const auto& [name, value] : kCommonHeaders) {
        response += QByteArray(name) + ": " + value + "\r\n";
    }
    response += "Content-Security-Policy: " + policy + "\r\n";
    response += "Content-Type: " + type + "\r\n";
    response += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    response += "Content-Length: " + QByteArray::number(length) + "\r\n\r\n" + body;
    return response;
}

// A refusal; the connection closes after it. Without `html`, the body is the status in words.
void Refuse(QTcpSocket* socket, int status, const QByteArray& html = {}) {
    // What the client sent is read first: closing a socket with unread input resets the connection,
    // and the client would never see the answer.
    socket->readAll();
    const QByteArray body =
        html.isEmpty() ? QByteArray::number(status) + ' ' + StatusText(status) + '\n' : html;
    const QByteArray type = html.isEmpty() ? "text/plain; charset=utf-8" : "text/html; charset=utf-8";
    socket->write(Response(status, kRefusalPolicy, type, body, body.size(), false));
    socket->disconnectFromHost();
}

} // namespace

HttpGate::HttpGate(const AccessPolicy& policy, Page page, QObject* parent)
    : QTcpServer(parent), policy_(policy), page_(std::move(page)),
      webSockets_(QStringLiteral("Lumagrid"), QWebSocketServer::NonSecureMode) {
    webSockets_.setHandshakeTimeout(kHeadTimeoutMs);
    connect(&webSockets_, &QWebSocketServer::newConnection, this, &HttpGate::newWebSocket);
}

HttpGate::~HttpGate() {
    // Sessions upgraded and never taken go with the gate.
    while (webSockets_.hasPendingConnections()) {
        std::unique_ptr<QWebSocket> session(webSockets_.nextPendingConnection());
    }
}

void HttpGate::Prune() {
    std::erase_if(visitors_, [](const Visitor& visitor) {
        return visitor.socket.isNull() || visitor.socket->state() == QAbstractSocket::UnconnectedState;
    });
}

int HttpGate::ownerConnections() {
    Prune();
    return static_cast<int>(std::count_if(visitors_.begin(), visitors_.end(),
                                          [](const Visitor& visitor) { return visitor.owner; }));
}

int HttpGate::guestConnections() {
    Prune();
    return static_cast<int>(std::count_if(visitors_.begin(), visitors_.end(),
                                          [](const Visitor& visitor) { return !visitor.owner; }));
}

void HttpGate::PushOutOldestGuest(const QString* address) {
    Visitor* oldest = nullptr;
    for (Visitor& visitor : visitors_) {
        if (!visitor.owner && (address == nullptr || visitor.address == *address) &&
            (oldest == nullptr || visitor.order < oldest->order)) {
            oldest = &visitor;
        }
    }
    if (oldest != nullptr) {
        const QPointer<QTcpSocket> socket = oldest->socket;
        visitors_.erase(visitors_.begin() + (oldest - visitors_.data()));
        if (socket != nullptr) {
            socket->abort();
        }
    }
}

HttpGate::Visitor* HttpGate::Find(QTcpSocket* socket) {
    const auto found = std::find_if(visitors_.begin(), visitors_.end(),
                                    [socket](const Visitor& visitor) { return visitor.socket == socket; });
    return found == visitors_.end() ? nullptr : &*found;
}

void HttpGate::incomingConnection(qintptr descriptor) {
    auto* socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    Prune();
    const QString address = socket->peerAddress().toString();
    const auto guests = [this](const QString* from) {
        return std::count_if(visitors_.begin(), visitors_.end(), [from](const Visitor& visitor) {
            return !visitor.owner && (from == nullptr || visitor.address == *from);
        });
    };
    if (guests(&address) >= kMaxGuestsPerAddress) {
        PushOutOldestGuest(&address);
    } else if (guests(nullptr) >= kMaxGuestConnections) {
        PushOutOldestGuest(nullptr);
    }
    visitors_.push_back(Visitor{socket, address, ++arrivals_, false, 0});
    // A head that is not complete in time closes the connection: idle and trickling clients go.
    auto* timeout = new QTimer(socket);
    timeout->setObjectName(QStringLiteral("headTimeout"));
    timeout->setSingleShot(true);
    connect(timeout, &QTimer::timeout, socket, &QTcpSocket::abort);
    timeout->start(kHeadTimeoutMs);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket]() { Serve(socket); });
}

void HttpGate::Serve(QTcpSocket* socket) {
    // Every complete request in the buffer is answered in turn; each is judged on its own.
    while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() > 0) {
        Visitor* visitor = Find(socket);
        if (visitor == nullptr) {
            socket->abort();
            return;
        }
        const QByteArray peeked = socket->peek(kMaxRequestHead + 1);
        const qsizetype end = peeked.indexOf("\r\n\r\n");
        if (end < 0) {
            if (peeked.size() > kMaxRequestHead) {
                Refuse(socket, 431);
            }
            return;
        }
        const QByteArray head = peeked.first(end + 4);
        const auto facts = ParseRequestHead(head);
        if (!facts) {
            Refuse(socket, 400);
            return;
        }
        if (facts->chunked || facts->contentLength > kMaxRequestBody) {
            Refuse(socket, facts->chunked ? 411 : 413);
            return;
        }
        // The whole request before judging it, so that a body arriving late is not judged twice.
        const qsizetype total =
            head.size() + static_cast<qsizetype>(std::max<qint64>(facts->contentLength, 0));
        if (socket->bytesAvailable() < total) {
            return;
        }
        visitor->consumed += total;
        if (visitor->consumed > kMaxConnectionBytes) {
            Refuse(socket, 413);
            return;
        }
        if (!Answer(socket, *visitor, *facts, total)) {
            return;
        }
    }
}

bool HttpGate::Answer(QTcpSocket* socket, Visitor& visitor, const RequestFacts& facts, qsizetype total) {
    const Verdict verdict = Judge(facts, policy_);
    // Requests with the token draw on a bucket of their own: a flood without it cannot lock the owner out.
    const bool withToken = verdict.status == 0;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (!buckets_[{visitor.address, withToken}].Take(kRequestsPerSecond, now)) {
        Refuse(socket, 429);
        return false;
    }
    if (verdict.status != 0) {
        Refuse(socket, verdict.status, verdict.status == 401 ? page_.unauthorized : QByteArray());
        return false;
    }
    if (facts.method != "GET" && facts.method != "HEAD") {
        Refuse(socket, 405);
        return false;
    }
    if (!visitor.owner) {
        // The owner's own places: guests never take them, and only the token opens them.
        if (ownerConnections() >= kMaxOwnerConnections) {
            Refuse(socket, 503);
            return false;
        }
        Visitor* self = Find(socket);
        if (self == nullptr) {
            socket->abort();
            return false;
        }
        self->owner = true;
    }
    const QString path = QUrl::fromEncoded(facts.target).path();
    if (facts.upgrade == "websocket") {
        if (path != QLatin1String("/ws")) {
            Refuse(socket, 404);
            return false;
        }
        HandOver(socket);
        return false;
    }
    if (path != QLatin1String("/")) {
        Refuse(socket, 404);
        return false;
    }
    socket->read(total);
    const bool headOnly = facts.method == "HEAD";
    socket->write(Response(200, page_.policy(facts.host), "text/html; charset=utf-8",
                           headOnly ? QByteArray() : page_.body, page_.body.size(), true));
    // The next request of this connection has its own time to arrive.
    if (auto* timeout = socket->findChild<QTimer*>(QStringLiteral("headTimeout"))) {
        timeout->start(kHeadTimeoutMs);
    }
    return true;
}

void HttpGate::HandOver(QTcpSocket* socket) {
    // The handshake stays unread in the socket: the WebSocket server reads and answers it. From here on
    // the bytes are WebSocket frames, which the gate no longer looks at; the WebSocket server has its
    // own handshake timeout.
    delete socket->findChild<QTimer*>(QStringLiteral("headTimeout"));
    disconnect(socket, nullptr, this, nullptr);
    // The WebSocket server and then the session delete the socket when it closes.
    disconnect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    webSockets_.handleConnection(socket);
}

} // namespace lumagrid::remote

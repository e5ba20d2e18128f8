#include "remote/remote_server.h"

#include <QAbstractHttpServer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <map>
#include <optional>

namespace lumagrid::remote {

void RegisterPageResources(); // resources.cpp

namespace {

// A token bucket: `rate` per second, bursts of twice that.
struct RateBucket {
    double tokens = -1;
    qint64 last = 0;

    bool Take(int rate) {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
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
};

QByteArray StatusText(int status) {
    switch (status) {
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

// A refusal written straight to a socket that Qt's server has not seen yet; the connection closes.
void Refuse(QTcpSocket* socket, int status) {
    // What the client sent is read first: closing a socket with unread input resets the connection,
    // and the client would never see the answer.
    socket->readAll();
    QByteArray body = QByteArray::number(status) + ' ' + StatusText(status) + '\n';
    QByteArray response = "HTTP/1.1 " + QByteArray::number(status) + ' ' + StatusText(status) + "\r\n";
    for (const auto& [name, value] : kCommonHeaders) {
        response += QByteArray(name) + ": " + value + "\r\n";
    }
    response += QByteArray("Content-Security-Policy: ") + kRefusalPolicy + "\r\n";
    response += "Content-Type: text/plain; charset=utf-8\r\nConnection: close\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

QByteArray ReadResource(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QByteArray Sha256Source(const QByteArray& text) {
    return "'sha256-" + QCryptographicHash::hash(text, QCryptographicHash::Sha256).toBase64() + "'";
}

} // namespace

struct Client {
    std::unique_ptr<QWebSocket> socket;
    RateBucket messages;
    qint64 lastRateError = 0;
};

// The listening socket. It holds each new connection back from Qt's server until the head of its first
// request has arrived, and refuses there what must never reach Qt's server: a head that is too long or
// not HTTP, a body over the limit, and a WebSocket handshake without the token or from another origin
// (Qt's server upgrades every handshake it sees). An address that opens connections faster than the rate
// allows is cut off. Every connection is counted against a byte budget, so that no request can make the
// server buffer more than that.
class GateServer : public QTcpServer {
public:
    GateServer(const AccessPolicy& policy, QObject* parent) : QTcpServer(parent), policy_(policy) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        // A few phones and their page loads need a handful of connections; beyond the cap new ones go.
        if (++waiting_ > kMaxWaitingConnections) {
            --waiting_;
            socket->abort();
            return;
        }
        connect(socket, &QObject::destroyed, this, [this]() { --waiting_; });
        // A client that never finishes its head is dropped after a while.
        auto* timeout = new QTimer(socket);
        timeout->setSingleShot(true);
        connect(timeout, &QTimer::timeout, socket, &QTcpSocket::abort);
        timeout->start(10000);
        auto inspect = std::make_shared<QMetaObject::Connection>();
        *inspect = connect(socket, &QTcpSocket::readyRead, this, [this, socket, inspect, timeout]() {
            const QByteArray peeked = socket->peek(kMaxRequestHead + 1);
            const qsizetype end = peeked.indexOf("\r\n\r\n");
            if (end < 0) {
                if (peeked.size() > kMaxRequestHead) {
                    disconnect(*inspect);
                    Refuse(socket, 431);
                }
                return;
            }
            disconnect(*inspect);
            timeout->stop();
            const auto facts = ParseRequestHead(QByteArrayView(peeked).first(end + 4));
            if (!facts) {
                Refuse(socket, 400);
                return;
            }
            if (facts->chunked || facts->contentLength > kMaxRequestBody) {
                Refuse(socket, facts->chunked ? 411 : 413);
                return;
            }
            // Plain requests are counted by the HTTP handler, handshakes here.
            if (!facts->upgrade.isEmpty()) {
                if (!buckets_[socket->peerAddress().toString()].Take(RemoteServer::kRequestsPerSecond)) {
                    Refuse(socket, 429);
                    return;
                }
                const Verdict verdict = Judge(*facts, policy_);
                if (verdict.status != 0) {
                    Refuse(socket, verdict.status);
                    return;
                }
            }
            Admit(socket);
        });
    }

private:
    void Admit(QTcpSocket* socket) {
        // Counted before Qt's server reads (slots run in the order they were connected).
        auto received = std::make_shared<qint64>(0);
        connect(socket, &QTcpSocket::readyRead, socket, [socket, received]() {
            *received += socket->bytesAvailable();
            if (*received > kMaxConnectionBytes) {
                socket->abort();
            }
        });
        addPendingConnection(socket);
        // The head is already buffered: Qt's server reads it on the next readyRead, so ask for one.
        QTimer::singleShot(0, socket, [socket]() { emit socket->readyRead(); });
    }

    static constexpr int kMaxWaitingConnections = 64; // open connections at once
    int waiting_ = 0;                                 // connections accepted and not yet closed
    const AccessPolicy& policy_;                      // the server's, for as long as the gate listens
    std::map<QString, RateBucket> buckets_;
};

// Qt's HTTP server with one handler for every request: the policy first, then the page at "/".
class HttpFront : public QAbstractHttpServer {
public:
    explicit HttpFront(RemoteServer& owner) : owner_(owner) {}

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
        // A WebSocket handshake passed the gate already; Qt's server upgrades it after this returns,
        // so nothing may be written for it here.
        if (request.value("upgrade").toLower() == "websocket") {
            return true;
        }
        QHttpServerResponder responder = makeResponder(request, socket);
        RequestFacts facts;
        facts.method = request.method() == QHttpServerRequest::Method::Get    ? "GET"
                       : request.method() == QHttpServerRequest::Method::Head ? "HEAD"
                                                                              : "OTHER";
        facts.target = request.url().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        facts.host = request.value("host");
        facts.origin = request.value("origin");
        facts.fetchSite = request.value("sec-fetch-site").toLower();
        facts.contentLength = request.body().size();
        int status = 0;
        if (!buckets_[request.remoteAddress().toString()].Take(RemoteServer::kRequestsPerSecond)) {
            status = 429;
        } else if (const Verdict verdict = Judge(facts, owner_.policy_); verdict.status != 0) {
            status = verdict.status;
        } else if (facts.method == "OTHER") {
            status = 405;
        } else if (request.url().path() != QLatin1String("/")) {
            status = 404;
        }
        if (status != 0) {
            Write(responder, status, kRefusalPolicy, "text/plain; charset=utf-8",
                  QByteArray::number(status) + ' ' + StatusText(status) + '\n');
            return true;
        }
        Write(responder, 200, PagePolicy(facts.host), "text/html; charset=utf-8",
              facts.method == "HEAD" ? QByteArray() : owner_.Page());
        return true;
    }

    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
        QHttpServerResponder responder = makeResponder(request, socket);
        Write(responder, 404, kRefusalPolicy, "text/plain; charset=utf-8", "404 Not Found\n");
    }

private:
    QByteArray PagePolicy(const QByteArray& host) const {
        // The page runs only its own inline script and style (by hash) and talks only to this server's
        // WebSocket; nothing else may load.
        return "default-src 'none'; script-src " + Sha256Source(owner_.script_) + "; style-src " +
               Sha256Source(owner_.style_) + "; connect-src ws://" + host +
               "; img-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
    }

    static void Write(QHttpServerResponder& responder, int status, const QByteArray& policy,
                      const QByteArray& type, const QByteArray& body) {
        responder.writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(status));
        for (const auto& [name, value] : kCommonHeaders) {
            responder.writeHeader(name, value);
        }
        responder.writeHeader("Content-Security-Policy", policy);
        responder.writeHeader("Content-Type", type);
        responder.writeHeader("Content-Length", QByteArray::number(body.size()));
        responder.writeBody(body);
    }

    RemoteServer& owner_;
    std::map<QString, RateBucket> buckets_;
};

RemoteServer::RemoteServer(Desk& desk, QObject* parent)
    : QObject(parent), desk_(desk), poll_(new QTimer(this)) {
    RegisterPageResources();
    const QByteArray html = ReadResource(QStringLiteral(":/remote/page.html"));
    style_ = ReadResource(QStringLiteral(":/remote/page.css"));
    script_ = ReadResource(QStringLiteral(":/remote/page.js"));
    page_ = html;
    page_.replace("/*STYLE*/", style_);
    page_.replace("/*SCRIPT*/", script_);
    // The desk tells of its own changes; the poll catches the ones it cannot tell (the walk's own timer
    // in a pane that does not signal), well inside the 100 ms in which a page must follow.
    poll_->setInterval(40);
    connect(poll_, &QTimer::timeout, this, &RemoteServer::Broadcast);
    connect(&desk_, &Desk::changed, this, &RemoteServer::Broadcast);
}

RemoteServer::~RemoteServer() {
    Stop();
}

bool RemoteServer::Start(const QHostAddress& address, quint16 port, QString& error) {
    Stop();
    policy_.token = MakeToken();
    policy_.address = address;
    policy_.port = port;
    auto front = std::make_unique<HttpFront>(*this);
    auto* gate = new GateServer(policy_, front.get());
    if (!gate->listen(address, port)) {
        error = tr("无法在 %1:%2 上监听：%3").arg(address.toString()).arg(port).arg(gate->errorString());
        policy_ = {};
        return false;
    }
    policy_.port = gate->serverPort(); // port 0 asks the system for one
    front->bind(gate);
    connect(front.get(), &QAbstractHttpServer::newWebSocketConnection, this, &RemoteServer::OnWebSocket);
    front_ = std::move(front);
    lastState_.clear();
    poll_->start();
    emit listeningChanged(true);
    return true;
}

void RemoteServer::Stop() {
    if (!front_) {
        return;
    }
    poll_->stop();
    for (auto& client : clients_) {
        client->socket->disconnect(this);
        client->socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server stopped"));
        client->socket->abort();
    }
    clients_.clear();
    // The gate and every HTTP connection are children of the front: they go with it.
    front_.reset();
    policy_ = {};
    emit clientsChanged(0);
    emit listeningChanged(false);
}

bool RemoteServer::isListening() const {
    return front_ != nullptr;
}

QString RemoteServer::url() const {
    if (!front_) {
        return {};
    }
    return QStringLiteral("http://%1:%2/?token=%3")
        .arg(policy_.address.toString())
        .arg(policy_.port)
        .arg(policy_.token);
}

QByteArray RemoteServer::Page() const {
    return page_;
}

void RemoteServer::OnWebSocket() {
    while (front_ && front_->hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = front_->nextPendingWebSocketConnection();
        if (!socket) {
            continue;
        }
        // The gate checked the handshake already; this is the second lock of the same door.
        const QUrlQuery query(socket->requestUrl());
        const bool tokenOk =
            TokensEqual(query.queryItemValue(QStringLiteral("token")).toLatin1(), policy_.token.toLatin1());
        if (!tokenOk || socket->requestUrl().path() != QLatin1String("/ws")) {
            socket->close(QWebSocketProtocol::CloseCodePolicyViolated, QStringLiteral("unauthorized"));
            socket->abort();
            continue;
        }
        socket->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        socket->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        auto client = std::make_unique<Client>();
        client->socket = std::move(socket);
        Client* raw = client.get();
        QWebSocket* ws = raw->socket.get();
        connect(ws, &QWebSocket::textMessageReceived, this,
                [this, raw](const QString& text) { OnMessage(*raw, text); });
        connect(ws, &QWebSocket::binaryMessageReceived, this,
                [this, raw]() { SendError(*raw, tr("只接受文本消息"), {}); });
        connect(ws, &QWebSocket::disconnected, this, [this, ws]() { Remove(ws); });
        clients_.push_back(std::move(client));
        emit clientsChanged(clientCount());
        lastState_.clear(); // the next broadcast reaches the new page, whatever changed
        Broadcast();
    }
}

void RemoteServer::Remove(QWebSocket* socket) {
    const auto found = std::find_if(clients_.begin(), clients_.end(),
                                    [socket](const auto& client) { return client->socket.get() == socket; });
    if (found == clients_.end()) {
        return;
    }
    // Deleted from the event loop: this runs inside the socket's own signal.
    (*found)->socket.release()->deleteLater();
    clients_.erase(found);
    emit clientsChanged(clientCount());
}

void RemoteServer::SendError(Client& client, const QString& message, const QJsonObject& request) {
    QJsonObject reply{{QStringLiteral("type"), QStringLiteral("error")},
                      {QStringLiteral("message"), message}};
    if (request.contains(QStringLiteral("id"))) {
        reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
    }
    client.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

void RemoteServer::OnMessage(Client& client, const QString& text) {
    if (!client.messages.Take(kMessagesPerSecond)) {
        // One notice a second at most: a flood is not answered by a flood.
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        if (now - client.lastRateError >= 1000) {
            client.lastRateError = now;
            SendError(client, tr("消息太多，请稍后再试"), {});
        }
        return;
    }
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        SendError(client, tr("消息不是 JSON 对象"), {});
        return;
    }
    const QJsonObject message = document.object();
    if (message.value(QStringLiteral("action")).toString() == QLatin1String("echo")) {
        QJsonObject reply{{QStringLiteral("type"), QStringLiteral("echo")}};
        reply.insert(QStringLiteral("id"), message.value(QStringLiteral("id")));
        client.socket->sendTextMessage(
            QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
        return;
    }
    const QString refusal = Perform(message);
    if (!refusal.isEmpty()) {
        SendError(client, refusal, message);
    }
    Broadcast();
}

namespace {

// An integer field of a message: nullopt when it is missing, not a number or not a whole number.
std::optional<std::int32_t> IntegerField(const QJsonObject& message, const QString& name) {
    const QJsonValue value = message.value(name);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<std::int64_t>(number)) || number < -1e9 || number > 1e9) {
        return std::nullopt;
    }
    return static_cast<std::int32_t>(number);
}

} // namespace

QString RemoteServer::Perform(const QJsonObject& message) {
    const QString action = message.value(QStringLiteral("action")).toString();
    const DeskState state = desk_.State();
    if (action == QLatin1String("walk")) {
        return desk_.StartWalk();
    }
    if (action == QLatin1String("step")) {
        const auto delta = IntegerField(message, QStringLiteral("delta"));
        if (!delta) {
            return tr("“step” 需要整数 “delta”");
        }
        return desk_.Step(*delta);
    }
    if (action == QLatin1String("goto")) {
        const auto light = IntegerField(message, QStringLiteral("light"));
        if (!light) {
            return tr("“goto” 需要整数 “light”");
        }
        if (state.count > 0 && (*light < 1 || *light > state.count)) {
            return tr("灯 %1 超出端口范围（1–%2）").arg(*light).arg(state.count);
        }
        return desk_.GoTo(*light);
    }
    if (action == QLatin1String("first")) {
        return desk_.GoTo(1);
    }
    if (action == QLatin1String("last")) {
        return state.count > 0 ? desk_.GoTo(state.count) : desk_.StartWalk();
    }
    if (action == QLatin1String("play")) {
        return desk_.TogglePlay();
    }
    if (action == QLatin1String("pattern")) {
        return desk_.ShowPattern(message.value(QStringLiteral("pattern")).toString());
    }
    if (action == QLatin1String("leave")) {
        return desk_.Leave();
    }
    if (action == QLatin1String("ok")) {
        return desk_.MarkOk();
    }
    if (action == QLatin1String("fault")) {
        const QString note = message.value(QStringLiteral("note")).toString();
        if (note.size() > 500) {
            return tr("备注太长（最多 500 个字符）");
        }
        return desk_.MarkFault(note);
    }
    if (action == QLatin1String("next")) {
        return desk_.NextUntested();
    }
    return tr("未知的操作：%1").arg(action.left(40));
}

void RemoteServer::Broadcast() {
    if (clients_.empty()) {
        return;
    }
    const DeskState state = desk_.State();
    const QJsonObject json{
        {QStringLiteral("type"), QStringLiteral("state")},
        {QStringLiteral("mode"), state.mode},
        {QStringLiteral("controller"), state.controller},
        {QStringLiteral("port"), state.port},
        {QStringLiteral("light"), state.light},
        {QStringLiteral("count"), state.count},
        {QStringLiteral("playing"), state.playing},
        {QStringLiteral("pattern"), state.pattern},
        {QStringLiteral("status"), state.status},
        {QStringLiteral("note"), state.note},
        {QStringLiteral("verified"), state.verified},
        {QStringLiteral("total"), state.total},
        {QStringLiteral("recordProblem"), state.recordProblem},
    };
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    if (text == lastState_) {
        return;
    }
    lastState_ = text;
    const QString message = QString::fromUtf8(text);
    for (const auto& client : clients_) {
        client->socket->sendTextMessage(message);
    }
}

} // namespace lumagrid::remote

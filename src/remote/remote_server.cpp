#include "remote/remote_server.h"

#include "remote/page_texts.h"
#include "remote/walk_coalescer.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <QUrlQuery>
#include <QWebSocket>

#include <algorithm>
#include <optional>

namespace lumagrid::remote {

void RegisterPageResources(); // resources.cpp

namespace {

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
    RateBucket pictures;
    qint64 lastRateError = 0;
};

namespace cm = commissioning;

RemoteServer::RemoteServer(cm::Desk& desk, QObject* parent) : QObject(parent), desk_(desk), protocol_(desk) {
    RegisterPageResources();
    style_ = ReadResource(QStringLiteral(":/remote/page.css"));
    script_ = ReadResource(QStringLiteral(":/remote/page.js"));
    // The page speaks the interface's language as it is now (the application sets it before the server).
    page_ = BuildPage(ReadResource(QStringLiteral(":/remote/page.html")), style_, script_);
    // Every change of the desk reaches the pages: the laptop's, the phones' and the walk's own steps.
    // The estimate and the laptop's draft of a mark are not on the page.
    deskListener_ = desk_.AddListener([this](unsigned changes) {
        if ((changes & ~static_cast<unsigned>(cm::Desk::kEstimate | cm::Desk::kDraft)) != 0U) {
            Broadcast();
        }
    });
    walk_ = new WalkCoalescer(
        kWalkPeriodMs, [this](const WalkCoalescer::Move& move) { ApplyWalk(move); },
        [this]() {
            const cm::Session& session = desk_.session();
            return WalkCoalescer::Position{
                session.light(), session.mode() == cm::Session::Mode::Walk ? session.port().lightCount : 0};
        },
        this);
}

RemoteServer::~RemoteServer() {
    Stop();
    desk_.RemoveListener(deskListener_);
}

bool RemoteServer::Start(const QHostAddress& address, quint16 port, QString& error) {
    Stop();
    policy_.token = MakeToken();
    policy_.address = address;
    policy_.port = port;
    auto gate = std::make_unique<HttpGate>(
        policy_, HttpGate::Page{page_, [this](const QByteArray& host) { return PagePolicy(host); },
                                UnauthorizedPage()});
    if (!gate->listen(address, port)) {
        error = tr("无法在 %1:%2 上监听：%3").arg(address.toString()).arg(port).arg(gate->errorString());
        policy_ = {};
        return false;
    }
    policy_.port = gate->serverPort(); // port 0 asks the system for one
    connect(gate.get(), &HttpGate::newWebSocket, this, &RemoteServer::OnWebSocket);
    gate_ = std::move(gate);
    lastState_.clear();
    lastPorts_.clear();
    emit listeningChanged(true);
    return true;
}

void RemoteServer::Stop() {
    if (!gate_) {
        return;
    }
    for (auto& client : clients_) {
        client->socket->disconnect(this);
        client->socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("server stopped"));
        client->socket->abort();
    }
    clients_.clear();
    walkAsker_.clear();
    camera_.Reset(); // a check reading the phone's camera is told it stopped
    // Every connection not upgraded is a child of the gate: they go with it.
    gate_.reset();
    policy_ = {};
    emit clientsChanged(0);
    emit listeningChanged(false);
}

bool RemoteServer::isListening() const {
    return gate_ != nullptr;
}

QString RemoteServer::url() const {
    if (!gate_) {
        return {};
    }
    return QStringLiteral("http://%1:%2/?token=%3")
        .arg(policy_.address.toString())
        .arg(policy_.port)
        .arg(policy_.token);
}

QByteArray RemoteServer::PagePolicy(const QByteArray& host) const {
    // The page runs only its own inline script and style (by hash) and talks only to this server's
    // WebSocket; nothing else may load. The camera's preview is a stream object, not a load.
    return "default-src 'none'; script-src " + Sha256Source(script_) + "; style-src " + Sha256Source(style_) +
           "; connect-src ws://" + host +
           "; img-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

void RemoteServer::OnWebSocket() {
    while (gate_ && gate_->webSockets().hasPendingConnections()) {
        std::unique_ptr<QWebSocket> socket(gate_->webSockets().nextPendingConnection());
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
        Accept(std::move(socket));
    }
}

void RemoteServer::Accept(std::unique_ptr<QWebSocket> socket) {
    // Qt's limit lets a picture through; text messages are held to kMaxMessageBytes in OnMessage.
    socket->setMaxAllowedIncomingMessageSize(kMaxSocketMessageBytes);
    socket->setMaxAllowedIncomingFrameSize(kMaxSocketMessageBytes);
    auto client = std::make_unique<Client>();
    client->socket = std::move(socket);
    Client* raw = client.get();
    QWebSocket* ws = raw->socket.get();
    connect(ws, &QWebSocket::textMessageReceived, this,
            [this, raw](const QString& text) { OnMessage(*raw, text); });
    connect(ws, &QWebSocket::binaryMessageReceived, this,
            [this, raw](const QByteArray& bytes) { OnPicture(*raw, bytes); });
    connect(ws, &QWebSocket::disconnected, this, [this, ws]() { Remove(ws); });
    clients_.push_back(std::move(client));
    emit clientsChanged(clientCount());
    // The next broadcast reaches the new page, whatever changed.
    lastState_.clear();
    lastPorts_.clear();
    Broadcast();
}

void RemoteServer::Remove(QWebSocket* socket) {
    const auto found = std::find_if(clients_.begin(), clients_.end(),
                                    [socket](const auto& client) { return client->socket.get() == socket; });
    if (found == clients_.end()) {
        return;
    }
    camera_.Release(socket);
    // Deleted from the event loop: this runs inside the socket's own signal.
    (*found)->socket.release()->deleteLater();
    clients_.erase(found);
    emit clientsChanged(clientCount());
}

void RemoteServer::SendError(Client& client, const QString& message, const QJsonObject& request) {
    client.socket->sendTextMessage(QString::fromUtf8(Protocol::ErrorMessage(message, request)));
}

bool RemoteServer::Throttled(Client& client) {
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (client.messages.Take(kMessagesPerSecond, now)) {
        return false;
    }
    // One notice a second at most: a flood is not answered by a flood.
    if (now - client.lastRateError >= 1000) {
        client.lastRateError = now;
        SendError(client, tr("消息太多，请稍后再试"), {});
    }
    return true;
}

void RemoteServer::OnMessage(Client& client, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    if (static_cast<quint64>(bytes.size()) > kMaxMessageBytes) {
        // Not from the page: its messages are a few hundred bytes.
        client.socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("message too large"));
        return;
    }
    if (Throttled(client)) {
        return;
    }
    const Protocol::Outcome outcome = protocol_.Handle(bytes, [this]() { walk_->Flush(); });
    if (outcome.action == QLatin1String("camera")) {
        camera_.Release(client.socket.get());
    }
    if (!outcome.refusal.isEmpty()) {
        SendError(client, outcome.refusal, outcome.request);
    } else if (outcome.move) {
        // Painted now or at the end of the period, with every other move in it; the answer and the
        // broadcast follow the paint.
        walkAsker_ = client.socket.get();
        walkRequest_ = outcome.request;
        walk_->Add(*outcome.move);
        return;
    }
    if (!outcome.reply.isEmpty()) {
        client.socket->sendTextMessage(QString::fromUtf8(outcome.reply));
    }
    Broadcast();
}

void RemoteServer::OnPicture(Client& client, const QByteArray& bytes) {
    const QString refusal =
        camera_.Take(client.socket.get(), client.pictures, bytes, QDateTime::currentMSecsSinceEpoch());
    QJsonObject reply;
    if (refusal.isEmpty()) {
        reply = {{QStringLiteral("type"), QStringLiteral("frame")},
                 {QStringLiteral("accepted"), static_cast<qint64>(camera_.accepted())}};
    } else {
        reply = {{QStringLiteral("type"), QStringLiteral("error")},
                 {QStringLiteral("frame"), true},
                 {QStringLiteral("message"), refusal}};
    }
    client.socket->sendTextMessage(QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact)));
}

void RemoteServer::TellCameraProgress(int done, int total) {
    const QJsonObject message{{QStringLiteral("type"), QStringLiteral("camera")},
                              {QStringLiteral("done"), done},
                              {QStringLiteral("total"), total}};
    SendToAll(QJsonDocument(message).toJson(QJsonDocument::Compact));
}

void RemoteServer::ApplyWalk(const WalkCoalescer::Move& move) {
    const QString refusal = protocol_.ApplyWalk(move);
    if (!refusal.isEmpty() && walkAsker_ != nullptr) {
        const auto asker = std::find_if(clients_.begin(), clients_.end(), [this](const auto& client) {
            return client->socket.get() == walkAsker_.data();
        });
        if (asker != clients_.end()) {
            SendError(**asker, refusal, walkRequest_);
        }
    }
    Broadcast();
}

void RemoteServer::SendToAll(const QByteArray& message) {
    const QString text = QString::fromUtf8(message);
    for (const auto& client : clients_) {
        client->socket->sendTextMessage(text);
    }
}

void RemoteServer::Broadcast() {
    if (clients_.empty()) {
        return;
    }
    // The ports first: a page shows the state's port as chosen in its list.
    QByteArray ports = protocol_.PortsMessage();
    if (ports != lastPorts_) {
        lastPorts_ = ports;
        SendToAll(ports);
    }
    QByteArray state = protocol_.StateMessage();
    if (state != lastState_) {
        lastState_ = state;
        SendToAll(state);
    }
}

} // namespace lumagrid::remote

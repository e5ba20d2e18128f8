#include "remote/remote_server.h"

#include "commissioning/report.h"
#include "remote/walk_coalescer.h"

#include <QCoreApplication>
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
    qint64 lastRateError = 0;
};

namespace cm = commissioning;

QString Words(const cm::DeskText& text) {
    if (text.empty()) {
        return {};
    }
    const std::string source(text.text);
    const QString said = QCoreApplication::translate(text.context, source.c_str());
    return source.find("%1") == std::string::npos ? said : said.arg(QString::fromStdString(text.arg));
}

RemoteServer::RemoteServer(cm::Desk& desk, QObject* parent) : QObject(parent), desk_(desk) {
    RegisterPageResources();
    const QByteArray html = ReadResource(QStringLiteral(":/remote/page.html"));
    style_ = ReadResource(QStringLiteral(":/remote/page.css"));
    script_ = ReadResource(QStringLiteral(":/remote/page.js"));
    page_ = html;
    page_.replace("/*STYLE*/", style_);
    page_.replace("/*SCRIPT*/", script_);
    // Every change of the desk reaches the pages: the laptop's, the phones' and the walk's own steps.
    // The estimate and the laptop's draft of a mark are not on the page.
    deskListener_ = desk_.AddListener([this](unsigned changes) {
        if ((changes & ~static_cast<unsigned>(cm::Desk::kEstimate | cm::Desk::kDraft)) != 0U) {
            Broadcast();
        }
    });
    walk_ = new WalkCoalescer(
        kWalkPeriodMs, [this](const WalkCoalescer::Move& move) { ApplyWalk(move.absolute, move.value); },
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
        policy_, HttpGate::Page{page_, [this](const QByteArray& host) { return PagePolicy(host); }});
    if (!gate->listen(address, port)) {
        error = tr("无法在 %1:%2 上监听：%3").arg(address.toString()).arg(port).arg(gate->errorString());
        policy_ = {};
        return false;
    }
    policy_.port = gate->serverPort(); // port 0 asks the system for one
    connect(gate.get(), &HttpGate::newWebSocket, this, &RemoteServer::OnWebSocket);
    gate_ = std::move(gate);
    lastState_.clear();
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
    // WebSocket; nothing else may load.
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
    if (!client.messages.Take(kMessagesPerSecond, QDateTime::currentMSecsSinceEpoch())) {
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
    std::optional<WalkCoalescer::Move> move;
    const QString refusal = Perform(message, move);
    if (!refusal.isEmpty()) {
        SendError(client, refusal, message);
    } else if (move) {
        // Painted now or at the end of the period, with every other move in it; the answer and the
        // broadcast follow the paint.
        walkAsker_ = client.socket.get();
        walkRequest_ = message;
        walk_->Add(*move);
        return;
    }
    Broadcast();
}

void RemoteServer::ApplyWalk(bool absolute, std::int32_t value) {
    const QString refusal = Words(
        desk_.Text(absolute ? desk_.GoTo(value, cm::Caller::Phone) : desk_.Step(value, cm::Caller::Phone)));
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

QString RemoteServer::Perform(const QJsonObject& message, std::optional<WalkCoalescer::Move>& move) {
    const QString action = message.value(QStringLiteral("action")).toString();
    // The walk's moves are checked here and left to the caller to merge.
    if (action == QLatin1String("step")) {
        const auto delta = IntegerField(message, QStringLiteral("delta"));
        if (!delta) {
            return tr("“step” 需要整数 “delta”");
        }
        move = WalkCoalescer::Move{false, *delta};
        return {};
    }
    if (action == QLatin1String("goto")) {
        const auto light = IntegerField(message, QStringLiteral("light"));
        if (!light) {
            return tr("“goto” 需要整数 “light”");
        }
        const std::int32_t count = ShownCount();
        if (count > 0 && (*light < 1 || *light > count)) {
            return tr("灯 %1 超出端口范围（1–%2）").arg(*light).arg(count);
        }
        move = WalkCoalescer::Move{true, *light};
        return {};
    }
    if (action == QLatin1String("first")) {
        move = WalkCoalescer::Move{true, 1};
        return {};
    }
    if (action == QLatin1String("last")) {
        if (const std::int32_t count = ShownCount(); count > 0) {
            move = WalkCoalescer::Move{true, count};
            return {};
        }
    }
    // Every other operation finds the walk where the phones' moves so far have left it.
    walk_->Flush();
    if (action == QLatin1String("last") || action == QLatin1String("walk")) {
        return Words(desk_.Text(desk_.StartWalk(false, cm::Caller::Phone)));
    }
    if (action == QLatin1String("play")) {
        return Words(desk_.Text(desk_.TogglePlay(cm::Caller::Phone)));
    }
    if (action == QLatin1String("pattern")) {
        const std::string id = message.value(QStringLiteral("pattern")).toString().toStdString();
        return Words(desk_.Text(desk_.ShowPattern(id, cm::Caller::Phone)));
    }
    if (action == QLatin1String("leave")) {
        desk_.Leave();
        return {};
    }
    if (action == QLatin1String("ok")) {
        return Words(desk_.Text(desk_.MarkOk(cm::Caller::Phone)));
    }
    if (action == QLatin1String("fault")) {
        const QString note = message.value(QStringLiteral("note")).toString();
        if (note.size() > 500) {
            return tr("备注太长（最多 500 个字符）");
        }
        return Words(desk_.Text(desk_.MarkFault(note.toStdString(), cm::Caller::Phone)));
    }
    if (action == QLatin1String("next")) {
        return Words(desk_.Text(desk_.NextUntested()));
    }
    return tr("未知的操作：%1").arg(action.left(40));
}

std::int32_t RemoteServer::ShownCount() const {
    const auto port = desk_.ShownPort();
    return port && port->valid() ? port->lightCount : 0;
}

void RemoteServer::Broadcast() {
    if (clients_.empty()) {
        return;
    }
    const cm::DeskState state = desk_.State();
    const bool port = state.port.valid();
    const QJsonObject json{
        {QStringLiteral("type"), QStringLiteral("state")},
        {QStringLiteral("mode"), QString::fromLatin1(cm::ModeKey(state.mode))},
        {QStringLiteral("controller"), port ? state.port.controller + 1 : 0},
        {QStringLiteral("port"), port ? state.port.physicalPort + 1 : 0},
        {QStringLiteral("light"), state.light},
        {QStringLiteral("count"), port ? state.port.lightCount : 0},
        {QStringLiteral("playing"), state.playing},
        {QStringLiteral("pattern"), state.mode == cm::Session::Mode::Pattern
                                        ? QString::fromLatin1(cm::PatternId(state.pattern))
                                        : QString()},
        {QStringLiteral("status"), QString::fromLatin1(cm::StatusKey(state.status))},
        {QStringLiteral("note"), QString::fromStdString(state.note)},
        {QStringLiteral("verified"), state.progress.tested()},
        {QStringLiteral("total"), state.progress.total()},
        {QStringLiteral("recordProblem"), state.recordWorks ? QString() : Words(desk_.RecordText())},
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

#pragma once

#include "commissioning/desk.h"
#include "remote/http_gate.h"
#include "remote/request_policy.h"
#include "remote/walk_coalescer.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class QWebSocket;

namespace lumagrid::remote {

struct Client;

// A text of the desk in the interface's language, as the phone is told it.
QString Words(const commissioning::DeskText& text);

// The phone page's server: serves the page (from the application's resources) at "/" and the desk over
// a WebSocket at "/ws", both only with the token of this start. Every page connected gets the desk's
// state at once and again whenever the desk says it changed, whoever changed it (the laptop, a phone,
// the walk's own steps); the page's buttons arrive as JSON
// messages and are turned into the desk's operations. Walk moves (step, goto, first, last) are merged so
// that the walk paints at most once per kWalkPeriodMs, whatever the number of phones and messages; an
// error of a merged move goes to the page that sent the last of them.
//
// The WebSocket protocol, one JSON object per text message:
//   page -> server  {"action": "walk" | "first" | "last" | "play" | "leave" | "ok" | "next" | "echo"}
//                   {"action": "step", "delta": N}   {"action": "goto", "light": N}
//                   {"action": "pattern", "pattern": ID}   {"action": "fault", "note": TEXT}
//                   ("id": any value is echoed back with an error or an echo)
//   server -> page  {"type": "state", "mode", "controller", "port", "light", "count", "playing", "pattern",
//                    "status", "note", "verified", "total", "recordProblem"} (see Broadcast)
//                   {"type": "error", "message": TEXT, "id": …}   {"type": "echo", "id": …}
//
// User-interface thread only: the desk's operations run where the desk's buttons run.
class RemoteServer : public QObject {
    Q_OBJECT

public:
    // The desk must outlive the server.
    explicit RemoteServer(commissioning::Desk& desk, QObject* parent = nullptr);
    ~RemoteServer() override;

    // Listens on `address`:`port` with a new token. false, with `error` saying why (a port already
    // taken, an address that is not this machine's), when it cannot listen; a running server is stopped
    // first either way.
    bool Start(const QHostAddress& address, quint16 port, QString& error);
    // Closes every connection and stops listening; the token is forgotten.
    void Stop();

    bool isListening() const;
    // "http://ADDR:PORT/?token=TOKEN" while listening, else empty.
    QString url() const;
    const QString& token() const { return policy_.token; }
    quint16 port() const { return policy_.port; }
    int clientCount() const { return static_cast<int>(clients_.size()); }

    // How many messages a connected page may send per second (a burst of twice as many is let through).
    static constexpr int kMessagesPerSecond = 100;
    // How many requests one address may make per second (with the same burst).
    static constexpr int kRequestsPerSecond = HttpGate::kRequestsPerSecond;
    // One frame period of the output: a walk paints at most once in it.
    static constexpr int kWalkPeriodMs = 40;

signals:
    void listeningChanged(bool listening);
    void clientsChanged(int count);

private:
    void OnWebSocket();
    void OnMessage(Client& client, const QString& text);
    // Runs the message's operation and returns why it was refused (empty: done); a walk move is only
    // checked and put in `move`.
    QString Perform(const QJsonObject& message, std::optional<WalkCoalescer::Move>& move);
    void ApplyWalk(bool absolute, std::int32_t value);
    void SendError(Client& client, const QString& message, const QJsonObject& request);
    // Sends the desk's state to every page unless it is what they got last: mode ("idle", "walk",
    // "pattern"), controller and port as the installer reads them (1-based, the port is the socket; 0:
    // none), light (0 unless walking) and count of that port, playing, pattern (its id while one is
    // shown), status ("untested", "ok", "fault") and note of the port's record, verified (ports marked
    // ok or fault) and total, recordProblem (why there is no record; empty while it works).
    void Broadcast();
    std::int32_t ShownCount() const;
    void Remove(QWebSocket* socket);
    QByteArray PagePolicy(const QByteArray& host) const;

    commissioning::Desk& desk_;
    int deskListener_ = 0;
    AccessPolicy policy_;
    std::unique_ptr<HttpGate> gate_;
    std::vector<std::unique_ptr<Client>> clients_;
    WalkCoalescer* walk_ = nullptr;
    QPointer<QWebSocket> walkAsker_; // who sent the last walk move merged, and the message
    QJsonObject walkRequest_;
    QByteArray lastState_;
    QByteArray style_; // the page's inline style and script, whose hashes the page's policy allows
    QByteArray script_;
    QByteArray page_;
};

} // namespace lumagrid::remote

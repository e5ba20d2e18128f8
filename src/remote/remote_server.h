#pragma once

#include "camera/camera_source.h"
#include "commissioning/desk.h"
#include "remote/http_gate.h"
#include "remote/phone_camera.h"
#include "remote/remote_protocol.h"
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

// The phone page's server: serves the page (from the application's resources, in the interface's
// language) at "/" and the desk over a WebSocket at "/ws", both only with the token of this start. Every
// page connected gets the desk's state and its ports at once and again whenever the desk says they
// changed, whoever changed them (the laptop, a phone, the walk's own steps); the page's text messages are
// the desk's operations (Protocol says which). Walk moves (step, goto, first, last) are merged so that the
// walk paints at most once per kWalkPeriodMs, whatever the number of phones and messages; an error of a
// merged move goes to the page that sent the last of them.
//
// Binary messages are the page's camera pictures (JPEG), taken by PhoneCamera: each is answered with
// {"type": "frame", "accepted": N} or {"type": "error", "frame": true, "message": …}, and the connection
// stays open either way. TellCameraProgress sends the camera check's progress to every page as
// {"type": "camera", "done": K, "total": N} (total 0: the check ended).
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

    // Opens the camera of the phone page that sends pictures now, for the camera check: nullptr with
    // "no phone camera connected" while the server does not run or no page sends. Call the opener on the
    // user-interface thread; the source it returns ends when that page stops its camera, goes, or the
    // server stops, and must not be waited on from the user-interface thread (it waits for pictures
    // that thread receives; Next with a zero timeout only looks).
    camera::CameraOpener CameraOpener() const { return camera_.Opener(); }
    // Pictures taken from the page that sends now.
    std::uint64_t cameraPictures() const { return camera_.accepted(); }
    // Tells every page how far the camera check is: step `done` of `total`; total 0 when it ended.
    void TellCameraProgress(int done, int total);

    // How many messages a connected page may send per second (a burst of twice as many is let through).
    static constexpr int kMessagesPerSecond = 100;
    // How many requests one address may make per second (with the same burst).
    static constexpr int kRequestsPerSecond = HttpGate::kRequestsPerSecond;
    // One frame period of the output: a walk paints at most once in it.
    static constexpr int kWalkPeriodMs = 40;
    // A WebSocket message larger than this closes its connection (Qt's own limit); the page's messages
    // are checked against their own limits below it (kMaxMessageBytes, PhoneCamera::kMaxFrameBytes) and
    // answered.
    static constexpr qint64 kMaxSocketMessageBytes = qint64{2} * PhoneCamera::kMaxFrameBytes;

signals:
    void listeningChanged(bool listening);
    void clientsChanged(int count);

private:
    void OnWebSocket();
    void Accept(std::unique_ptr<QWebSocket> socket);
    void OnMessage(Client& client, const QString& text);
    void OnPicture(Client& client, const QByteArray& bytes);
    bool Throttled(Client& client);
    void ApplyWalk(const WalkCoalescer::Move& move);
    void SendError(Client& client, const QString& message, const QJsonObject& request);
    // Sends the desk's state (Protocol::StateMessage) and its ports (Protocol::PortsMessage) to every
    // page, each unless it is what they got last.
    void Broadcast();
    void SendToAll(const QByteArray& message);
    void Remove(QWebSocket* socket);
    QByteArray PagePolicy(const QByteArray& host) const;

    commissioning::Desk& desk_;
    Protocol protocol_;
    PhoneCamera camera_;
    int deskListener_ = 0;
    AccessPolicy policy_;
    std::unique_ptr<HttpGate> gate_;
    std::vector<std::unique_ptr<Client>> clients_;
    WalkCoalescer* walk_ = nullptr;
    QPointer<QWebSocket> walkAsker_; // who sent the last walk move merged, and the message
    QJsonObject walkRequest_;
    QByteArray lastState_;
    QByteArray lastPorts_;
    QByteArray style_; // the page's inline style and script, whose hashes the page's policy allows
    QByteArray script_;
    QByteArray page_;
};

} // namespace lumagrid::remote

#pragma once

#include "commissioning/desk.h"
#include "remote/walk_coalescer.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace lumagrid::remote {

// A text of the desk in the interface's language, as the phone is told it.
QString Words(const commissioning::DeskText& text);

// The phone page's protocol over the desk, without the connection: one JSON object per text message.
//
//   page -> server  {"action": "walk" | "first" | "last" | "play" | "leave" | "ok" | "next" | "back" |
//   "echo"}
//                   {"action": "step", "delta": N}   {"action": "goto", "light": N}
//                   {"action": "pattern", "pattern": ID}   {"action": "fault", "note": TEXT}
//                   {"action": "port", "controller": C, "port": P} (1-based, as the installer reads them)
//                   {"action": "camera", "on": false} (the page stopped its camera)
//                   ("id": any value is echoed back with an error, a "done" or an echo)
//   server -> page  {"type": "state", …} (StateMessage)   {"type": "ports", …} (PortsMessage)
//                   {"type": "error", "message": TEXT, "id": …}   {"type": "echo", "id": …}
//                   {"type": "done", "id": …} (an operation of a message with an id was done)
//
// "back" returns to the port that was current before the current one, whoever changed it. User-interface
// thread only, as the desk.
class Protocol {
    Q_DECLARE_TR_FUNCTIONS(lumagrid::remote::Protocol)

public:
    // What one message asks of the server.
    struct Outcome {
        QJsonObject request; // the message as read (empty when it was not a JSON object)
        QString action;
        QString refusal;                         // why nothing was done; empty: done (or to be done)
        std::optional<WalkCoalescer::Move> move; // a walk move, checked, for the caller to merge and apply
        QByteArray reply;                        // for the sender alone: an echo or a "done"
    };

    // The desk must outlive the protocol.
    explicit Protocol(commissioning::Desk& desk);
    ~Protocol();
    Protocol(const Protocol&) = delete;
    Protocol& operator=(const Protocol&) = delete;

    // Reads one text message and runs its operation, except a walk move, which is only checked.
    // `beforeOperation` runs before any operation that is not a walk move (the server applies the
    // walk's merged moves there, so the operation finds the walk where the phones left it).
    Outcome Handle(QByteArrayView text, const std::function<void()>& beforeOperation = {});
    // Applies a walk move; why it was refused, or empty.
    QString ApplyWalk(const WalkCoalescer::Move& move);

    // The desk's state: mode ("idle", "walk", "pattern"), controller and port as the installer reads
    // them (1-based, the port is the socket; 0: none), light (0 unless walking) and count of that port,
    // playing, pattern (its id while one is shown), status ("untested", "ok", "fault") and note of the
    // port's record, ok, fault and untested ports, complete (every port marked), verified (ok + fault)
    // and total, recordProblem (why there is no record; empty while it works).
    QByteArray StateMessage() const;
    // Every port with lights: [{"controller", "port", "count", "status"}] in the desk's order.
    QByteArray PortsMessage() const;
    static QByteArray ErrorMessage(const QString& message, const QJsonObject& request);

private:
    QString Perform(const QString& action, const QJsonObject& message,
                    std::optional<WalkCoalescer::Move>& move, const std::function<void()>& beforeOperation);
    QString CheckWalkMove(const QString& action, const QJsonObject& message,
                          std::optional<WalkCoalescer::Move>& move) const;
    QString PerformOperation(const QString& action, const QJsonObject& message);
    QString ChoosePort(const QJsonObject& message);
    QString Back();
    void FollowCurrentPort();
    std::int32_t ShownCount() const;

    commissioning::Desk& desk_;
    int listener_ = 0;
    std::optional<commissioning::PortRef>
        current_; // the desk's current port as last seen, and the one before
    std::optional<commissioning::PortRef> previous_;
};

// One message in, every message the page would get back out (its answers, then the desk's state),
// one per line; walk moves are applied at once. The fuzz target's entry: any bytes may come in.
QByteArray HandleMessage(commissioning::Desk& desk, QByteArrayView bytes);

} // namespace lumagrid::remote

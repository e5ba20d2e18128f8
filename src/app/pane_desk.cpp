/*
 * Turns each phone request into a call on the pane and answers with an empty string on success or
 * a translated reason. Checks run first and return before the pane acts: stepping goes through
 * EnsureWalk and StartWalk to ChooseAPort, marking goes through CanMark to ChooseAPort. No walk,
 * pattern or record state is kept here; State reads it afresh from the pane and the document on
 * each call.
 */
#include "app/pane_desk.h"

#include "commissioning/ports.h"
#include "commissioning/progress.h"
#include "document/lumagrid_doc.h"
#include "panes/commissioning_pane.h"

#include <mutex>

namespace lumagrid {

namespace cm = commissioning;

namespace {

// Untested leaves the switch for the final return, which also catches a value outside the enum.
QString StatusName(cm::PortStatus status) {
    switch (status) {
    case cm::PortStatus::Ok:
        return QStringLiteral("ok");
    case cm::PortStatus::Fault:
        return QStringLiteral("fault");
    case cm::PortStatus::Untested:
        break;
    }
    return QStringLiteral("untested");
}

// The pane's reason for a mark not saved, as the phone is told it.
QString Failure(const QString& reason) {
    return reason.isEmpty() ? PaneDesk::tr("记录未保存") : reason;
}

} // namespace

PaneDesk::PaneDesk(CLumagridDoc& document, CommissioningPane& pane, QObject* parent)
    : remote::Desk(parent), document_(document), pane_(pane) {}

remote::DeskState PaneDesk::State() const {
    remote::DeskState state;
    const cm::Session& session = pane_.session();
    std::optional<cm::PortRef> port;
    // Walk and Pattern take the port from the session; Idle falls back on the document's
    // selection, where a negative index means nothing is chosen.
    switch (session.mode()) {
    case cm::Session::Mode::Walk:
        state.mode = QStringLiteral("walk");
        port = session.port();
        break;
    case cm::Session::Mode::Pattern:
        state.mode = QStringLiteral("pattern");
        // The enum value is the index into kPatternIds, so both must keep the same order;
        // ShowPattern relies on the same match in reverse.
        state.pattern = QString::fromLatin1(remote::kPatternIds[static_cast<int>(session.pattern())]);
        port = session.port();
        break;
    case cm::Session::Mode::Idle:
        if (document_.currentController() >= 0 && document_.currentPort() >= 0) {
            port = cm::FindPort(document_, document_.currentController(), document_.currentPort());
        }
        break;
    }
    if (port && port->valid()) {
        // The phone counts from one: controller 0, port 3 is reported as 1 and 4. RecordOf below
        // still takes the zero-based pair.
        state.controller = port->controller + 1;
        state.port = port->physicalPort + 1;
        state.count = port->lightCount;
        if (const auto record = pane_.RecordOf(port->controller, port->physicalPort)) {
            state.status = StatusName(record->status);
            state.note = QString::fromStdString(record->note);
        }
    }
    state.light = session.light();
    state.playing = pane_.autoStepping();
    const cm::Progress progress = cm::CountProgress(cm::ListPorts(document_), pane_.latestMarks());
    state.verified = progress.tested();
    state.total = progress.total();
    if (pane_.database() == nullptr) {
        state.recordProblem = pane_.recordMessage();
    }
    return state;
}

// Keeps a selection that FindPort still finds; otherwise selects the first port with at least one
// light and an entry in the node tree. That selection stays even if the caller's next step fails.
QString PaneDesk::ChooseAPort() {
    if (document_.currentController() >= 0 && document_.currentPort() >= 0 &&
        cm::FindPort(document_, document_.currentController(), document_.currentPort())) {
        return {};
    }
    const auto& nodes = document_.nodes();
    for (const cm::PortRef& port : cm::ListPorts(document_)) {
        if (port.lightCount < 1 || static_cast<std::size_t>(port.controller) >= nodes.size()) {
            continue;
        }
        const auto& children = nodes[static_cast<std::size_t>(port.controller)]->children;
        if (static_cast<std::size_t>(port.portIndex) < children.size()) {
            // Held for SelectPort and released on return, before the caller goes on to the pane.
            const std::lock_guard guard(document_.stateLock);
            document_.SelectPort(*children[static_cast<std::size_t>(port.portIndex)]);
            return {};
        }
    }
    return tr("没有可走查的端口");
}

QString PaneDesk::EnsureWalk() {
    // A pattern on show is not a walk, so a step asked for then starts one.
    if (pane_.session().mode() == cm::Session::Mode::Walk) {
        return {};
    }
    return StartWalk();
}

QString PaneDesk::StartWalk() {
    if (QString why = ChooseAPort(); !why.isEmpty()) {
        return why;
    }
    return pane_.StartWalk(false) ? QString() : tr("没有可走查的端口");
}

QString PaneDesk::Step(std::int32_t delta) {
    if (QString why = EnsureWalk(); !why.isEmpty()) {
        return why;
    }
    pane_.StepBy(delta);
    return {};
}

QString PaneDesk::GoTo(std::int32_t light) {
    if (QString why = EnsureWalk(); !why.isEmpty()) {
        return why;
    }
    pane_.JumpTo(light);
    return {};
}

QString PaneDesk::TogglePlay() {
    // Only starting needs a walk; a stop goes straight to the pane and cannot be refused for lack
    // of a port.
    if (!pane_.autoStepping()) {
        if (QString why = EnsureWalk(); !why.isEmpty()) {
            return why;
        }
    }
    pane_.ToggleAutoStep();
    return {};
}

QString PaneDesk::ShowPattern(const QString& pattern) {
    for (int i = 0; i < cm::kPatternCount; ++i) {
        // The id is matched before a port is chosen, so an unknown id leaves the selection alone.
        if (pattern == QLatin1String(remote::kPatternIds[i])) {
            if (QString why = ChooseAPort(); !why.isEmpty()) {
                return why;
            }
            return pane_.ShowPattern(static_cast<cm::Pattern>(i)) ? QString() : tr("没有可走查的端口");
        }
    }
    return tr("未知的图案");
}

QString PaneDesk::Leave() {
    pane_.Leave();
    return {};
}

QString PaneDesk::CanMark() {
    if (QString why = ChooseAPort(); !why.isEmpty()) {
        return why;
    }
    // The null test must come first, as readOnly() is called on the same pointer.
    if (pane_.database() == nullptr || pane_.database()->readOnly()) {
        return pane_.recordMessage().isEmpty() ? tr("没有调试记录。") : pane_.recordMessage();
    }
    return {};
}

QString PaneDesk::MarkOk() {
    if (QString why = CanMark(); !why.isEmpty()) {
        return why;
    }
    // The pane may leave its reason here; if it stays empty, Failure supplies a general one.
    QString failure;
    return pane_.MarkOk(cm::MarkSource::Phone, &failure) ? QString() : Failure(failure);
}

QString PaneDesk::MarkFault(const QString& note) {
    if (QString why = CanMark(); !why.isEmpty()) {
        return why;
    }
    QString failure;
    return pane_.MarkFault(note, cm::MarkSource::Phone, &failure) ? QString() : Failure(failure);
}

QString PaneDesk::NextUntested() {
    // Counting first keeps the two refusals apart: with nothing untested the pane is not called at
    // all.
    if (cm::CountProgress(cm::ListPorts(document_), pane_.latestMarks()).untested > 0) {
        return pane_.NextUntested() ? QString() : tr("没有可走查的端口");
    }
    return tr("所有端口都已验证。");
}

} // namespace lumagrid

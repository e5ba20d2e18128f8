/*
 * Runs the desk's operations on a lighting session over one document and keeps the test record of
 * each port. Operations take their port from ChosenPort, change the session while holding the
 * document's stateLock, let go of the lock and then emit changed(), so listeners are not called
 * with it held. They return an empty string on success, otherwise a translated reason for the
 * refusal. Marks go to the database and are mirrored in recordCache_, which State and NextUntested
 * read instead of the database.
 */
#include "remote/session_desk.h"

#include "commissioning/ports.h"
#include "document/lumagrid_doc.h"

#include <QDateTime>
#include <QTimer>

#include <mutex>

namespace lumagrid::remote {

using commissioning::Pattern;
using commissioning::PortRecord;
using commissioning::PortRef;
using commissioning::PortStatus;
using commissioning::Scope;
using commissioning::Session;

namespace {

// Untested shares the fallback after the switch, so a value outside the enumeration also reads as
// "untested".
QString StatusName(PortStatus status) {
    switch (status) {
    case PortStatus::Ok:
        return QStringLiteral("ok");
    case PortStatus::Fault:
        return QStringLiteral("fault");
    case PortStatus::Untested:
        break;
    }
    return QStringLiteral("untested");
}

} // namespace

SessionDesk::SessionDesk(CLumagridDoc& document, QObject* parent)
    : Desk(parent), document_(document), session_(document), play_(new QTimer(this)) {
    play_->setInterval(400);
    connect(play_, &QTimer::timeout, this, &SessionDesk::PlayTick);
}

SessionDesk::~SessionDesk() = default;

void SessionDesk::SetPlayInterval(int milliseconds) {
    play_->setInterval(milliseconds);
}

// Drops everything tied to the previous wiring before opening the new one. An empty path leaves no
// database and no recordProblem_, and Mark then asks for a wiring file; a failed open keeps the
// database's own message instead.
void SessionDesk::OnWiringLoaded(const std::string& wiringPath) {
    StopPlay();
    {
        const std::lock_guard guard(document_.stateLock);
        session_.Forget();
    }
    // The table was built on *database_, so it has to go before the database does.
    records_.reset();
    database_.reset();
    recordCache_.clear();
    recordProblem_.clear();
    if (!wiringPath.empty()) {
        commissioning::RecordDatabase::OpenError error;
        database_ = commissioning::RecordDatabase::Open(wiringPath, error);
        if (database_) {
            records_ = std::make_unique<commissioning::PortRecordTable>(*database_);
            for (const PortRecord& record : records_->All()) {
                recordCache_[{record.controller, record.physicalPort}] = record;
            }
        } else {
            recordProblem_ = QString::fromStdString(error.message);
        }
    }
    emit changed();
}

// The session's port wins while a walk or pattern runs, then the document's selection, then the
// first listed port with lights. A selected port without lights is passed over, so outside a
// session the result has at least one light; nullopt means no port has any.
std::optional<PortRef> SessionDesk::ChosenPort() const {
    if (session_.mode() != Session::Mode::Idle) {
        return session_.port();
    }
    if (document_.currentController() >= 0 && document_.currentPort() >= 0) {
        const auto found =
            commissioning::FindPort(document_, document_.currentController(), document_.currentPort());
        if (found && found->lightCount > 0) {
            return found;
        }
    }
    for (const PortRef& port : commissioning::ListPorts(document_)) {
        if (port.lightCount > 0) {
            return port;
        }
    }
    return std::nullopt;
}

DeskState SessionDesk::State() const {
    DeskState state;
    switch (session_.mode()) {
    case Session::Mode::Walk:
        state.mode = QStringLiteral("walk");
        break;
    case Session::Mode::Pattern:
        state.mode = QStringLiteral("pattern");
        // The enumerator's value is the index into kPatternIds, and ShowPattern casts the index
        // back, so both must keep the same order.
        state.pattern = QString::fromLatin1(kPatternIds[static_cast<int>(session_.pattern())]);
        break;
    case Session::Mode::Idle:
        break;
    }
    if (const auto port = ChosenPort()) {
        // Indexes count from 0 in the document and from 1 in the state: controller 0, port 3 is
        // reported as 1 and 4.
        state.controller = port->controller + 1;
        state.port = port->physicalPort + 1;
        state.count = port->lightCount;
        const auto record = recordCache_.find({port->controller, port->physicalPort});
        if (record != recordCache_.end()) {
            state.status = StatusName(record->second.status);
            state.note = QString::fromStdString(record->second.note);
        }
    }
    state.light = session_.light();
    state.playing = play_->isActive();
    for (const PortRef& port : commissioning::ListPorts(document_)) {
        if (port.lightCount < 1) {
            continue;
        }
        ++state.total;
        const auto record = recordCache_.find({port.controller, port.physicalPort});
        // A fault counts as verified too: of five ports with lights, two ok and one fault give
        // verified 3 of total 5.
        if (record != recordCache_.end() && record->second.status != PortStatus::Untested) {
            ++state.verified;
        }
    }
    state.recordProblem = recordProblem_;
    return state;
}

// Call this before taking stateLock, because StartWalk takes it itself. From a pattern, the walk
// starts on the pattern's port.
QString SessionDesk::EnsureWalk() {
    if (session_.mode() == Session::Mode::Walk) {
        return {};
    }
    return StartWalk();
}

QString SessionDesk::StartWalk() {
    const auto port = ChosenPort();
    if (!port) {
        return tr("没有可走查的端口");
    }
    {
        const std::lock_guard guard(document_.stateLock);
        if (!session_.StartWalk(*port, session_.walkOptions(), 1)) {
            return tr("没有可走查的端口");
        }
    }
    emit changed();
    return {};
}

QString SessionDesk::Step(std::int32_t delta) {
    if (QString why = EnsureWalk(); !why.isEmpty()) {
        return why;
    }
    {
        const std::lock_guard guard(document_.stateLock);
        // When EnsureWalk has just begun the walk at light 1, delta still applies on top of that
        // start.
        session_.Step(delta);
    }
    emit changed();
    return {};
}

QString SessionDesk::GoTo(std::int32_t light) {
    if (QString why = EnsureWalk(); !why.isEmpty()) {
        return why;
    }
    {
        const std::lock_guard guard(document_.stateLock);
        session_.GoTo(light);
    }
    emit changed();
    return {};
}

QString SessionDesk::TogglePlay() {
    if (play_->isActive()) {
        // Pausing stops only the timer; the session stays in its walk on the current light.
        StopPlay();
        emit changed();
        return {};
    }
    if (QString why = EnsureWalk(); !why.isEmpty()) {
        return why;
    }
    play_->start();
    emit changed();
    return {};
}

void SessionDesk::StopPlay() {
    play_->stop();
}

void SessionDesk::PlayTick() {
    // The end is noticed one tick after the last light is reached: from light 1 of 3, two ticks
    // step and the third stops the timer. Leaving walk mode by other means ends play here as well.
    if (session_.mode() != Session::Mode::Walk || session_.light() >= session_.port().lightCount) {
        StopPlay();
    } else {
        const std::lock_guard guard(document_.stateLock);
        session_.Step(1);
    }
    emit changed();
}

QString SessionDesk::ShowPattern(const QString& pattern) {
    int index = -1;
    for (int i = 0; i < commissioning::kPatternCount; ++i) {
        if (pattern == QLatin1String(kPatternIds[i])) {
            index = i;
        }
    }
    if (index < 0) {
        return tr("未知的图案");
    }
    const auto port = ChosenPort();
    if (!port) {
        return tr("没有可走查的端口");
    }
    // Reached only once the pattern and port are known, so an unknown id or a missing port leaves
    // a running play untouched.
    StopPlay();
    {
        const std::lock_guard guard(document_.stateLock);
        if (!session_.ShowPattern(static_cast<Pattern>(index), Scope::Port, *port)) {
            return tr("没有可走查的端口");
        }
    }
    emit changed();
    return {};
}

QString SessionDesk::Leave() {
    StopPlay();
    {
        const std::lock_guard guard(document_.stateLock);
        session_.Leave();
    }
    emit changed();
    return {};
}

// Replaces the port's whole record, so MarkOk, which passes an empty note, also clears the note of
// an earlier fault.
QString SessionDesk::Mark(PortStatus status, const QString& note) {
    const auto port = ChosenPort();
    if (!port) {
        return tr("没有可走查的端口");
    }
    if (!records_) {
        return recordProblem_.isEmpty() ? tr("没有记录：请先打开接线文件") : recordProblem_;
    }
    PortRecord record;
    record.controller = port->controller;
    record.physicalPort = port->physicalPort;
    record.status = status;
    record.note = note.toStdString();
    record.time = QDateTime::currentSecsSinceEpoch();
    record.operatorName = qgetenv("USER").toStdString();
    try {
        // Written to the database before the cache: if Put throws, the cache keeps the old record
        // and changed() is not emitted.
        records_->Put(record);
    } catch (const commissioning::DatabaseError& error) {
        return QString::fromStdString(error.what());
    }
    recordCache_[{record.controller, record.physicalPort}] = record;
    emit changed();
    return {};
}

QString SessionDesk::MarkOk() {
    return Mark(PortStatus::Ok, {});
}

QString SessionDesk::MarkFault(const QString& note) {
    return Mark(PortStatus::Fault, note);
}

QString SessionDesk::NextUntested() {
    const auto ports = commissioning::ListPorts(document_);
    const auto current = ChosenPort();
    // Search from the port after the current one, round the installation once.
    std::size_t start = 0;
    for (std::size_t i = 0; current && i < ports.size(); ++i) {
        if (ports[i] == *current) {
            // May equal ports.size() when the current port is last; the modulo below wraps it to
            // 0. With four ports and index 2 current, the order is 3, 0, 1, 2, so the current port
            // is tried last and can be chosen again if still untested. An empty list never reaches
            // the modulo.
            start = i + 1;
        }
    }
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const PortRef& port = ports[(start + k) % ports.size()];
        const auto record = recordCache_.find({port.controller, port.physicalPort});
        const bool untested = record == recordCache_.end() || record->second.status == PortStatus::Untested;
        if (port.lightCount > 0 && untested) {
            StopPlay();
            {
                const std::lock_guard guard(document_.stateLock);
                session_.StartWalk(port, session_.walkOptions(), 1);
            }
            emit changed();
            return {};
        }
    }
    return tr("所有端口都已测试");
}

} // namespace lumagrid::remote

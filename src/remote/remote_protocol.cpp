/*
 * Translates between the phones' JSON messages and the commissioning desk. Handle parses a message
 * and either returns a walk move for the caller to apply with ApplyWalk, or performs the operation
 * on the desk at once. Texts travel as refusals: an empty string means success, anything else is
 * the reason to send back. StateMessage and PortsMessage describe the desk to the page, counting
 * controllers and ports from 1 where the desk counts from 0. A listener on the desk remembers the
 * port before the current one, which is what "back" returns to.
 */
#include "remote/remote_protocol.h"

#include "commissioning/report.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <cmath>

namespace lumagrid::remote {

namespace cm = commissioning;

// Empty desk text stays empty, which callers read as "not refused". The argument is filled in only
// if the source has %1, as QString::arg warns when there is no marker to replace.
QString Words(const cm::DeskText& text) {
    if (text.empty()) {
        return {};
    }
    const std::string source(text.text);
    const QString said = QCoreApplication::translate(text.context, source.c_str());
    return source.find("%1") == std::string::npos ? said : said.arg(QString::fromStdString(text.arg));
}

namespace {

QByteArray Compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// An integer field of a message: nullopt when it is missing, not a number or not a whole number.
std::optional<std::int32_t> IntegerField(const QJsonObject& message, const QString& name) {
    const QJsonValue value = message.value(name);
    if (!value.isDouble()) {
        return std::nullopt;
    }
    const double number = value.toDouble();
    // The range first: a number past what an integer holds may not be converted to one to test it.
    if (!(number >= -1e9 && number <= 1e9) || number != std::trunc(number)) {
        return std::nullopt;
    }
    // The checks above leave only whole numbers within a billion either way, which fit 32 bits:
    // 3.0 passes as 3, while 2.5 and 1e12 are refused. Callers can subtract 1 without overflow.
    return static_cast<std::int32_t>(number);
}

// Returns the request's id as it came, of whatever JSON type, so the page can match reply to
// request. Without an id the reply has none.
QJsonObject WithId(QJsonObject reply, const QJsonObject& request) {
    if (request.contains(QStringLiteral("id"))) {
        reply.insert(QStringLiteral("id"), request.value(QStringLiteral("id")));
    }
    return reply;
}

} // namespace

Protocol::Protocol(cm::Desk& desk) : desk_(desk) {
    current_ = desk_.CurrentPort();
    // The listener captures this, so the destructor must remove it, and the desk must outlive the
    // Protocol.
    listener_ = desk_.AddListener([this](unsigned changes) {
        if ((changes & cm::Desk::kPort) != 0U) {
            FollowCurrentPort();
        }
    });
}

Protocol::~Protocol() {
    desk_.RemoveListener(listener_);
}

// Keeps the last two distinct ports. Going from A to B leaves A as previous; a report that finds
// no port, or the same one, changes neither, so "back" still works after a gap.
void Protocol::FollowCurrentPort() {
    const auto now = desk_.CurrentPort();
    if (now && now != current_) {
        previous_ = current_;
        current_ = now;
    }
}

QByteArray Protocol::ErrorMessage(const QString& message, const QJsonObject& request) {
    return Compact(WithId(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("error")}, {QStringLiteral("message"), message}},
        request));
}

// Outcome carries either a refusal, a move still to be applied, or a finished operation with an
// optional reply. beforeOperation runs only ahead of a real operation, not for echo, walk moves or
// refused moves.
Protocol::Outcome Protocol::Handle(QByteArrayView text, const std::function<void()>& beforeOperation) {
    Outcome outcome;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        // The request is still empty here, so an error built from it carries no id.
        outcome.refusal = tr("消息不是 JSON 对象");
        return outcome;
    }
    outcome.request = document.object();
    outcome.action = outcome.request.value(QStringLiteral("action")).toString();
    // Answered before the desk is touched, so an echo changes nothing.
    if (outcome.action == QLatin1String("echo")) {
        outcome.reply = Compact(WithId({{QStringLiteral("type"), QStringLiteral("echo")}}, outcome.request));
        return outcome;
    }
    outcome.refusal = Perform(outcome.action, outcome.request, outcome.move, beforeOperation);
    // "done" goes only to requests with an id, and not for a move: nothing has been applied yet,
    // so success is not known here.
    if (outcome.refusal.isEmpty() && !outcome.move && outcome.request.contains(QStringLiteral("id"))) {
        outcome.reply = Compact(WithId({{QStringLiteral("type"), QStringLiteral("done")}}, outcome.request));
    }
    return outcome;
}

QString Protocol::Perform(const QString& action, const QJsonObject& message,
                          std::optional<WalkCoalescer::Move>& move,
                          const std::function<void()>& beforeOperation) {
    // Three results: a refusal, a move, or neither, and only the last goes on to PerformOperation.
    const QString refusal = CheckWalkMove(action, message, move);
    if (!refusal.isEmpty() || move) {
        return refusal;
    }
    // Every other operation finds the walk where the phones' moves so far have left it.
    if (beforeOperation) {
        // The caller's chance to apply moves it still holds. Skipped, "ok" or "fault" could act
        // before the walk has reached the light the phone asked for.
        beforeOperation();
    }
    return PerformOperation(action, message);
}

QString Protocol::CheckWalkMove(const QString& action, const QJsonObject& message,
                                std::optional<WalkCoalescer::Move>& move) const {
    if (action == QLatin1String("step")) {
        const auto delta = IntegerField(message, QStringLiteral("delta"));
        if (!delta) {
            return tr("“step” 需要整数 “delta”");
        }
        move = WalkCoalescer::Move{false, *delta};
    } else if (action == QLatin1String("goto")) {
        const auto light = IntegerField(message, QStringLiteral("light"));
        if (!light) {
            return tr("“goto” 需要整数 “light”");
        }
        // Lights count from 1: with 50 lights, 51 and 0 are refused. A count of 0 means no valid
        // port is shown, so the range check is skipped and the move goes on.
        const std::int32_t count = ShownCount();
        if (count > 0 && (*light < 1 || *light > count)) {
            return tr("灯 %1 超出端口范围（1–%2）").arg(*light).arg(count);
        }
        move = WalkCoalescer::Move{true, *light};
    } else if (action == QLatin1String("first")) {
        move = WalkCoalescer::Move{true, 1};
    } else if (action == QLatin1String("last") && ShownCount() > 0) {
        // With no lights shown there is no number to go to. move stays empty and "last" falls
        // through to PerformOperation.
        move = WalkCoalescer::Move{true, ShownCount()};
    }
    return {};
}

QString Protocol::PerformOperation(const QString& action, const QJsonObject& message) {
    // "last" arrives here only when CheckWalkMove found no light count; it then starts the walk
    // just as "walk" does.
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
        // The length counts UTF-16 units, so a character outside the basic plane, such as an
        // emoji, counts as two. A missing note is an empty string and passes.
        if (note.size() > 500) {
            return tr("备注太长（最多 500 个字符）");
        }
        return Words(desk_.Text(desk_.MarkFault(note.toStdString(), cm::Caller::Phone)));
    }
    if (action == QLatin1String("next")) {
        return Words(desk_.Text(desk_.NextUntested()));
    }
    if (action == QLatin1String("port")) {
        return ChoosePort(message);
    }
    if (action == QLatin1String("back")) {
        return Back();
    }
    if (action == QLatin1String("camera")) {
        return {}; // the server's part: the camera belongs to the connection
    }
    // Cut to 40 units so that a long unknown action is not sent back in full.
    return tr("未知的操作：%1").arg(action.left(40));
}

// Takes numbers as the page shows them: controller 1, port 3 becomes 0 and 2 for the desk. The
// pair is first looked up in the desk's port list, so an unknown one is refused with the numbers
// the phone sent.
QString Protocol::ChoosePort(const QJsonObject& message) {
    const auto controller = IntegerField(message, QStringLiteral("controller"));
    const auto port = IntegerField(message, QStringLiteral("port"));
    if (!controller || !port) {
        return tr("“port” 需要整数 “controller” 和 “port”");
    }
    const auto ports = desk_.Ports();
    const bool exists = std::any_of(ports.begin(), ports.end(), [&](const cm::PortRef& ref) {
        return ref.controller + 1 == *controller && ref.physicalPort + 1 == *port;
    });
    if (!exists) {
        return tr("没有控制器 %1 的端口 %2").arg(*controller).arg(*port);
    }
    return Words(desk_.Text(desk_.ChoosePort(*controller - 1, *port - 1)));
}

QString Protocol::Back() {
    if (!previous_) {
        return tr("还没有上一个端口");
    }
    // Copied first, because choosing a port can run the listener, which overwrites previous_.
    // After the change the port just left becomes previous, so "back" twice returns to where it
    // began.
    const cm::PortRef back = *previous_;
    return Words(desk_.Text(desk_.ChoosePort(back.controller, back.physicalPort)));
}

// An absolute move names a light, a relative one a signed distance: {true, 5} goes to light 5,
// {false, -10} steps back ten.
QString Protocol::ApplyWalk(const WalkCoalescer::Move& move) {
    return Words(desk_.Text(move.absolute ? desk_.GoTo(move.value, cm::Caller::Phone)
                                          : desk_.Step(move.value, cm::Caller::Phone)));
}

std::int32_t Protocol::ShownCount() const {
    const auto port = desk_.ShownPort();
    return port && port->valid() ? port->lightCount : 0;
}

// Controller, port and count are 0 when no port is valid, which cannot be confused with real
// numbers since those start at 1. The pattern is empty outside pattern mode, and recordProblem is
// empty while the record works.
QByteArray Protocol::StateMessage() const {
    const cm::DeskState state = desk_.State();
    const bool port = state.port.valid();
    const bool pattern = state.mode == cm::Session::Mode::Pattern;
    return Compact(QJsonObject{
        {QStringLiteral("type"), QStringLiteral("state")},
        {QStringLiteral("mode"), QString::fromLatin1(cm::ModeKey(state.mode))},
        {QStringLiteral("controller"), port ? state.port.controller + 1 : 0},
        {QStringLiteral("port"), port ? state.port.physicalPort + 1 : 0},
        {QStringLiteral("light"), state.light},
        {QStringLiteral("count"), port ? state.port.lightCount : 0},
        {QStringLiteral("playing"), state.playing},
        {QStringLiteral("pattern"), pattern ? QString::fromLatin1(cm::PatternId(state.pattern)) : QString()},
        {QStringLiteral("status"), QString::fromLatin1(cm::StatusKey(state.status))},
        {QStringLiteral("note"), QString::fromStdString(state.note)},
        {QStringLiteral("ok"), state.progress.ok},
        {QStringLiteral("fault"), state.progress.fault},
        {QStringLiteral("untested"), state.progress.untested},
        {QStringLiteral("complete"), state.progress.complete()},
        {QStringLiteral("verified"), state.progress.tested()},
        {QStringLiteral("total"), state.progress.total()},
        {QStringLiteral("recordProblem"), state.recordWorks ? QString() : Words(desk_.RecordText())},
    });
}

QByteArray Protocol::PortsMessage() const {
    QJsonArray ports;
    for (const cm::PortRef& port : desk_.Ports()) {
        const auto record = desk_.RecordOf(port.controller, port.physicalPort);
        // A port without a record counts as untested, so each port in the list has a status.
        const cm::PortStatus status = record ? record->status : cm::PortStatus::Untested;
        ports.append(QJsonObject{{QStringLiteral("controller"), port.controller + 1},
                                 {QStringLiteral("port"), port.physicalPort + 1},
                                 {QStringLiteral("count"), port.lightCount},
                                 {QStringLiteral("status"), QString::fromLatin1(cm::StatusKey(status))}});
    }
    return Compact(
        QJsonObject{{QStringLiteral("type"), QStringLiteral("ports")}, {QStringLiteral("ports"), ports}});
}

// Handles one message from start to end with a Protocol that lives only for this call. The result
// is lines of JSON: an error or reply if there is one, then the state. No earlier port is known to
// such a Protocol, so "back" is refused here.
QByteArray HandleMessage(cm::Desk& desk, QByteArrayView bytes) {
    Protocol protocol(desk);
    const Protocol::Outcome outcome = protocol.Handle(bytes);
    QByteArray out;
    QString refusal = outcome.refusal;
    if (refusal.isEmpty() && outcome.move) {
        // Applied before StateMessage is built, so the state line already shows the new light. A
        // move that fails is reported like any other refusal.
        refusal = protocol.ApplyWalk(*outcome.move);
    }
    if (!refusal.isEmpty()) {
        out += Protocol::ErrorMessage(refusal, outcome.request) + '\n';
    }
    if (!outcome.reply.isEmpty()) {
        out += outcome.reply + '\n';
    }
    out += protocol.StateMessage() + '\n';
    return out;
}

} // namespace lumagrid::remote

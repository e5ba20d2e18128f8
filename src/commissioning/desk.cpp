/*
 * Runs the commissioning of a layout: moves a walk or pattern over the document's ports, keeps
 * marks in the wiring file's record and tells listeners what changed. A typical operation opens a
 * Batch, settles the port, drives session_ under stateLock and then calls Notify, whose bits
 * collect in pending_ until the outermost Batch ends. latest_ is the in-memory copy of the stored
 * marks; progress, State and the search for untested ports read it instead of the database. Around
 * a load, ForgetLayout comes first and OpenRecord after it, and marks are refused until records_
 * exists again.
 */
#include "commissioning/desk.h"

#include "commissioning/report.h"

#include "document/lumagrid_doc.h"
#include "document/texts.h"

#include <algorithm>
#include <ctime>
#include <mutex>

namespace lumagrid::commissioning {

namespace {

// Must hold exactly kPatternCount filled rows: a missing row would still compile as an entry with
// an empty id, which PatternById would then match for an empty string.
constexpr std::array<PatternEntry, kPatternCount> kPatterns{{
    {Pattern::PortColours, "port-colours",
     LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "端口颜色")},
    {Pattern::EndMarkers, "end-markers",
     LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "首尾标记")},
    {Pattern::CountBands, "count-bands",
     LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "计数色带")},
    {Pattern::ColourOrder, "colour-order",
     LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "色序检查")},
    {Pattern::FullWhite, "full-white", LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "全白测试")},
}};

// DeskText keeps `text` as a view, so pass a literal or other static text. `arg` is owned by the
// result and may come from a temporary.
DeskText Said(std::string_view text, std::string arg = {}) {
    return DeskText{kDeskTextContext, text, std::move(arg)};
}

// Strips spaces, tabs and line ends from both ends and leaves inner ones. For "  ab \n" the first
// kept index is 2 and the last is 3, so the length is 3 - 2 + 1 = 2.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone ends here; the length below needs at least one kept character.
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

} // namespace

const std::array<PatternEntry, kPatternCount>& Patterns() {
    return kPatterns;
}

std::optional<Pattern> PatternById(std::string_view id) {
    for (const PatternEntry& entry : kPatterns) {
        if (entry.id == id) {
            return entry.pattern;
        }
    }
    return std::nullopt;
}

std::string_view PatternId(Pattern pattern) {
    for (const PatternEntry& entry : kPatterns) {
        if (entry.pattern == pattern) {
            return entry.id;
        }
    }
    return {};
}

const char* ModeKey(Session::Mode mode) {
    switch (mode) {
    case Session::Mode::Walk:
        return "walk";
    case Session::Mode::Pattern:
        return "pattern";
    case Session::Mode::Idle:
        break;
    }
    return "idle";
}

// The desk and its session both work on this document and do not own it, so it must outlive the
// desk.
Desk::Desk(CLumagridDoc& document) : document_(document), session_(document) {}

Desk::~Desk() = default;

int Desk::AddListener(Listener listener) {
    // The id is used before it is advanced: the first listener gets 1, the next 2. Removing a
    // listener does not free its id for another one.
    listeners_.push_back({nextListener_, std::move(listener)});
    return nextListener_++;
}

void Desk::RemoveListener(int id) {
    std::erase_if(listeners_, [id](const Registered& entry) { return entry.id == id; });
}

// With nested operations, such as WalkFrom calling GoToPort, StartWalk and GoTo, the depth goes
// back to 0 only in the outermost one, and the or'ed bits are told there. The operation's return
// value is already built by then, but the caller gets it after the listeners have run. A listener
// that throws from here ends the program, because destructors are noexcept by default.
Desk::Batch::~Batch() {
    if (--desk_.batchDepth_ == 0 && desk_.pending_ != 0U) {
        const unsigned changes = desk_.pending_;
        // Cleared before telling: the depth is 0 again, so a listener may run another operation,
        // whose own Batch must start with no old bits.
        desk_.pending_ = 0;
        desk_.Notify(changes);
    }
}

// Inside a Batch this just remembers the bits; outside one it tells the listeners at once. Call it
// after stateLock is released, since the listeners may run directly from here.
void Desk::Notify(unsigned changes) {
    if (batchDepth_ > 0) {
        pending_ |= changes;
        return;
    }
    // Set before the first listener runs, so that an OnDocumentChanged called from a listener
    // compares with this port and does not announce it again.
    toldCurrent_ = CurrentPort();
    // A listener may add or remove listeners: the ones registered now are told, unless removed meanwhile.
    const std::vector<Registered> listeners = listeners_;
    for (const Registered& entry : listeners) {
        // Looked up afresh before each call, as an earlier listener may have removed this one. The
        // copied list also keeps a function alive while it removes itself.
        const bool present = std::any_of(listeners_.begin(), listeners_.end(),
                                         [&entry](const Registered& r) { return r.id == entry.id; });
        if (present) {
            entry.listener(changes);
        }
    }
}

// --- The layout and the record ---------------------------------------------------------------------------

void Desk::ForgetLayout() {
    // Set directly rather than through StopPlay, which would notify.
    playing_ = false;
    session_.Forget();
    // The table was built on *database_, so it goes before the database. The same order is kept
    // wherever both are dropped, and it gives the rule the other methods rely on: when records_ is
    // set, database_ is set too.
    records_.reset();
    database_.reset();
    latest_.clear();
    openError_ = {};
    readError_.clear();
    markProblem_.clear();
    // No listener is told here: the document may be loading with stateLock held. OpenRecord follows.
}

// Can be called again at any time: it drops the old record first, then ends in one of three
// states: record open, openError_ or readError_ filled, or all empty because no wiring file is
// loaded. Listeners get kRecord in each case.
void Desk::OpenRecord() {
    const Batch batch(*this);
    records_.reset();
    database_.reset();
    latest_.clear();
    openError_ = {};
    readError_.clear();
    const std::string& wiring = document_.wiringPath();
    instance_ = wiring.empty() ? nullptr : std::make_unique<InstanceLock>(wiring);
    othersPresent_ = instance_ != nullptr && instance_->OthersPresent();
    if (!wiring.empty()) {
        database_ = RecordDatabase::Open(wiring, openError_);
    }
    if (database_) {
        try {
            records_ = std::make_unique<PortRecordTable>(*database_);
            ReloadRecords();
            dataVersion_ = database_->DataVersion();
        } catch (const DatabaseError& failure) {
            // A record that opens but cannot be read is treated as absent, so that no mark is
            // written to it. readError_ keeps the reason for RecordText.
            records_.reset();
            database_.reset();
            latest_.clear();
            readError_ = failure.what();
        }
    }
    Notify(kRecord);
}

// Compares a version number first and reads the marks again just when it moved, which keeps the
// regular call cheap. A read-only record is not polled, but the presence of other programs is
// still checked.
void Desk::WatchRecord() {
    const bool others = instance_ != nullptr && instance_->OthersPresent();
    bool changed = others != othersPresent_;
    othersPresent_ = others;
    if (records_ != nullptr && !database_->readOnly()) {
        try {
            const std::int64_t version = database_->DataVersion();
            if (version != dataVersion_) {
                dataVersion_ = version;
                ReloadRecords();
                changed = true;
            }
        } catch (const DatabaseError&) {
            // The record is busy or gone for a moment; the next look tries again.
        }
    }
    if (changed) {
        Notify(kRecord);
    }
}

// Rebuilds latest_ from the table. The key is the controller and the physical socket, not the
// port's index in the tree, so lookups must use physicalPort too.
void Desk::ReloadRecords() {
    latest_.clear();
    if (!records_) {
        return;
    }
    for (PortRecord& record : records_->All()) {
        // The key is copied out before the record is moved from. Should two rows have the same
        // key, the later one stays.
        const std::pair<std::int32_t, std::int32_t> key{record.controller, record.physicalPort};
        latest_[key] = std::move(record);
    }
}

// Goes from the best case to the worst: an open record, one that opened but could not be read,
// then one that did not open.
DeskText Desk::RecordText() const {
    if (database_) {
        return database_->readOnly()
                   ? Said(LUMAGRID_TRANSLATE_NOOP(
                              "lumagrid::commissioning::Desk",
                              "调试记录 %1 只读（所在文件夹不可写入）：显示其中的标记，新的标记无法保存。"),
                          database_->path())
                   : Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "调试记录：%1"),
                          database_->path());
    }
    // Tested before openError_, because here the opening itself worked and openError_.kind has no
    // case for a failed read.
    if (!readError_.empty()) {
        return Said(
            LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "无法读取调试记录，本次不保存记录：%1"),
            readError_);
    }
    using Kind = RecordDatabase::OpenError::Kind;
    switch (openError_.kind) {
    case Kind::None:
        return {};
    case Kind::OtherWiringFile:
        return Said(
            LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk",
                                    "调试记录 %1 属于另一个布线文件（或本文件的旧版本），未作任何改动；"
                                    "本次不保存记录。要开始新的记录，请先移走该文件。"),
            openError_.path);
    case Kind::NotADatabase:
        return Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk",
                                            "%1 不是 Lumagrid 调试记录，未作任何改动；本次不保存记录。"),
                    openError_.path);
    case Kind::NewerSchema:
        return Said(
            LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk",
                                    "调试记录 %1 由较新版本的 Lumagrid 写入，未作任何改动；本次不保存记录。"),
            openError_.path);
    default:
        break;
    }
    return Said(
        LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "无法打开调试记录，本次不保存记录：%1"),
        openError_.message);
}

DeskText Desk::MarkProblemText() const {
    if (markProblem_.empty()) {
        return {};
    }
    return Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "记录未保存：%1"), markProblem_);
}

DeskText Desk::Text(const DeskResult& result) const {
    switch (result.reason) {
    case Reason::None:
        return {};
    case Reason::NoPortChosen:
        // This text belongs to another translation context than the desk's own, so Said cannot
        // build it.
        return DeskText{"lumagrid::Messages", kTextNoPortSelected, {}};
    case Reason::NothingToShow:
        return Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "没有可走查的端口"));
    case Reason::UnknownPattern:
        return Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "未知的图案"));
    case Reason::NoRecord: {
        // RecordText also covers the read-only record, which refuses marks as well. It is empty
        // while no wiring file is loaded, hence the general sentence as a fallback.
        DeskText record = RecordText();
        return record.empty()
                   ? Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "没有调试记录。"))
                   : record;
    }
    case Reason::MarkNotSaved:
        return Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "记录未保存：%1"),
                    result.detail);
    case Reason::AllTested:
        return Said(LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::Desk", "所有端口都已验证。"));
    }
    return {};
}

// --- Settings --------------------------------------------------------------------------------------------

void Desk::SetWalkOptions(const Session::WalkOptions& options) {
    // Kept here as well as in the session: the next StartWalk passes walkOptions_, while a walk
    // already running takes the session's copy.
    walkOptions_ = options;
    {
        const std::lock_guard guard(document_.stateLock);
        session_.SetWalkOptions(options);
    }
    Notify(kWalk);
}

void Desk::SetDraft(Draft draft) {
    draft_ = std::move(draft);
    Notify(kDraft);
}

// --- Ports -----------------------------------------------------------------------------------------------

std::vector<PortRef> Desk::Ports() const {
    return ListPorts(document_);
}

Progress Desk::CountProgress() const {
    // The qualifier is needed: inside the class the plain name finds this member, which hides the
    // free function.
    return commissioning::CountProgress(Ports(), latest_);
}

std::optional<PortRef> Desk::CurrentPort() const {
    // A negative index in either place means that no port is chosen.
    if (document_.currentController() < 0 || document_.currentPort() < 0) {
        return std::nullopt;
    }
    return FindPort(document_, document_.currentController(), document_.currentPort());
}

std::optional<PortRef> Desk::ShownPort() const {
    if (session_.mode() != Session::Mode::Idle) {
        return session_.port();
    }
    return CurrentPort();
}

// Returns a copy, so the result stays valid when ReloadRecords empties latest_.
std::optional<PortRecord> Desk::RecordOf(std::int32_t controller, std::int32_t physicalPort) const {
    const auto found = latest_.find({controller, physicalPort});
    if (found == latest_.end()) {
        return std::nullopt;
    }
    return found->second;
}

// Not a pure lookup: for a phone with no port chosen it moves the document's current port, with
// the notices of GoToPort. Callers therefore open their Batch first.
std::optional<PortRef> Desk::PortFor(Caller caller) {
    if (auto port = CurrentPort()) {
        return port;
    }
    if (caller != Caller::Phone) {
        return std::nullopt;
    }
    // A phone cannot see the port tree: the first port with lights becomes the current one.
    for (const PortRef& port : Ports()) {
        // Ports without lights, and ports GoToPort refuses, are passed over.
        if (port.lightCount > 0 && GoToPort(port)) {
            return CurrentPort();
        }
    }
    return std::nullopt;
}

// Selects the port in the document and takes a running walk or pattern along. Both indices are
// checked against the present tree first, so a PortRef that no longer fits it gives false and
// changes nothing. Here portIndex counts, as it addresses the controller's children.
bool Desk::GoToPort(const PortRef& port) {
    const auto& nodes = document_.nodes();
    if (port.controller < 0 || static_cast<std::size_t>(port.controller) >= nodes.size()) {
        return false;
    }
    const auto& children = nodes[static_cast<std::size_t>(port.controller)]->children;
    if (port.portIndex < 0 || static_cast<std::size_t>(port.portIndex) >= children.size()) {
        return false;
    }
    {
        const std::lock_guard guard(document_.stateLock);
        document_.SelectPort(*children[static_cast<std::size_t>(port.portIndex)]);
        // A walk starts over at light 1 of the new port with its present options; playing_ is
        // untouched, so a playing walk goes on stepping there.
        if (session_.mode() == Session::Mode::Walk) {
            // The scope asked is the session's, not scope_, which may have been changed since the
            // pattern was painted. A pattern over the whole layout does not depend on the chosen
            // port and needs no repaint.
            session_.StartWalk(port, session_.walkOptions(), 1);
        } else if (session_.mode() == Session::Mode::Pattern && session_.scope() != Scope::All) {
            session_.ShowPattern(session_.pattern(), session_.scope(), port, whiteLevel_);
        }
    }
    // kRecord goes along because the mark and note on show belong to the port.
    Notify(kPort | kWalk | kRecord);
    return true;
}

void Desk::FollowCurrentPort() {
    const Batch batch(*this);
    const auto port = CurrentPort();
    // Without the comparison, a call for the port already shown would send the walk back to light
    // 1.
    if (port && session_.mode() != Session::Mode::Idle && !(*port == session_.port())) {
        GoToPort(*port);
        return;
    }
    Notify(kWalk); // the readout shows the new current port
}

// Searches once around the port list, beginning after the current port and ending with it. With 4
// ports and the current one at index 2 the order is 3, 0, 1, 2; with none chosen it begins at 0.
DeskResult Desk::NextUntested() {
    const Batch batch(*this);
    const auto ports = Ports();
    if (ports.empty()) {
        return {Reason::NothingToShow, {}};
    }
    std::size_t start = 0;
    if (const auto current = CurrentPort()) {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (ports[i] == *current) {
                // May equal ports.size() when the last port is current; the modulo below brings it
                // back to 0.
                start = i + 1;
            }
        }
    }
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const PortRef& port = ports[(start + k) % ports.size()];
        const auto record = RecordOf(port.controller, port.physicalPort);
        // A port with no record counts as untested, like one marked Untested.
        if (!record || record->status == PortStatus::Untested) {
            return GoToPort(port) ? DeskResult{} : DeskResult{Reason::NothingToShow, {}};
        }
    }
    return {Reason::AllTested, {}};
}

DeskResult Desk::ChoosePort(std::int32_t controller, std::int32_t physicalPort) {
    const Batch batch(*this);
    for (const PortRef& port : Ports()) {
        // Matched by socket number, then handed on as a whole PortRef, since GoToPort needs the
        // tree index.
        if (port.controller == controller && port.physicalPort == physicalPort) {
            return GoToPort(port) ? DeskResult{} : DeskResult{Reason::NothingToShow, {}};
        }
    }
    return {Reason::NothingToShow, {}};
}

// --- Walk and patterns ------------------------------------------------------------------------------------

DeskResult Desk::StartWalk(bool fill, Caller caller) {
    const Batch batch(*this);
    const auto port = PortFor(caller);
    if (!port) {
        return {caller == Caller::Phone ? Reason::NothingToShow : Reason::NoPortChosen, {}};
    }
    // Remembered beyond this walk; the other options keep what SetWalkOptions gave.
    walkOptions_.fill = fill;
    bool started = false;
    {
        const std::lock_guard guard(document_.stateLock);
        started = session_.StartWalk(*port, walkOptions_, 1);
    }
    // Told even when nothing started, since the session was asked to change.
    Notify(kWalk);
    return started ? DeskResult{} : DeskResult{Reason::NothingToShow, {}};
}

DeskResult Desk::Step(std::int32_t delta, Caller caller) {
    const Batch batch(*this);
    // The walk started here begins at light 1, and the phone's delta is then applied to it as
    // well. For the desk's own buttons the session alone decides what a step without a walk does.
    if (caller == Caller::Phone && session_.mode() != Session::Mode::Walk) {
        if (DeskResult started = StartWalk(false, caller); !started) {
            return started;
        }
    }
    {
        const std::lock_guard guard(document_.stateLock);
        session_.Step(delta);
    }
    Notify(kWalk);
    return {};
}

DeskResult Desk::GoTo(std::int32_t light, Caller caller) {
    const Batch batch(*this);
    // GoTo follows StartWalk because starting places the walk on light 1, which would undo a light
    // set earlier.
    if (caller == Caller::Phone && session_.mode() != Session::Mode::Walk) {
        if (DeskResult started = StartWalk(false, caller); !started) {
            return started;
        }
    }
    {
        const std::lock_guard guard(document_.stateLock);
        session_.GoTo(light);
    }
    Notify(kWalk);
    return {};
}

DeskResult Desk::TogglePlay(Caller caller) {
    const Batch batch(*this);
    if (playing_) {
        StopPlay();
        return {};
    }
    if (caller == Caller::Phone && session_.mode() != Session::Mode::Walk) {
        if (DeskResult started = StartWalk(false, caller); !started) {
            return started;
        }
    }
    // Play needs a walk: if the desk's button is pressed in another mode, playing_ stays false.
    if (session_.mode() == Session::Mode::Walk) {
        playing_ = true;
    }
    Notify(kPlay);
    return {};
}

void Desk::StopPlay() {
    if (playing_) {
        playing_ = false;
        Notify(kPlay);
    }
}

void Desk::Tick() {
    const Batch batch(*this);
    if (!playing_) {
        return;
    }
    // Checked before stepping, so the last light is shown for a full tick: with 50 lights, the
    // tick at 49 moves to 50 and the next one stops play. It also stops when the walk has given
    // way to a pattern.
    if (session_.mode() != Session::Mode::Walk || session_.light() >= session_.port().lightCount) {
        StopPlay();
        return;
    }
    {
        const std::lock_guard guard(document_.stateLock);
        session_.Step(+1);
    }
    Notify(kWalk);
}

DeskResult Desk::ShowPattern(Pattern pattern, Caller caller) {
    const Batch batch(*this);
    const auto port = PortFor(caller);
    // A pattern over the whole layout can do without a port; the empty PortRef below stands in for
    // it.
    if (!port && scope_ != Scope::All) {
        return {caller == Caller::Phone ? Reason::NothingToShow : Reason::NoPortChosen, {}};
    }
    // A pattern has no light to step to, so play ends. The refusal above comes earlier and leaves
    // play as it was.
    playing_ = false;
    bool shown = false;
    {
        const std::lock_guard guard(document_.stateLock);
        shown = session_.ShowPattern(pattern, scope_, port.value_or(PortRef{}), whiteLevel_);
    }
    Notify(kWalk | kPlay);
    return shown ? DeskResult{} : DeskResult{Reason::NothingToShow, {}};
}

DeskResult Desk::ShowPattern(std::string_view id, Caller caller) {
    const auto pattern = PatternById(id);
    // An unknown id is refused before anything is painted or a port is chosen.
    if (!pattern) {
        return {Reason::UnknownPattern, {}};
    }
    return ShowPattern(*pattern, caller);
}

void Desk::Leave() {
    const Batch batch(*this);
    playing_ = false;
    {
        const std::lock_guard guard(document_.stateLock);
        session_.Leave();
    }
    Notify(kWalk | kPlay);
}

// --- Marks ------------------------------------------------------------------------------------------------

DeskResult Desk::Mark(PortStatus status, std::string note, Caller caller) {
    const Batch batch(*this); // the mark and the emptied draft are told once
    const auto port = PortFor(caller);
    if (!port) {
        return {caller == Caller::Phone ? Reason::NothingToShow : Reason::NoPortChosen, {}};
    }
    // The null check must come first: database_ is certain to be set only when records_ is.
    if (!records_ || database_->readOnly()) {
        return {Reason::NoRecord, {}};
    }
    PortRecord record;
    record.controller = port->controller;
    record.physicalPort = port->physicalPort;
    record.status = status;
    record.note = std::move(note);
    // A count is stored only when it was typed and disagrees with the wiring: for 50 lights, 48 is
    // stored, while 50 or 0 leaves the field at its default.
    if (draft_.countedLights > 0 && draft_.countedLights != port->lightCount) {
        record.countedLights = draft_.countedLights;
    }
    record.source = caller;
    DeskResult put = PutMark(std::move(record));
    if (put) {
        // Emptied after a saved mark, fault marks included, so the note and count do not pass to
        // the next port. A mark that failed keeps them for another try.
        draft_ = {};
        Notify(kDraft);
    }
    return put;
}

// Saves a mark stamped now by the operator, and tells every listener.
DeskResult Desk::PutMark(PortRecord record) {
    // Time and operator are set here, so they are the same for Mark and MarkPort, and whatever the
    // caller put in these fields is replaced.
    record.time = static_cast<std::int64_t>(std::time(nullptr));
    record.operatorName = Trimmed(operator_);
    try {
        records_->Put(record);
    } catch (const DatabaseError& error) {
        // Kept for every client to show: the phone that asked is told at once, the laptop shows it
        // without a box to close.
        markProblem_ = error.what();
        Notify(kRecord);
        return {Reason::MarkNotSaved, markProblem_};
    }
    markProblem_.clear();
    // Entered in memory after the write succeeded, so latest_ does not show a mark that was
    // refused.
    latest_[{record.controller, record.physicalPort}] = record;
    try {
        // The record is the truth: another program may have marked other ports meanwhile.
        ReloadRecords();
    } catch (const DatabaseError&) {
        // The mark is saved; the other ports keep what was read before.
    }
    Notify(kRecord);
    return {};
}

DeskResult Desk::MarkOk(Caller caller) {
    const Batch batch(*this);
    // The note is copied into the call, since a successful Mark empties draft_. On failure the
    // desk stays on this port, with the draft kept.
    DeskResult marked = Mark(PortStatus::Ok, draft_.note, caller);
    if (!marked) {
        return marked;
    }
    // On to the next port still untested after this one, in the walk or pattern that was running; when
    // every port is marked the desk stays where it is.
    const auto here = CurrentPort();
    const auto ports = Ports();
    const auto found = here ? std::find(ports.begin(), ports.end(), *here) : ports.end();
    if (found == ports.end()) {
        return marked;
    }
    const auto start = static_cast<std::size_t>(found - ports.begin());
    // Starts at 1 to leave out the port just marked. With 4 ports and index 2 marked it looks at
    // 3, 0, 1.
    for (std::size_t k = 1; k < ports.size(); ++k) {
        const PortRef& next = ports[(start + k) % ports.size()];
        const auto mark = RecordOf(next.controller, next.physicalPort);
        if (!mark || mark->status == PortStatus::Untested) {
            GoToPort(next);
            break;
        }
    }
    return marked;
}

DeskResult Desk::MarkFault(std::string note, Caller caller) {
    const Batch batch(*this);
    return Mark(PortStatus::Fault, std::move(note), caller);
}

// --- Estimate and state -----------------------------------------------------------------------------------

void Desk::RefreshEstimate() {
    {
        // stateLock is taken first and EstimateCurrent takes engine.lock inside it; keep that
        // order. The block ends before Notify so that listeners run without the lock.
        const std::lock_guard guard(document_.stateLock);
        estimate_ = EstimateCurrent(document_, currentSettings_);
    }
    Notify(kEstimate);
}

void Desk::OnDocumentChanged() {
    const Batch batch(*this);
    // A move the desk has already announced left toldCurrent_ equal to the current port, so kPort
    // is sent here for moves made elsewhere. It is merged with the estimate's notice.
    if (CurrentPort() != toldCurrent_) {
        Notify(kPort);
    }
    RefreshEstimate();
}

// Builds a self-contained snapshot that clients can compare with the previous one. With no valid
// port, or no record for it, the status stays Untested and the note empty.
DeskState Desk::State() const {
    DeskState state;
    state.mode = session_.mode();
    if (const auto port = ShownPort(); port && port->valid()) {
        state.port = *port;
        if (const auto record = RecordOf(port->controller, port->physicalPort)) {
            state.status = record->status;
            state.note = record->note;
        }
    }
    state.light = session_.light();
    state.playing = playing_;
    state.pattern = session_.pattern();
    state.progress = CountProgress();
    state.recordWorks = database_ != nullptr;
    return state;
}

// Shares PutMark with Mark but skips PortFor and the draft, so a typed note or light count does
// not end up on this port.
DeskResult Desk::MarkPort(const PortRef& port, PortStatus status, std::string note) {
    const Batch batch(*this);
    if (!port.valid()) {
        return {Reason::NoPortChosen, {}};
    }
    if (!records_ || database_->readOnly()) {
        return {Reason::NoRecord, {}};
    }
    PortRecord record;
    record.controller = port.controller;
    record.physicalPort = port.physicalPort;
    record.status = status;
    record.note = std::move(note);
    record.source = MarkSource::Desk;
    return PutMark(std::move(record));
}

DeskResult Desk::WalkFrom(const PortRef& port, std::int32_t light) {
    const Batch batch(*this);
    if (!GoToPort(port)) {
        return {Reason::NothingToShow, {}};
    }
    // GoToPort has made the port current, so StartWalk finds it without the phone's fallback. It
    // sets fill to false and begins at light 1 before GoTo moves on; listeners hear of it once.
    if (DeskResult started = StartWalk(false); !started) {
        return started;
    }
    return GoTo(light);
}

} // namespace lumagrid::commissioning

#pragma once

#include "commissioning/current.h"
#include "commissioning/instance_lock.h"
#include "commissioning/patterns.h"
#include "commissioning/ports.h"
#include "commissioning/progress.h"
#include "commissioning/record_db.h"
#include "commissioning/session.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumagrid {
class CLumagridDoc;
}

namespace lumagrid::commissioning {

// The translation context of the desk's texts (desk.cpp marks them with LUMAGRID_TRANSLATE_NOOP); the Qt
// clients translate them in it.
inline constexpr const char* kDeskTextContext = "lumagrid::commissioning::Desk";

// --- The patterns, by the ids the phone page uses and in the order of the desk's "图案" menu ----------
struct PatternEntry {
    Pattern pattern;
    std::string_view id;   // the phone page's word
    std::string_view name; // the menu's text, marked for translation in context kDeskTextContext
};
const std::array<PatternEntry, kPatternCount>& Patterns();
std::optional<Pattern> PatternById(std::string_view id);
std::string_view PatternId(Pattern pattern);

// The phone page's word for a mode: "idle", "walk", "pattern" (a status's word is report.h's StatusKey).
const char* ModeKey(Session::Mode mode);

// Why an operation of the desk was not done. The clients turn a reason into their own words (see
// Desk::Text); the desk itself never asks anyone.
enum class Reason {
    None,           // done
    NoPortChosen,   // the operation needs a current port and the operator chose none
    NothingToShow,  // the port or scope holds no lights (or the layout no port)
    UnknownPattern, // a pattern id the desk does not know
    NoRecord,       // no record is open, or it is read-only: marks cannot be kept
    MarkNotSaved,   // the record refused the mark (detail: the database's reason)
    AllTested,      // "next untested" found every port marked
};

struct DeskResult {
    Reason reason = Reason::None;
    std::string detail; // the record's or the database's own words, when the reason has any

    bool done() const { return reason == Reason::None; }
    explicit operator bool() const { return done(); }
};

// A text for the operator, untranslated: `text` (UTF-8) is the source text in context `context`, with
// "%1" standing for `arg` (outside text: a path, the database's message) when the text has one. Empty
// text: nothing to say.
struct DeskText {
    const char* context = kDeskTextContext;
    std::string_view text;
    std::string arg;

    bool empty() const { return text.empty(); }
};

// Who asked for an operation. The desk's own buttons (Desk) act on the port the operator chose; a phone
// (Phone) takes the first port with lights when none is chosen, and a walk move of a phone starts the walk
// when none runs, so that a press on a phone always does something or says why.
using Caller = MarkSource;

// What the desk shows: every client draws it from here.
struct DeskState {
    Session::Mode mode = Session::Mode::Idle;
    PortRef port; // the walked or patterned port, else the operator's current port (invalid: none)
    std::int32_t light = 0;
    bool playing = false;
    Pattern pattern = Pattern::PortColours; // meaningful in Pattern mode
    PortStatus status = PortStatus::Untested;
    std::string note;
    Progress progress;
    bool recordWorks = false; // a record is open (possibly read-only)

    bool operator==(const DeskState&) const = default;
};

// The commissioning desk: the walk and the patterns (a Session on the document), the record of the
// wiring file with its latest marks, the progress, the port choice (following the document's current
// port, moving on to the next untested port), the marks with their history, and the current estimate.
// The window's pane, the phone server and the tests are its clients: they call its operations, draw
// its state and listen for its changes.
//
// Every operation that paints holds the document's stateLock around the session (the colour worker may
// paint at the same time); listeners are told after the lock is released, once per operation, with
// the parts that changed (an operation that runs others, a phone's step that starts the walk, is told once).
// User-interface thread only (the thread of the document's windows).
class Desk {
public:
    // The parts of the state an operation changed (a listener gets them or'ed together).
    enum Change : unsigned {
        kWalk = 1U << 0,     // mode, port, light, pattern or walk options
        kPort = 1U << 1,     // the document's current port changed (the desk moved it, or the operator)
        kRecord = 1U << 2,   // the record, a mark, the progress or the mark problem
        kPlay = 1U << 3,     // the walk started or stopped stepping by itself
        kDraft = 1U << 4,    // the note or counted lights typed for the next mark
        kEstimate = 1U << 5, // the current estimate
    };
    using Listener = std::function<void(unsigned changes)>;

    struct Draft {
        std::string note;               // for the next ok mark (a fault gets its own note)
        std::int32_t countedLights = 0; // 0: as the wiring file says
    };

    explicit Desk(CLumagridDoc& document);
    ~Desk();
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // Tells `listener` of every change from now on; returns its id for RemoveListener.
    int AddListener(Listener listener);
    void RemoveListener(int id);

    // --- The layout and the record ------------------------------------------------------------------
    // A new layout was loaded (the document may hold stateLock): the walk of the old one is dropped
    // without painting, the record closed; no listener is told. Call OpenRecord once the load is done.
    void ForgetLayout();
    // Opens the record of the document's wiring file (none while no file is loaded).
    void OpenRecord();

    // --- Settings of the operations ------------------------------------------------------------------
    void SetWalkOptions(const Session::WalkOptions& options); // repaints a running walk
    void SetPatternScope(Scope scope) { scope_ = scope; }
    void SetWhiteLevel(std::uint8_t level) { whiteLevel_ = level; }
    void SetOperator(std::string name) { operator_ = std::move(name); }
    void SetDraft(Draft draft);
    void SetCurrentSettings(const CurrentSettings& settings) { currentSettings_ = settings; }

    // --- Operations ----------------------------------------------------------------------------------
    DeskResult StartWalk(bool fill, Caller caller = Caller::Desk);
    DeskResult Step(std::int32_t delta, Caller caller = Caller::Desk);
    DeskResult GoTo(std::int32_t light, Caller caller = Caller::Desk);
    // Starts or stops the walk stepping by itself; the client's timer calls Tick once per step.
    DeskResult TogglePlay(Caller caller = Caller::Desk);
    void StopPlay();
    // One step of play: the next light, or the end of play at the port's last light.
    void Tick();
    DeskResult ShowPattern(Pattern pattern, Caller caller = Caller::Desk);
    DeskResult ShowPattern(std::string_view id, Caller caller = Caller::Desk);
    void Leave();
    // The walk or pattern moves to the document's current port when the operator chose another one.
    void FollowCurrentPort();
    // Marks the current port with the draft's note; then on to the next untested port.
    DeskResult MarkOk(Caller caller = Caller::Desk);
    DeskResult MarkFault(std::string note, Caller caller = Caller::Desk);
    DeskResult NextUntested();
    // Makes the port at socket `physicalPort` (0-based) of `controller` the current one, as a click in the
    // port tree does; a running walk or pattern moves to it. NothingToShow when there is no such port.
    DeskResult ChoosePort(std::int32_t controller, std::int32_t physicalPort);
    // Marks `port` (not necessarily the current one) as a check of it found it: the camera check's result
    // marks its ports in one step. The draft is left as it is, the current port stays.
    DeskResult MarkPort(const PortRef& port, PortStatus status, std::string note);
    // Makes `port` current and starts the walk on it at `light` (1-based): the camera check's first
    // faulty light of a port.
    DeskResult WalkFrom(const PortRef& port, std::int32_t light);
    // Re-reads the estimate from the document's frame image.
    void RefreshEstimate();
    // Looks whether another program marked in the record or has the same wiring file open, and tells
    // the listeners (kRecord) when either changed. Nothing in this process announces those: the client
    // calls it every few seconds.
    void WatchRecord();
    // Whether another program has the same wiring file open for commissioning, as last looked.
    bool othersPresent() const { return othersPresent_; }
    // The document painted or the operator chose another port (the window's DocumentWatch says so): the
    // estimate is read again, and listeners hear of a new current port.
    void OnDocumentChanged();

    // --- State -----------------------------------------------------------------------------------------
    DeskState State() const;
    const Session& session() const { return session_; }
    bool playing() const { return playing_; }
    const Session::WalkOptions& walkOptions() const { return walkOptions_; }
    std::optional<PortRef> CurrentPort() const;
    // The walked or patterned port, else the current one.
    std::optional<PortRef> ShownPort() const;
    std::vector<PortRef> Ports() const;
    Progress CountProgress() const;
    std::optional<PortRecord> RecordOf(std::int32_t controller, std::int32_t physicalPort) const;
    const LatestMarks& latestMarks() const { return latest_; }
    RecordDatabase* database() const { return database_.get(); }
    PortRecordTable* records() const { return records_.get(); }
    const Draft& draft() const { return draft_; }
    const std::string& operatorName() const { return operator_; }
    const CurrentSettings& currentSettings() const { return currentSettings_; }
    const CurrentEstimate& estimate() const { return estimate_; }
    Scope patternScope() const { return scope_; }
    std::uint8_t whiteLevel() const { return whiteLevel_; }

    // The record's state in words: where it is, or why there is none (empty while no file is loaded).
    DeskText RecordText() const;
    // Why the last mark was not saved; empty once a mark was saved.
    DeskText MarkProblemText() const;
    // A reason in words (empty for None).
    DeskText Text(const DeskResult& result) const;

private:
    std::optional<PortRef> PortFor(Caller caller);
    DeskResult Mark(PortStatus status, std::string note, Caller caller);
    DeskResult PutMark(PortRecord record);
    bool GoToPort(const PortRef& port);
    void ReloadRecords();
    void Notify(unsigned changes);

    // Merges the notices of one operation (which may call others) into one, told when the outermost
    // operation returns.
    class Batch {
    public:
        explicit Batch(Desk& desk) : desk_(desk) { ++desk_.batchDepth_; }
        ~Batch();
        Batch(const Batch&) = delete;
        Batch& operator=(const Batch&) = delete;

    private:
        Desk& desk_;
    };

    CLumagridDoc& document_;
    Session session_;
    Session::WalkOptions walkOptions_;
    Scope scope_ = Scope::Port;
    std::uint8_t whiteLevel_ = 255;
    bool playing_ = false;

    std::unique_ptr<RecordDatabase> database_;
    std::unique_ptr<PortRecordTable> records_;
    LatestMarks latest_;
    std::unique_ptr<InstanceLock> instance_; // held while a wiring file is open here
    bool othersPresent_ = false;
    std::int64_t dataVersion_ = 0; // the record's data version when last read
    RecordDatabase::OpenError openError_;
    std::string readError_; // the record opened but could not be read
    std::string markProblem_;
    std::string operator_;
    Draft draft_;

    CurrentSettings currentSettings_;
    CurrentEstimate estimate_;

    struct Registered {
        int id;
        Listener listener;
    };
    std::vector<Registered> listeners_;
    int nextListener_ = 1;
    int batchDepth_ = 0;
    unsigned pending_ = 0;               // changes of the running operation, not yet told
    std::optional<PortRef> toldCurrent_; // the document's current port when listeners were last told
};

} // namespace lumagrid::commissioning

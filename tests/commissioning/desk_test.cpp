// The commissioning desk without a window: reasons instead of message boxes, marks with their history,
// the progress, the next untested port, the listeners and the pattern table.
#include "commissioning/desk.h"

#include "case_name.h"
#include "session_fixture.h"

#include <sqlite3.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace lumagrid::commissioning::test {
namespace {

namespace lt = lumagrid::testing;

// ThreeSchemaSpec's ports with lights, in ListPorts order: controller 1 sockets 1, 3, 4; controller 2
// socket 1.
class DeskTest : public ::testing::Test {
public:
    // The listener is added last, so what loading the wiring and opening the record cause is not
    // in told when a test begins.
    void SetUp() override {
        spec = ThreeSchemaSpec();
        const auto path = dir.File("hall.lpx");
        lt::WriteWiringFile(path, spec);
        ASSERT_TRUE(document.LoadWiring(path.string()));
        desk.OpenRecord();
        ASSERT_NE(desk.records(), nullptr);
        listener = desk.AddListener([this](unsigned changes) { told.push_back(changes); });
    }

    // Selects in the document directly, without going through the desk. portIndex is the place
    // among the controller's children, not the socket: portIndex 2 of controller 0 is socket 4,
    // whose physicalPort is 3.
    void Choose(int controller, int portIndex) {
        document.SelectPort(*document.nodes()[static_cast<std::size_t>(controller)]
                                 ->children[static_cast<std::size_t>(portIndex)]);
    }

    // Every change told since the last call, or'ed together.
    unsigned Told() {
        unsigned all = 0;
        for (const unsigned changes : told) {
            all |= changes;
        }
        // Emptied here so that the next call reports only what came after this one.
        told.clear();
        return all;
    }

    // The order of these members matters: desk holds on to document, so document is built before
    // it and destroyed after it, and the directory with the wiring file and the record outlives
    // both.
    lt::TempDir dir;
    lt::WiringSpec spec;
    CLumagridDoc document;
    Desk desk{document};
    std::vector<unsigned> told;
    // The id from AddListener, kept so that a test can take the fixture's own listener off again.
    int listener = 0;
};

// --- Reasons ------------------------------------------------------------------------------------------

struct ReasonCase {
    const char* name;
    // Gets the fixture and not just the desk, because choosing a port goes through the document.
    std::function<void(DeskTest&)> before; // may be empty
    std::function<DeskResult(Desk&)> operation;
    Reason reason;
    std::string_view text; // the untranslated text the clients show
};
LUMAGRID_PRINT_BY_NAME(ReasonCase)

class DeskReasons : public DeskTest, public ::testing::WithParamInterface<ReasonCase> {
public:
    static void ChooseFirst(DeskTest& test) { test.Choose(0, 0); }
    // Gives all four ports a mark. A fault is enough: "untested" means without any mark, not
    // without an OK.
    static void MarkAll(DeskTest& test) {
        for (const PortRef& port : test.desk.Ports()) {
            test.Choose(port.controller, port.portIndex);
            ASSERT_TRUE(test.desk.MarkFault("x"));
        }
    }
    // Forgetting the layout closes the record. The document still has its wiring, so a port is
    // chosen afterwards; without one the refusal would be NoPortChosen and not NoRecord.
    static void CloseRecord(DeskTest& test) {
        test.desk.ForgetLayout();
        ChooseFirst(test);
    }
};

TEST_P(DeskReasons, SaysWhyNothingWasDone) {
    const ReasonCase& row = GetParam();
    if (row.before) {
        row.before(*this);
    }
    // Taken after the row's preparation, so that only the operation itself can make a difference.
    const DeskState before = desk.State();
    const DeskResult result = row.operation(desk);
    EXPECT_EQ(result.reason, row.reason);
    EXPECT_EQ(desk.Text(result).text, row.text);
    // The one row that succeeds starts a walk, which does change the state.
    if (row.reason != Reason::None) {
        EXPECT_EQ(desk.State(), before) << "a refused operation changes nothing";
    }
}

// Each refusal row meets the conditions that are not its subject. The unknown pattern, for one, is
// asked for with a port chosen, so the missing port cannot be the reason given.
INSTANTIATE_TEST_SUITE_P(
    Desk, DeskReasons,
    ::testing::Values(ReasonCase{"WalkWithoutAPort",
                                 {},
                                 [](Desk& d) { return d.StartWalk(false); },
                                 Reason::NoPortChosen,
                                 "未选中任何端口！"},
                      ReasonCase{"PatternWithoutAPort",
                                 {},
                                 [](Desk& d) { return d.ShowPattern(Pattern::EndMarkers); },
                                 Reason::NoPortChosen,
                                 "未选中任何端口！"},
                      ReasonCase{"MarkWithoutAPort",
                                 {},
                                 [](Desk& d) { return d.MarkOk(); },
                                 Reason::NoPortChosen,
                                 "未选中任何端口！"},
                      ReasonCase{"UnknownPatternId", DeskReasons::ChooseFirst,
                                 [](Desk& d) { return d.ShowPattern("strobe", Caller::Phone); },
                                 Reason::UnknownPattern, "未知的图案"},
                      ReasonCase{"MarkWithoutARecord", DeskReasons::CloseRecord,
                                 [](Desk& d) { return d.MarkOk(); }, Reason::NoRecord, "没有调试记录。"},
                      ReasonCase{"NextUntestedWhenAllAreMarked", DeskReasons::MarkAll,
                                 [](Desk& d) { return d.NextUntested(); }, Reason::AllTested,
                                 "所有端口都已验证。"},
                      ReasonCase{"WalkOnAChosenPort", DeskReasons::ChooseFirst,
                                 [](Desk& d) { return d.StartWalk(false); }, Reason::None, ""}),
    lt::CaseName());

TEST_F(DeskTest, PhoneTakesTheFirstPortWhenNoneIsChosen) {
    ASSERT_FALSE(desk.CurrentPort());
    // A walk move from a phone starts the walk too.
    ASSERT_TRUE(desk.Step(2, Caller::Phone));
    ASSERT_TRUE(desk.CurrentPort());
    EXPECT_EQ(*desk.CurrentPort(), desk.Ports().front());
    EXPECT_EQ(desk.session().mode(), Session::Mode::Walk);
    // The walk starts at light 1 and the move of 2 lands on light 3.
    EXPECT_EQ(desk.session().light(), 3);
    // Choosing, starting and stepping make one operation: told once, with every part.
    ASSERT_EQ(told.size(), 1U);
    // Masked, because the same call may tell of other parts as well.
    EXPECT_EQ(Told() & (Desk::kPort | Desk::kWalk), Desk::kPort | Desk::kWalk);
}

// A second connection holds the database exclusively, which makes the desk's write fail with
// SQLite's "locked" message. The failed mark must leave progress and port as they were, and its
// message must stay readable until a later mark goes through.
TEST_F(DeskTest, MarkNotSavedKeepsTheProblemUntilAMarkIsSaved) {
    Choose(0, 0);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(desk.database()->path().c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    const DeskResult refused = desk.MarkOk(Caller::Phone);
    // Released before the checks, so the lock is gone when the same port is marked again below.
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(refused.reason, Reason::MarkNotSaved);
    EXPECT_NE(refused.detail.find("locked"), std::string::npos) << refused.detail;
    // The sentence and its detail stay apart: the text keeps its %1 for translation and the detail
    // travels in arg.
    EXPECT_EQ(desk.Text(refused).text, "记录未保存：%1");
    EXPECT_EQ(desk.Text(refused).arg, refused.detail);
    EXPECT_EQ(desk.MarkProblemText().arg, refused.detail);
    EXPECT_EQ(desk.CountProgress().tested(), 0);
    EXPECT_EQ(*desk.CurrentPort(), desk.Ports().front()) << "not moved on: nothing was marked";
    ASSERT_TRUE(desk.MarkOk());
    EXPECT_TRUE(desk.MarkProblemText().empty());
}

// --- Marks, history, progress -------------------------------------------------------------------------

TEST_F(DeskTest, MarksKeepTheirHistoryWithSourceOperatorCountAndNote) {
    Choose(0, 0);
    // The spaces around the name are trimmed before it is recorded; the history below has plain
    // "Mei".
    desk.SetOperator("  Mei  ");
    // 11 lights counted where the file has 12. The difference is what makes the count worth
    // recording.
    desk.SetDraft({"", 11});
    // Throws away what the setup above told, so that the next check sees the mark alone.
    Told();
    ASSERT_TRUE(desk.MarkFault("light 7 dark", Caller::Phone));
    EXPECT_EQ(Told() & (Desk::kRecord | Desk::kDraft), Desk::kRecord | Desk::kDraft);
    EXPECT_EQ(desk.draft().countedLights, 0) << "the draft is used once";
    // The second mark has to land on the same port, wherever the first one left the selection.
    Choose(0, 0);
    desk.SetDraft({"fixed", 12}); // the file's count: not recorded as a difference
    ASSERT_TRUE(desk.MarkOk());

    const std::vector<PortRecord> history = desk.records()->History(0, 0);
    // The history is oldest first and a new mark is added to it without replacing the earlier one.
    ASSERT_EQ(history.size(), 2U);
    EXPECT_EQ(history[0].status, PortStatus::Fault);
    EXPECT_EQ(history[0].note, "light 7 dark");
    EXPECT_EQ(history[0].source, MarkSource::Phone);
    EXPECT_EQ(history[0].operatorName, "Mei");
    EXPECT_EQ(history[0].countedLights, std::optional<std::int32_t>(11));
    EXPECT_EQ(history[1].status, PortStatus::Ok);
    EXPECT_EQ(history[1].note, "fixed");
    EXPECT_EQ(history[1].source, MarkSource::Desk);
    EXPECT_FALSE(history[1].countedLights.has_value());
    // The latest mark is the port's state.
    ASSERT_TRUE(desk.RecordOf(0, 0));
    EXPECT_EQ(desk.RecordOf(0, 0)->status, PortStatus::Ok);
}

// The fields of Progress are OK, fault and untested, in that order, and they add up to the four
// ports with lights.
TEST_F(DeskTest, ProgressCountsOkFaultAndUntestedApart) {
    EXPECT_EQ(desk.CountProgress(), (Progress{0, 0, 4}));
    Choose(0, 0);
    ASSERT_TRUE(desk.MarkOk());
    Choose(1, 0);
    ASSERT_TRUE(desk.MarkFault("dark"));
    EXPECT_EQ(desk.CountProgress(), (Progress{1, 1, 2}));
    EXPECT_EQ(desk.State().progress, desk.CountProgress());
    EXPECT_FALSE(desk.CountProgress().complete());
    // Another program marks a port: the record is the truth, read again with the next mark.
    {
        // A second connection to the same file, opened with the same wiring hash, stands in for
        // the other program.
        RecordDatabase::OpenError error;
        auto other = RecordDatabase::OpenAt(desk.database()->path(), desk.database()->wiringHash(), error);
        ASSERT_NE(other, nullptr) << error.message;
        PortRecordTable table(*other);
        PortRecord record;
        record.controller = 0;
        // The record is keyed by socket: physicalPort 2 is socket 3, the port at portIndex 1. The
        // port chosen below at portIndex 2 is socket 4, so the two marks do not meet.
        record.physicalPort = 2;
        record.status = PortStatus::Ok;
        table.Put(record);
    }
    Choose(0, 2);
    ASSERT_TRUE(desk.MarkOk());
    // Three OK: the desk's first mark, the other program's and this one. Had the desk only added
    // its own mark to what it knew, it would show two OK and one untested.
    EXPECT_EQ(desk.CountProgress(), (Progress{3, 1, 0}));
    EXPECT_TRUE(desk.CountProgress().complete());
}

// --- Next untested ------------------------------------------------------------------------------------

struct NextCase {
    const char* name;
    std::vector<int> marked; // ListPorts indices marked before
    int current;             // ListPorts index chosen, -1 for none
    int expected;            // ListPorts index current after "next untested"
};
LUMAGRID_PRINT_BY_NAME(NextCase)

class DeskNextUntested : public DeskTest, public ::testing::WithParamInterface<NextCase> {};

// The search starts behind the current port, goes round the end of the list and tries the current
// port last.
TEST_P(DeskNextUntested, GoesToTheNextUnmarkedPortAfterTheCurrentOne) {
    const NextCase& row = GetParam();
    const std::vector<PortRef> ports = desk.Ports();
    for (const int index : row.marked) {
        Choose(ports[static_cast<std::size_t>(index)].controller,
               ports[static_cast<std::size_t>(index)].portIndex);
        ASSERT_TRUE(desk.MarkFault("x"));
    }
    // With -1 the selection is left as it is. That means no port only because such a row marks
    // nothing beforehand; marking chooses ports.
    if (row.current >= 0) {
        const PortRef& port = ports[static_cast<std::size_t>(row.current)];
        Choose(port.controller, port.portIndex);
    }
    ASSERT_TRUE(desk.NextUntested());
    EXPECT_EQ(*desk.CurrentPort(), ports[static_cast<std::size_t>(row.expected)]);
}

// WrapsAround starts at index 3, passes the marked 0 and 1 and stops at 2. ComesBackToItself has
// index 2 as its only unmarked port, so the full round ends where it began and still counts as a
// success.
INSTANTIATE_TEST_SUITE_P(Desk, DeskNextUntested,
                         ::testing::Values(NextCase{"FromTheFirst", {}, 0, 1},
                                           NextCase{"NoneChosen", {}, -1, 0},
                                           NextCase{"SkipsMarked", {1, 2}, 0, 3},
                                           NextCase{"WrapsAround", {0, 1}, 3, 2},
                                           NextCase{"ComesBackToItself", {0, 1, 3}, 2, 2}),
                         lt::CaseName());

// An OK during a walk carries the walk along to the next port without a mark, not simply to the
// next port in the list.
TEST_F(DeskTest, OkMovesTheWalkToTheNextUntestedPort) {
    Choose(0, 0);
    const std::vector<PortRef> ports = desk.Ports();
    Choose(ports[1].controller, ports[1].portIndex);
    ASSERT_TRUE(desk.MarkFault("x"));
    Choose(0, 0);
    ASSERT_TRUE(desk.StartWalk(false));
    // Moves to light 5, so that light 1 after the mark shows that the walk began afresh.
    ASSERT_TRUE(desk.Step(4));
    ASSERT_TRUE(desk.MarkOk());
    // Port 2 has a mark already: the walk goes on at port 3, light 1.
    EXPECT_EQ(*desk.CurrentPort(), ports[2]);
    EXPECT_EQ(desk.session().port(), ports[2]);
    EXPECT_EQ(desk.session().light(), 1);
    EXPECT_EQ(desk.session().mode(), Session::Mode::Walk);
}

// --- Listeners and play ------------------------------------------------------------------------------

TEST_F(DeskTest, ListenersAreToldOfEveryChangeWithItsParts) {
    Choose(0, 0);
    ASSERT_TRUE(desk.StartWalk(false));
    EXPECT_NE(Told() & Desk::kWalk, 0U);
    ASSERT_TRUE(desk.TogglePlay());
    // Compared whole, not masked: starting play must not also report a step of the walk.
    EXPECT_EQ(Told(), static_cast<unsigned>(Desk::kPlay));
    EXPECT_TRUE(desk.playing());
    // Play steps once per tick, and ends by itself at the port's last light.
    for (int i = 1; i < 12; ++i) {
        desk.Tick();
        EXPECT_EQ(desk.session().light(), i + 1);
    }
    EXPECT_EQ(Told(), static_cast<unsigned>(Desk::kWalk)) << "the walk's own steps are told";
    // The twelfth tick has no light left to go to. It ends play and tells of that alone, with no
    // walk change.
    desk.Tick();
    EXPECT_FALSE(desk.playing());
    EXPECT_EQ(Told(), static_cast<unsigned>(Desk::kPlay));
    desk.RefreshEstimate();
    EXPECT_EQ(Told(), static_cast<unsigned>(Desk::kEstimate));
    desk.Leave();
    EXPECT_NE(Told() & Desk::kWalk, 0U);
    // A listener removed is told nothing more, even one removed by another listener meanwhile.
    int second = 0;
    // Added before the listener that removes it. The first step therefore reaches it once and it
    // is removed during that same round; the second step must leave the count at 1.
    const int id = desk.AddListener([&second](unsigned) { ++second; });
    desk.RemoveListener(listener);
    desk.AddListener([this, id](unsigned) { desk.RemoveListener(id); });
    desk.Step(1);
    // The call to Told above emptied the list, so anything in it now would have come from the
    // removed listener.
    EXPECT_TRUE(told.empty());
    EXPECT_EQ(second, 1);
    desk.Step(1);
    EXPECT_EQ(second, 1);
}

TEST_F(DeskTest, APortChosenInTheDocumentIsToldOnce) {
    Choose(1, 0); // the operator's choice, behind the desk's back
    // The desk compares the document's port with the one it last knew. A difference is told as a
    // port change, and the second call finds none.
    desk.OnDocumentChanged();
    EXPECT_EQ(Told(), Desk::kPort | Desk::kEstimate);
    desk.OnDocumentChanged(); // a paint: the estimate only
    EXPECT_EQ(Told(), static_cast<unsigned>(Desk::kEstimate));
    ASSERT_TRUE(desk.NextUntested()); // the desk's own move is told with the operation
    EXPECT_NE(Told() & Desk::kPort, 0U);
    // The desk already knows the port it moved to itself, so the document's notice does not report
    // it a second time.
    desk.OnDocumentChanged();
    EXPECT_EQ(Told(), static_cast<unsigned>(Desk::kEstimate));
}

// --- Patterns ------------------------------------------------------------------------------------------

TEST_F(DeskTest, EveryPatternIsFoundByItsIdAndShown) {
    std::set<std::string_view> ids;
    // No port is chosen beforehand: the first request comes as a phone's and takes the first port.
    for (const PatternEntry& entry : Patterns()) {
        SCOPED_TRACE(std::string(entry.id));
        ids.insert(entry.id);
        // The id and the pattern are looked up in both directions, so an entry that answers to
        // another's id fails here.
        EXPECT_EQ(PatternById(entry.id), entry.pattern);
        EXPECT_EQ(PatternId(entry.pattern), entry.id);
        ASSERT_TRUE(desk.ShowPattern(entry.id, Caller::Phone));
        EXPECT_EQ(desk.session().mode(), Session::Mode::Pattern);
        EXPECT_EQ(desk.State().pattern, entry.pattern);
    }
    // The set drops duplicates, so a repeated id or a missing entry leaves it smaller than the
    // pattern count.
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kPatternCount));
    EXPECT_EQ(PatternId(Pattern::PortColours), "port-colours");
    EXPECT_FALSE(PatternById("").has_value());
    // Ids match exactly; a difference in case is enough to find nothing.
    EXPECT_FALSE(PatternById("Port-Colours").has_value());
}

// --- Choosing a port by its socket -------------------------------------------------------------------------

TEST_F(DeskTest, ChoosePortBySocketMovesTheWalkAndRefusesAPortWithoutLights) {
    const std::vector<PortRef> ports = desk.Ports();
    Choose(0, 0);
    ASSERT_TRUE(desk.StartWalk(false));
    Told();
    // Controller 1, socket 4 (0-based 3): the third port with lights.
    ASSERT_TRUE(desk.ChoosePort(0, 3));
    EXPECT_EQ(*desk.CurrentPort(), ports[2]);
    EXPECT_EQ(desk.session().port(), ports[2]);
    EXPECT_EQ(desk.session().light(), 1);
    EXPECT_NE(Told() & Desk::kPort, 0U);
    // Socket 2 of controller 1 has no lights, controller 3 does not exist: nothing moves.
    for (const auto& [controller, socket] : {std::pair{0, 1}, std::pair{2, 0}, std::pair{0, -1}}) {
        EXPECT_EQ(desk.ChoosePort(controller, socket).reason, Reason::NothingToShow);
        EXPECT_EQ(*desk.CurrentPort(), ports[2]);
    }
}

} // namespace
} // namespace lumagrid::commissioning::test

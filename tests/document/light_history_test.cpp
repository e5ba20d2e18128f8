// Undo and redo of the light lists: the differences a step keeps, and the document's steps.
#include "document_fixture.h"

#include <numeric>

namespace lumagrid::testing {
namespace {

using Numbers = std::vector<std::int32_t>;

// --- Differences ------------------------------------------------------------------------------------

struct DiffCase {
    const char* name;
    LightList before;
    LightList after;
    std::size_t entriesKept; // what the diff holds, not the list's length
    friend void PrintTo(const DiffCase& row, std::ostream* out) { *out << row.name; }
};

class LightListDiffTest : public ::testing::TestWithParam<DiffCase> {};

// Backward starts from the list Forward produced, not from a fresh copy, so the two must be exact
// inverses, including the order of the entries.
TEST_P(LightListDiffTest, GoesBothWaysAndKeepsOnlyTheChange) {
    const DiffCase& row = GetParam();
    const LightListDiff diff = LightListDiff::Between(row.before, row.after);
    LightList list = row.before;
    diff.Forward(list);
    EXPECT_EQ(list, row.after);
    diff.Backward(list);
    EXPECT_EQ(list, row.before);
    EXPECT_EQ(diff.size(), row.entriesKept);
}

// The last number counts entries touched. In the appended row lights 1 and 3 change and 7 is new,
// which makes 3, while the unchanged light 2 costs nothing. When the same light is listed twice
// and the first entry goes, the diff holds 2 entries rather than 1, yet both directions must still
// restore the lists exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, LightListDiffTest,
    ::testing::Values(
        // {lightNumber, colour, selected}
        DiffCase{"nothing", {{1, 0, 0}, {2, 0, 0}}, {{1, 0, 0}, {2, 0, 0}}, 0},
        DiffCase{"oneColourInPlace", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{1, 0, 0}, {2, 9, 0}, {3, 0, 0}}, 1},
        DiffCase{"appendedSelectedOthersDeselected",
                 {{1, 0, 1}, {2, 0, 0}, {3, 0, 1}},
                 {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {7, 0, 1}},
                 3},
        DiffCase{"removedFromTheMiddle", {{1, 5, 0}, {2, 6, 0}, {3, 7, 0}}, {{1, 5, 0}, {3, 7, 0}}, 1},
        DiffCase{"removedAllAndColouredNothing", {{4, 1, 1}, {8, 2, 0}}, {}, 2},
        DiffCase{"firstListOfAPort", {}, {{3, 0, 0}}, 1},
        DiffCase{
            "removedFirstAndRecolouredLast", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}, {{2, 0, 0}, {3, 4, 0}}, 2},
        DiffCase{"sameLightTwiceRemovedOnce", {{5, 0, 0}, {5, 1, 0}, {6, 0, 0}}, {{5, 1, 0}, {6, 0, 0}}, 2}),
    CaseName{});

// The cost of a step must depend on the change and not on the length of the list: one recoloured
// entry out of 4096 is kept as one.
TEST(LightListDiff, AColourOfOneLightOnA4096LightPortKeepsOneEntry) {
    LightList before(4096);
    for (std::size_t i = 0; i < before.size(); ++i) {
        before[i].lightNumber = static_cast<std::int32_t>(i + 1);
    }
    LightList after = before;
    after[2000].colour = 0xFF;
    EXPECT_EQ(LightListDiff::Between(before, after).size(), 1U);
}

// --- The document's steps ---------------------------------------------------------------------------

WiringSpec TwoPorts() {
    WiringSpec spec;
    spec.width = 16;
    spec.height = 2;
    ControllerSpec controller;
    controller.ports = {PortOf(RowOfLights(16, 0, 0, 16)), PortOf(RowOfLights(16, 0, 1, 16))};
    spec.controllers = {controller};
    return spec;
}

class DocumentUndoTest : public DocumentTest {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to choose a
    // port of a layout that did not load.
    void SetUp() override {
        ASSERT_TRUE(Load(TwoPorts()));
        Choose(0, 0);
        AttachAll();
    }
    // This refers to the live list, which later calls alter. A test that needs an earlier state
    // has to copy it, as the states vector does.
    const LightList& Current() { return *doc.GetCurrentLights(); }
    // A colour for the given entries of the current port, as the colour worker applies it.
    void Colour(LightColor colour, bool dragging = false) {
        // The loop writes to the entries directly, so the Begin and End pair is what turns the
        // writes into a step that can be undone. Begin must come before the first write, while the
        // old colours are still there.
        doc.BeginLightChange(LightHistory::Kind::Colour);
        for (LightInfo& entry : *doc.GetCurrentLights()) {
            entry.colour = colour;
        }
        // With dragging true the step stays open, and the next colour change joins it instead of
        // starting another.
        doc.EndLightChange(dragging);
    }
};

// states[0] is the empty list and states[i] the list after step i, so four changes give five
// states. Undo walks from states[3] back to states[0] and redo from states[1] up to states[4]. The
// extra Undo and Redo at the ends must return false.
TEST_F(DocumentUndoTest, AssigningSelectingColouringAndRemovingUndoAndRedoInOrder) {
    std::vector<LightList> states{Current()};
    doc.SelectLights(Numbers{3, 4, 5}, false, false);
    states.push_back(Current());
    doc.SelectLights(Numbers{4}, true, false);
    states.push_back(Current());
    Colour(0x00112233);
    states.push_back(Current());
    doc.RemoveLights(Numbers{3}, false);
    states.push_back(Current());

    for (std::size_t i = states.size() - 1; i > 0; --i) {
        ASSERT_TRUE(doc.Undo());
        EXPECT_EQ(Current(), states[i - 1]) << "after undoing step " << i;
    }
    EXPECT_FALSE(doc.Undo());
    for (std::size_t i = 1; i < states.size(); ++i) {
        ASSERT_TRUE(doc.Redo());
        EXPECT_EQ(Current(), states[i]) << "after redoing step " << i;
    }
    EXPECT_FALSE(doc.Redo());
}

TEST_F(DocumentUndoTest, UndoTellsTheCanvasAndTheListAndRepaintsAColour) {
    doc.SelectLights(Numbers{1}, false, false);
    Colour(0x0000FF);
    // Forgets the messages of the selection, so that only those of Undo are compared. SelectLights
    // tells one window, but Undo must tell both.
    views.Take();
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(views.Take(),
              (std::vector<std::string>{"post canvas UM_FRAME_CHANGED", "post canvas UM_PORT_CHANGED",
                                        "post lightList UM_PORT_CHANGED"}));
    EXPECT_EQ(doc.frameImage().Pixel(0, 0), 0U);
}

// The 50 dragged colours and the release at 51 form one step, and 52 is the next. The first Undo
// therefore goes from 52 to 51 and the second straight to 0. Both lights are still listed, because
// assigning them was an earlier step.
TEST_F(DocumentUndoTest, ADragIsOneStepUntilItsRelease) {
    doc.SelectLights(Numbers{1, 2}, false, false);
    for (LightColor level = 1; level <= 50; ++level) {
        Colour(level, true);
    }
    Colour(51); // the release
    Colour(52); // a new colour: a step of its own
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Current()[0].colour, 51U);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(Current()[0].colour, 0U);
    EXPECT_EQ(Current().size(), 2U);
}

// The first loop appends 16 lights and the second flips them in turn, so every call changes the
// list and none is dropped as empty. That makes 166 steps. The check sets only a lower bound and
// leaves the actual limit open.
TEST_F(DocumentUndoTest, AtLeastAHundredStepsAreKept) {
    for (std::int32_t n = 1; n <= 16; ++n) {
        doc.SelectLights(Numbers{n}, true, false);
    }
    for (int step = 0; step < 150; ++step) {
        doc.SelectLights(Numbers{1 + step % 16}, true, false);
    }
    int undone = 0;
    while (doc.Undo()) {
        ++undone;
    }
    EXPECT_GE(undone, 100);
}

// The step belongs to port 0, but port 1 is current when Undo runs. Undo has to switch back, so
// that the user sees the list that changed.
TEST_F(DocumentUndoTest, UndoOnAnotherPortMakesThatPortCurrent) {
    doc.SelectLights(Numbers{7}, false, false);
    Choose(0, 1);
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.currentPort(), 0);
    EXPECT_TRUE(Current().empty());
}

TEST_F(DocumentUndoTest, ClearingColoursOfEveryPortIsOneStep) {
    doc.SelectLights(Numbers{1}, false, false);
    Colour(0x11);
    Choose(0, 1);
    doc.SelectLights(Numbers{2}, false, false);
    Colour(0x22);
    // ClearColours touches every list, so true asks for all ports to be covered and not just the
    // current one. A single Undo must then bring back 0x11 on port 0 and 0x22 on port 1.
    doc.BeginLightChange(LightHistory::Kind::Colour, true);
    doc.ClearColours();
    doc.EndLightChange();
    ASSERT_TRUE(doc.Undo());
    EXPECT_EQ(doc.FindLights(MakePortKey(0, 0))->front().colour, 0x11U);
    EXPECT_EQ(doc.FindLights(MakePortKey(0, 1))->front().colour, 0x22U);
}

// Steps are stored by port key, and after a load the same key stands for a port of the new layout,
// so old steps must not be applied to it.
TEST_F(DocumentUndoTest, ALoadForgetsTheHistory) {
    doc.SelectLights(Numbers{1}, false, false);
    ASSERT_TRUE(Load(TwoPorts(), "again.lpx"));
    EXPECT_FALSE(doc.Undo());
}

TEST_F(DocumentUndoTest, EveryChangeIsReportedWithItsPorts) {
    std::vector<std::vector<PortKey>> reports;
    doc.SetLightsChangedHandler([&reports](const std::vector<PortKey>& ports) { reports.push_back(ports); });
    doc.SelectLights(Numbers{1}, false, false);
    // A plain selection of no numbers only deselects, and light 1 is already unselected, so the
    // list stays equal. The two expected reports come from the first selection and from its undo.
    doc.SelectLights(Numbers{}, false, false); // nothing changes: nothing reported
    doc.Undo();
    EXPECT_EQ(reports, (std::vector<std::vector<PortKey>>{{MakePortKey(0, 0)}, {MakePortKey(0, 0)}}));
}

// The commissioning desk takes the lists (PortLights) and puts them back (RestorePaint). Meanwhile undo
// and redo wait, and a change made then is not recorded: once the lists are back, the history fits them.
TEST_F(DocumentUndoTest, WhileTheDeskHoldsTheListsUndoWaitsAndAfterwardsStillFits) {
    doc.SelectLights(Numbers{3, 4, 5}, false, false);
    // Both the lists and the image bytes are copied, because the calls below change the document's
    // own.
    const auto saved = doc.lightMap();
    const std::vector<std::uint8_t> image(doc.frameImage().bytes().begin(), doc.frameImage().bytes().end());
    const PortKey key = MakePortKey(doc.currentController(), doc.currentPort());
    doc.PortLights(key).clear();
    EXPECT_FALSE(doc.Undo());
    doc.SelectLights(Numbers{9}, false, false);
    EXPECT_FALSE(doc.Undo());
    doc.RestorePaint(saved, image);
    // This undoes the selection of 3, 4 and 5 made before the lists were taken. Had the selection
    // of 9 been recorded, it would come first here and would not match the restored list.
    ASSERT_TRUE(doc.Undo());
    EXPECT_TRUE(Current().empty());
    ASSERT_TRUE(doc.Redo());
    EXPECT_EQ(Current().size(), 3U);
}

// A step that no longer fits its list (changed behind the history's back) is dropped, never applied.
TEST(LightHistory, AStepThatNoLongerFitsItsListIsDroppedNotApplied) {
    LightHistory history;
    LightList before;
    LightList after{{1, 0x10, 0}, {2, 0x20, 1}};
    LightHistory::Step step;
    step.ports.push_back({0, LightListDiff::Between(before, after)});
    history.Record(std::move(step));
    std::map<PortKey, LightList> lists; // port 0 empty: the two added lights are not there to take away
    // Undo returns the ports it changed, so an empty result means that nothing was applied. The
    // step is not moved to the redo side either, which is why both CanUndo and CanRedo are false
    // afterwards.
    EXPECT_TRUE(history.Undo(lists).empty());
    EXPECT_FALSE(history.CanUndo());
    EXPECT_FALSE(history.CanRedo());
    EXPECT_TRUE(lists[0].empty());
}

} // namespace
} // namespace lumagrid::testing

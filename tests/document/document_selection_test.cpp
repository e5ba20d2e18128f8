// The light lists: which lights a port has, which are selected, and removing them.
#include "document_fixture.h"

namespace lumagrid::testing {
namespace {

using Events = std::vector<std::string>;
using Numbers = std::vector<std::int32_t>;

// Two controllers of two ports, 6 lights each, on a 12 x 4 grid.
WiringSpec SmallLayout() {
    WiringSpec spec;
    spec.width = 12;
    spec.height = 4;
    for (int c = 0; c < 2; ++c) {
        ControllerSpec controller;
        for (int p = 0; p < 2; ++p) {
            // Each controller takes its own row c, and 6 * p starts its ports at columns 0 and 6,
            // so no two ports share a cell of the 12 wide grid.
            controller.ports.push_back(PortOf(RowOfLights(6, 6 * p, c, 12)));
        }
        spec.controllers.push_back(controller);
    }
    return spec;
}

class ListTest : public DocumentTest {
protected:
    // The order matters. Choose looks the port up in the nodes that the load builds, and AttachAll
    // comes last and empties the record, so a test sees only the messages its own calls cause.
    void SetUp() override {
        Load(SmallLayout());
        Choose(1, 0);
        AttachAll();
    }
    // Puts the current port's list into a known state, as the colour worker writes it.
    void Start(LightList lights) { *doc.GetCurrentLights() = std::move(lights); }
    // Needs a current port: without one GetCurrentLights returns null, and this would dereference
    // it.
    const LightList& Current() { return *doc.GetCurrentLights(); }
};

struct SelectCase {
    const char* name;
    LightList start;
    Numbers numbers;
    bool toggle;
    LightList expected;
    // GoogleTest finds this friend by the argument's type and prints a failing row by its name
    // instead of dumping its bytes.
    friend void PrintTo(const SelectCase& row, std::ostream* out) { *out << row.name; }
};

class SelectLightsTest : public ListTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(SelectLightsTest, GivesTheList) {
    Start(GetParam().start);
    // The last argument chooses which window is told. It has no bearing on the resulting list, so
    // NotifyTest covers it separately.
    doc.SelectLights(GetParam().numbers, GetParam().toggle, false);
    EXPECT_EQ(Current(), GetParam().expected);
}

// In a plain selection numbers already listed keep their colour, new ones are appended with colour
// 0, and every entry ends up deselected: {5, 7} on 5 and 9 gives 5, 9, 7. A toggle works through
// the numbers one at a time, so {3, 3} on an empty list first appends 3 as selected and then flips
// it to 0.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectLightsTest,
    ::testing::Values(
        // {lightNumber, colour, selected}
        SelectCase{"plainAddsUnselectedAndDeselectsAll",
                   {{5, 0x11, 1}, {9, 0x22, 1}},
                   {5, 7},
                   false,
                   {{5, 0x11, 0}, {9, 0x22, 0}, {7, 0, 0}}},
        SelectCase{"toggleFlipsAndAppendsSelected", {{5, 0x11, 1}}, {5, 7}, true, {{5, 0x11, 0}, {7, 0, 1}}},
        SelectCase{"toggleLeavesOtherLightsAlone",
                   {{5, 0, 1}, {9, 0, 0}},
                   {7},
                   true,
                   {{5, 0, 1}, {9, 0, 0}, {7, 0, 1}}},
        SelectCase{"toggleSameNumberTwiceAppendsThenFlips", {}, {3, 3}, true, {{3, 0, 0}}},
        SelectCase{"plainSameNumberTwiceAddsOnce", {}, {4, 4}, false, {{4, 0, 0}}},
        SelectCase{"appendedInTheGivenOrder",
                   {{2, 0, 0}},
                   {9, 1, 5},
                   false,
                   {{2, 0, 0}, {9, 0, 0}, {1, 0, 0}, {5, 0, 0}}},
        SelectCase{"plainEmptyListDeselectsAll", {{1, 0, 1}, {2, 0, 1}}, {}, false, {{1, 0, 0}, {2, 0, 0}}},
        SelectCase{"toggleEmptyListChangesNothing", {{1, 0, 1}, {2, 0, 0}}, {}, true, {{1, 0, 1}, {2, 0, 0}}},
        SelectCase{"numbersBeyondThePortAreKept", {}, {99}, true, {{99, 0, 1}}}),
    CaseName{});

struct RemoveCase {
    const char* name;
    Numbers numbers;
    LightList expected;
    friend void PrintTo(const RemoveCase& row, std::ostream* out) { *out << row.name; }
};

class RemoveLightsTest : public ListTest, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(RemoveLightsTest, KeepsTheOrderOfTheRest) {
    // The numbers are deliberately out of order, so a removal that sorted the list would show.
    // Each colour equals its light number, so an entry that got another's colour would show too.
    Start({{5, 0x05, 1}, {7, 0x07, 0}, {9, 0x09, 1}, {2, 0x02, 0}});
    doc.RemoveLights(GetParam().numbers, true);
    EXPECT_EQ(Current(), GetParam().expected);
    EXPECT_EQ(views.Take(), Events{"post canvas UM_FRAME_CHANGED"}) << "posted even when nothing was removed";
}

// A number given twice or not in the list is harmless, and the order of the numbers does not
// matter: {2, 5} leaves 7 before 9, as they stood at the start.
INSTANTIATE_TEST_SUITE_P(
    Cases, RemoveLightsTest,
    ::testing::Values(RemoveCase{"sameNumberTwice", {7, 7}, {{5, 0x05, 1}, {9, 0x09, 1}, {2, 0x02, 0}}},
                      RemoveCase{
                          "unknownNumber", {8}, {{5, 0x05, 1}, {7, 0x07, 0}, {9, 0x09, 1}, {2, 0x02, 0}}},
                      RemoveCase{"severalAnyOrder", {2, 5}, {{7, 0x07, 0}, {9, 0x09, 1}}},
                      RemoveCase{"empty", {}, {{5, 0x05, 1}, {7, 0x07, 0}, {9, 0x09, 1}, {2, 0x02, 0}}},
                      RemoveCase{"all", {5, 7, 9, 2}, {}}),
    CaseName{});

struct NotifyCase {
    const char* name;
    bool remove;
    // Read only when remove is false, since RemoveLights has no toggle.
    bool toggle;
    bool notifyCanvas;
    std::string expected;
    friend void PrintTo(const NotifyCase& row, std::ostream* out) { *out << row.name; }
};

class NotifyTest : public ListTest, public ::testing::WithParamInterface<NotifyCase> {};

TEST_P(NotifyTest, TellsTheOtherWindow) {
    // The list is still empty here, so the removal rows find no light 1 to take away and must post
    // their message all the same.
    const Numbers one{1};
    if (GetParam().remove) {
        doc.RemoveLights(one, GetParam().notifyCanvas);
    } else {
        doc.SelectLights(one, GetParam().toggle, GetParam().notifyCanvas);
    }
    // The whole record is compared, so exactly one message may be posted: the window that is not
    // the target must hear nothing.
    EXPECT_EQ(views.Take(), Events{GetParam().expected});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyTest,
    ::testing::Values(
        // The light list tells the canvas; the canvas tells the light list.
        NotifyCase{"listClickTellsCanvas", false, true, true, "post canvas UM_FRAME_CHANGED"},
        NotifyCase{"canvasClickTellsList", false, false, false, "post lightList UM_PORT_CHANGED"},
        NotifyCase{"canvasCtrlClickTellsList", false, true, false, "post lightList UM_PORT_CHANGED"},
        NotifyCase{"listDeleteTellsCanvas", true, false, true, "post canvas UM_FRAME_CHANGED"},
        NotifyCase{"canvasRightClickTellsList", true, false, false, "post lightList UM_PORT_CHANGED"}),
    CaseName{});

// The expected keys follow controller * 16 + port, so controller 1 with port 1 gives 17. Selecting
// goes to whichever port is current at the time of the call.
TEST_F(ListTest, EachPortHasItsOwnListUnderItsKey) {
    const Numbers a{1, 2};
    const Numbers b{3};
    doc.SelectLights(a, false, false); // controller 1, port 0: key 16
    Choose(0, 1);                      // key 1
    doc.SelectLights(b, true, false);
    Choose(1, 1); // key 17: even a removal makes the port's (empty) list
    doc.RemoveLights(b, false);

    ASSERT_EQ(doc.lightMap().size(), 3u);
    EXPECT_EQ(*doc.FindLights(16), (LightList{{1, 0, 0}, {2, 0, 0}}));
    EXPECT_EQ(*doc.FindLights(1), (LightList{{3, 0, 1}}));
    EXPECT_EQ(*doc.FindLights(17), LightList{});
    // Controller 0, port 0 was never made current or edited, so the lookup gives null. That
    // differs from key 17, whose list exists but is empty.
    EXPECT_EQ(doc.FindLights(0), nullptr);
}

TEST_F(ListTest, WithoutACurrentPortNothingHappensAndNothingIsPosted) {
    Load(SmallLayout()); // a load leaves no port current
    // Drops what the load itself posted, so the final check sees only messages from the three
    // calls below.
    views.Take();
    const Numbers one{1};
    // The calls cover toggle, plain selection and removal with both notification targets, because
    // each must stop before it creates a list or posts anything.
    doc.SelectLights(one, true, true);
    doc.SelectLights(one, false, false);
    doc.RemoveLights(one, true);
    EXPECT_EQ(doc.GetCurrentLights(), nullptr);
    EXPECT_TRUE(doc.lightMap().empty());
    EXPECT_TRUE(views.Take().empty());
}

// Two ports are filled to show that clearing is not limited to the current one. Selection flags
// survive, and a colour with all 32 bits set goes to 0 as a whole.
TEST_F(ListTest, ClearColoursBlackensEveryListAndKeepsEntries) {
    Start({{1, 0xFF, 1}, {2, 0xFF00, 0}});
    // The views are attached by now, so this choice posts the two messages expected at the end.
    // Start writes straight into the list and posts none.
    Choose(0, 0);
    Start({{6, 0xFFFFFFFF, 0}});
    doc.ClearColours();
    EXPECT_EQ(*doc.FindLights(16), (LightList{{1, 0, 1}, {2, 0, 0}}));
    EXPECT_EQ(*doc.FindLights(0), (LightList{{6, 0, 0}}));
    EXPECT_EQ(views.Take(), (Events{"post canvas UM_PORT_CHANGED", "post lightList UM_PORT_CHANGED"}))
        << "only the port choice is posted; clearing colours posts nothing";
}

} // namespace
} // namespace lumagrid::testing

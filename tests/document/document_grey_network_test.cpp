// The grey-level buffer, the grey-level test command and opening the network.
#include "document_fixture.h"

#include "document/texts.h"

#include <array>
#include <stdexcept>

namespace lumagrid::testing {
namespace {

using Events = std::vector<std::string>;

// For a refused channel bytes stays empty, so the test then expects the buffer exactly as it was
// before the call.
struct GreyCase {
    const char* name;
    std::int32_t channel;
    std::uint16_t level;
    int result;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes; // the buffer's bytes that change
    friend void PrintTo(const GreyCase& row, std::ostream* out) { *out << row.name; }
};

class GreyLevelTest : public DocumentTest, public ::testing::WithParamInterface<GreyCase> {};

// Channel n owns bytes 2(n - 1) and 2(n - 1) + 1, high byte first, so channel 3 with 0x00AB gives
// 0x00 at 4 and 0xAB at 5.
TEST_P(GreyLevelTest, StoresTheLevelHighByteFirst) {
    // Channel 2 already holds a level, so that a write that strays or a refused one that writes shows.
    ASSERT_EQ(doc.SetGreyLevel(2, 0x5A5A), 0);
    // Copied after the preset and then patched with the row's bytes, so that comparing all of the
    // buffer also catches a write to a neighbouring channel.
    GreyLevelBuffer expected = doc.greyLevelBuffer();
    for (auto [at, value] : GetParam().bytes) {
        expected[at] = value;
    }

    EXPECT_EQ(doc.SetGreyLevel(GetParam().channel, GetParam().level), GetParam().result);
    EXPECT_EQ(doc.greyLevelBuffer(), expected);
}

// Channels count from 1. Channel 256 fills the last two of the 512 bytes, 510 and 511, and 257
// would start at 512, past the end. The rows for channel 2 overwrite the preset 0x5A5A, which
// makes even a stored zero visible.
INSTANTIATE_TEST_SUITE_P(
    Channels, GreyLevelTest,
    ::testing::Values(GreyCase{"firstChannelFull", 1, 0xFFFF, 0, {{0, 0xFF}, {1, 0xFF}}},
                      GreyCase{"lastChannel", 256, 0x1234, 0, {{510, 0x12}, {511, 0x34}}},
                      GreyCase{"lowByteOnly", 3, 0x00AB, 0, {{4, 0x00}, {5, 0xAB}}},
                      GreyCase{"overwrite", 2, 0x0102, 0, {{2, 0x01}, {3, 0x02}}},
                      GreyCase{"zero", 2, 0, 0, {{2, 0}, {3, 0}}}, GreyCase{"channelZero", 0, 0xFFFF, -1, {}},
                      GreyCase{"channel257", 257, 0xFFFF, -1, {}},
                      GreyCase{"negativeChannel", -1, 0xFFFF, -1, {}}),
    CaseName{});

using GreyTestCommand = DocumentTest;

TEST_F(GreyTestCommand, SendsTheBufferOnlyWhileTheWindowIsOpen) {
    AttachAll();
    // These starting values differ from what is expected below, so the test also fails if the
    // window's body is never run.
    int modeInside = -1;
    const std::uint8_t* sourceInside = nullptr;
    int lengthInside = 0;
    // The body runs inside OnGreyTest, so it sees the engine as it is while the window is open. It
    // only notes the values, and the checks follow after the call.
    views.greyTestBody = [&](CLumagridDoc& shown) {
        EXPECT_EQ(&shown, &doc);
        modeInside = static_cast<int>(doc.engine.outputMode.load());
        sourceInside = doc.engine.GreySource().data();
        lengthInside = static_cast<int>(doc.engine.GreySource().size());
    };
    // Its 100 bytes differ in address and length from the document's 512, which shows that
    // OnGreyTest sets the source itself each time instead of relying on an earlier one.
    const std::array<std::uint8_t, 100> elsewhere{};
    doc.engine.SetGreySource(elsewhere); // someone else's source
    doc.OnGreyTest();

    EXPECT_EQ(views.Take(), Events{"grey-test"});
    EXPECT_EQ(modeInside, 1);
    // Equal addresses mean that the engine reads the document's own buffer and not a copy, so a
    // level set while the window is open needs no second SetGreySource.
    EXPECT_EQ(sourceInside, doc.greyLevelBuffer().data());
    EXPECT_EQ(lengthInside, 512);
    EXPECT_EQ(static_cast<int>(doc.engine.outputMode.load()), 0) << "frames again once the window has closed";
}

TEST_F(GreyTestCommand, ReturnsToFramesWhenTheWindowFails) {
    AttachAll();
    // OnGreyTest has to put the output mode back while the exception passes through it. Otherwise
    // the engine would stay in mode 1 with no window open to end it.
    views.greyTestBody = [](CLumagridDoc&) { throw std::runtime_error("window could not be created"); };
    EXPECT_THROW(doc.OnGreyTest(), std::runtime_error);
    EXPECT_EQ(static_cast<int>(doc.engine.outputMode.load()), 0);
}

TEST_F(GreyTestCommand, KeepsLevelsAndCountsBetweenOpenings) {
    AttachAll();
    views.greyTestBody = [](CLumagridDoc& shown) {
        shown.SetGreyLevel(7, 0x0700);
        shown.greyChannelCount = 16;
        shown.greyControllerCount = 100;
    };
    doc.OnGreyTest();
    // The second body only reads, so these values can come only from what the first opening left
    // in the document.
    views.greyTestBody = [](CLumagridDoc& shown) {
        EXPECT_EQ(GreyLevelOf(shown.greyLevelBuffer(), 7), 0x0700);
        EXPECT_EQ(shown.greyChannelCount, 16);
        EXPECT_EQ(shown.greyControllerCount, 100);
    };
    doc.OnGreyTest();
    EXPECT_EQ(views.Take(), (Events{"grey-test", "grey-test"}));
}

struct ControllerCountCase {
    const char* name;
    std::int32_t count;
    std::int32_t expected; // what the window keeps and the sender streams to afterwards
    friend void PrintTo(const ControllerCountCase& row, std::ostream* out) { *out << row.name; }
};

// A refused row expects 3, the count that the test sets first, and not the row's own count.
class GreyControllerCountTest : public DocumentTest,
                                public ::testing::WithParamInterface<ControllerCountCase> {};

TEST_P(GreyControllerCountTest, KeepsTheCountAndStreamsToThatManyControllers) {
    // 3 is neither the fresh document's count of 1 nor a count in the table, so an ignored call
    // can be told from one that falls back to a default.
    doc.SetGreyControllerCount(3);
    doc.SetGreyControllerCount(GetParam().count);
    EXPECT_EQ(doc.greyControllerCount, GetParam().expected);
    // The document and the engine each hold the count, and both must follow, or the window would
    // show one number while the sender used another.
    EXPECT_EQ(doc.engine.greyControllers.load(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Counts, GreyControllerCountTest,
                         ::testing::Values(ControllerCountCase{"one", 1, 1},
                                           ControllerCountCase{"many", 100, 100},
                                           ControllerCountCase{"zeroIgnored", 0, 3},
                                           ControllerCountCase{"negativeIgnored", -5, 3}),
                         CaseName{});

using NetworkTest = DocumentTest;

TEST_F(NetworkTest, OpenOnAnAddressReturnsZeroQuietly) {
    AttachAll();
    EXPECT_EQ(doc.OpenNetwork("127.0.0.1"), 0);
    EXPECT_TRUE(doc.engine.networkOpen);
    EXPECT_EQ(datagrams.Addresses(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_TRUE(views.Take().empty());
}

TEST_F(NetworkTest, RefusedOpenShowsTheBoxAndChangesNothingElse) {
    WiringSpec spec;
    spec.controllers = {ControllerSpec{{'A'}, {PortOf(RowOfLights(4, 0, 0, spec.width))}}};
    Load(spec);
    Choose(0, 0);
    const std::int32_t lights[] = {1, 2};
    doc.SelectLights(lights, true, false);
    AttachAll();
    // The first open must succeed, so that the refused one has an endpoint to close.
    ASSERT_EQ(doc.OpenNetwork("127.0.0.1"), 0);

    datagrams.FailOpens(1); // as when the local port is taken
    EXPECT_EQ(doc.OpenNetwork("127.0.0.1"), -2);

    EXPECT_EQ(views.Take(), Events{"box " + std::string(kTextNetworkError)});
    EXPECT_FALSE(doc.engine.networkOpen) << "the previous endpoint was closed before the attempt";
    EXPECT_EQ(doc.currentController(), 0);
    // Both entries carry colour 0 and the selected flag 1 that SelectLights gave them, so a failed
    // open costs the user no work.
    EXPECT_EQ(*doc.GetCurrentLights(), (LightList{{1, 0, 1}, {2, 0, 1}}));
}

TEST_F(NetworkTest, CloseStopsTheOutputAndMayBeRepeated) {
    AttachAll();
    ASSERT_EQ(doc.OpenNetwork("127.0.0.1"), 0);
    EXPECT_TRUE(doc.networkOpen());
    doc.CloseNetwork();
    EXPECT_FALSE(doc.networkOpen());
    doc.CloseNetwork();
    EXPECT_FALSE(doc.networkOpen());
    EXPECT_TRUE(views.Take().empty());
}

TEST_F(NetworkTest, AttachTellsTheMainWindowOnce) {
    // Called directly because AttachAll would discard the very event this test looks for.
    doc.AttachViews(&views, kAllViews);
    EXPECT_EQ(views.Take(), Events{"views-ready"});
}

} // namespace
} // namespace lumagrid::testing

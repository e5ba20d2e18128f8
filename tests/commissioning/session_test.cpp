// The walk and the patterns as the document holds them: light lists (what the canvas draws) and the
// frame image (what the engine sends).
#include "session_fixture.h"

#include "case_name.h"

#include <mutex>

namespace lumagrid::commissioning::test {
namespace {

namespace lt = lumagrid::testing;

// Loads the three-schema wiring into a document without opening the network, so a test sees a
// change directly in the document's light lists and frame image. The first port is selected at the
// start, which makes its list the one GetCurrentLights returns.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        spec = ThreeSchemaSpec();
        const auto path = dir.File("hall.lpx");
        lt::WriteWiringFile(path, spec);
        ASSERT_TRUE(document.LoadWiring(path.string()));
        document.SelectPort(*document.nodes()[0]->children[0]);
    }

    // The colour of light n of a port as the frame image holds it.
    LightColor Pixel(int controller, int specPort, int n) const {
        // Lights are numbered from 1, hence the n - 1. The port is an index into the wiring spec
        // and counts empty sockets, whereas FindPort skips them: FindPort(engine, 0, 1) is the GRB
        // port that is read here as port 2.
        const auto& light = spec.controllers[static_cast<std::size_t>(controller)]
                                .ports[static_cast<std::size_t>(specPort)]
                                .lights[static_cast<std::size_t>(n - 1)];
        return document.frameImage().Pixel(light.x, light.y);
    }

    lt::TempDir dir;
    lt::WiringSpec spec;
    CLumagridDoc document;
};

// One walk move: start is the light the walk begins on, move does one action and returns the
// resulting light. A plain function pointer is enough because the lambdas in the table capture
// nothing.
struct KeyCase {
    const char* name;
    int start;
    int (*move)(Session&);
    int expected;
};
LUMAGRID_PRINT_BY_NAME(KeyCase)

class WalkKeys : public SessionTest, public ::testing::WithParamInterface<KeyCase> {};

// The walk's moves and its bounds on a port of 12 lights.
TEST_P(WalkKeys, MoveLandsOnTheExpectedLight) {
    const KeyCase& c = GetParam();
    Session session(document);
    ASSERT_TRUE(session.StartWalk(*FindPort(document.engine, 0, 0), {}, c.start));
    EXPECT_EQ(c.move(session), c.expected);
    EXPECT_EQ(session.light(), c.expected);
    // Each light is looked at, not just the target, so a light left on from the start position
    // fails the case. With default options the lit light is full white and the others are dark.
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(Pixel(0, 0, n), n == c.expected ? Rgbw(255, 255, 255) : 0u) << "light " << n;
        const LightInfo& entry = (*document.GetCurrentLights())[static_cast<std::size_t>(n - 1)];
        EXPECT_EQ(entry.selected, n == c.expected ? 1 : 0) << "the canvas marks the lit light, light " << n;
    }
}

// Moves past either end stop at the end instead of wrapping or failing: from 5, +10 would be 15
// and gives 12, while -10 would be -5 and gives 1. The last case makes no move and reads the
// light, so it tests that StartWalk itself limits 99 to 12.
INSTANTIATE_TEST_SUITE_P(
    Walk, WalkKeys,
    ::testing::Values(KeyCase{"RightFromFirst", 1, [](Session& s) { return s.Step(+1); }, 2},
                      KeyCase{"LeftAtFirstStays", 1, [](Session& s) { return s.Step(-1); }, 1},
                      KeyCase{"RightAtLastStays", 12, [](Session& s) { return s.Step(+1); }, 12},
                      KeyCase{"PageDown", 1, [](Session& s) { return s.Step(+10); }, 11},
                      KeyCase{"PageDownPastEndStopsAtLast", 5, [](Session& s) { return s.Step(+10); }, 12},
                      KeyCase{"PageUpPastStartStopsAtFirst", 5, [](Session& s) { return s.Step(-10); }, 1},
                      KeyCase{"Home", 7, [](Session& s) { return s.First(); }, 1},
                      KeyCase{"End", 3, [](Session& s) { return s.Last(); }, 12},
                      KeyCase{"JumpInside", 1, [](Session& s) { return s.GoTo(9); }, 9},
                      KeyCase{"JumpBeyondCount", 1, [](Session& s) { return s.GoTo(4000); }, 12},
                      KeyCase{"JumpToZero", 6, [](Session& s) { return s.GoTo(0); }, 1},
                      KeyCase{"StartBeyondCount", 99, [](Session& s) { return s.light(); }, 12}),
    lumagrid::testing::CaseName());

TEST_F(SessionTest, FillLightsOneToIAndDimsTheRest) {
    Session session(document);
    Session::WalkOptions options;
    options.fill = true;
    options.dimLevel = 7;
    options.colour = Rgbw(0, 0, 255);
    ASSERT_TRUE(session.StartWalk(*FindPort(document.engine, 0, 0), options, 3));
    session.GoTo(8);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(Pixel(0, 0, n), n <= 8 ? Rgbw(0, 0, 255) : Rgbw(7, 7, 7)) << "light " << n;
    }
    // Going back must dim lights that the fill had lit: 3 to 8 were blue after GoTo(8) and have to
    // be at level 7 again.
    session.GoTo(2);
    for (int n = 1; n <= 12; ++n) {
        EXPECT_EQ(Pixel(0, 0, n), n <= 2 ? Rgbw(0, 0, 255) : Rgbw(7, 7, 7)) << "light " << n;
    }
}

// Leaving gives back exactly the lists and the picture from before, also after the walk moved from one
// port to another and then to a pattern on every port.
TEST_F(SessionTest, LeavingRestoresListsAndFrameAfterSeveralModes) {
    // The entry has a colour of its own and is marked selected, so a restore that rebuilt the list
    // from the picture alone would lose the mark and fail.
    document.GetCurrentLights()->push_back(LightInfo{4, Rgbw(1, 2, 3), 1});
    document.PaintCurrentPort();
    // Both are copies. The session changes the document's own lists and image, so a reference
    // would compare them with themselves.
    const auto listsBefore = document.lightMap();
    const auto imageBefore =
        std::vector<std::uint8_t>(document.frameImage().bytes().begin(), document.frameImage().bytes().end());
    Session session(document);
    ASSERT_TRUE(session.StartWalk(*FindPort(document.engine, 0, 0), {}, 2));
    ASSERT_TRUE(session.StartWalk(*FindPort(document.engine, 0, 1), {}, 5));
    // The first port got its list back when the walk moved on: only the new port is lit.
    EXPECT_EQ(Pixel(0, 0, 2), 0u);
    EXPECT_EQ(Pixel(0, 0, 4), Rgbw(1, 2, 3));
    EXPECT_EQ(Pixel(0, 2, 5), Rgbw(255, 255, 255));
    ASSERT_TRUE(session.ShowPattern(Pattern::ColourOrder, Scope::All, *FindPort(document.engine, 0, 0)));
    // Light 25 begins a new group of three, as 25 = 3 * 8 + 1, and is therefore red like light 1.
    EXPECT_EQ(Pixel(1, 0, 25), Rgbw(255, 0, 0));
    session.Leave();
    EXPECT_EQ(session.mode(), Session::Mode::Idle);
    EXPECT_EQ(document.lightMap(), listsBefore);
    EXPECT_TRUE(std::equal(imageBefore.begin(), imageBefore.end(), document.frameImage().bytes().begin(),
                           document.frameImage().bytes().end()));
    // The engine keeps the frame it sends, so it is compared as well: a restore that reached only
    // the document's image would leave the pattern on the wire.
    EXPECT_EQ(document.engine.CopyFrame(), imageBefore);
}

TEST_F(SessionTest, PatternScopeCoversPortControllerOrAll) {
    Session session(document);
    // The GRB port is the current one, so the Port step lights a port other than the selected one.
    // Each wider scope is then checked on a port that the step before had left dark.
    const PortRef current = *FindPort(document.engine, 0, 1);
    ASSERT_TRUE(session.ShowPattern(Pattern::FullWhite, Scope::Port, current, 200));
    EXPECT_EQ(Pixel(0, 2, 1), Grey(200));
    EXPECT_EQ(Pixel(0, 0, 1), 0u);
    ASSERT_TRUE(session.ShowPattern(Pattern::FullWhite, Scope::Controller, current, 200));
    EXPECT_EQ(Pixel(0, 0, 1), Grey(200));
    EXPECT_EQ(Pixel(1, 0, 1), 0u);
    ASSERT_TRUE(session.ShowPattern(Pattern::FullWhite, Scope::All, current, 200));
    EXPECT_EQ(Pixel(1, 0, 25), Grey(200));
}

TEST_F(SessionTest, WalkRefusesAPortThatDoesNotExist) {
    Session session(document);
    EXPECT_FALSE(session.StartWalk(PortRef{0, 9, 9, 10}, {}));
    EXPECT_FALSE(session.StartWalk(PortRef{5, 0, 0, 10}, {}));
    EXPECT_EQ(session.mode(), Session::Mode::Idle);
    // With no walk running the move returns 0, which cannot be mistaken for a light because lights
    // count from 1.
    EXPECT_EQ(session.GoTo(3), 0);
}

TEST(PatternColourTest, MarkersAndBands) {
    EXPECT_EQ(PatternColour(Pattern::EndMarkers, 1, 30, 0, 255), Rgbw(0, 255, 0));
    EXPECT_EQ(PatternColour(Pattern::EndMarkers, 30, 30, 0, 255), Rgbw(255, 0, 0));
    // The end marker is tested at a light count of 30, so the last light is shown to be red while
    // light 20 inside the strand is blue.
    EXPECT_EQ(PatternColour(Pattern::EndMarkers, 20, 30, 0, 255), Rgbw(0, 0, 255));
    EXPECT_EQ(PatternColour(Pattern::EndMarkers, 7, 30, 0, 255), kMarkerRest);
    // A band is ten lights long: 1 and 10 share a colour and 11 starts the next band.
    EXPECT_EQ(PatternColour(Pattern::CountBands, 10, 300, 0, 255),
              PatternColour(Pattern::CountBands, 1, 300, 0, 255));
    EXPECT_NE(PatternColour(Pattern::CountBands, 11, 300, 0, 255),
              PatternColour(Pattern::CountBands, 10, 300, 0, 255));
    EXPECT_EQ(PatternColour(Pattern::CountBands, 200, 300, 0, 255), Rgbw(255, 255, 255));
    // The colours repeat every three lights: (4 - 1) % 3 = 0 gives red and (6 - 1) % 3 = 2 gives
    // blue.
    EXPECT_EQ(PatternColour(Pattern::ColourOrder, 4, 30, 0, 255), Rgbw(255, 0, 0));
    EXPECT_EQ(PatternColour(Pattern::ColourOrder, 6, 30, 0, 255), Rgbw(0, 0, 255));
    EXPECT_EQ(PatternColour(Pattern::PortColours, 1, 30, 5, 255), PortPalette()[5]);
}

} // namespace
} // namespace lumagrid::commissioning::test

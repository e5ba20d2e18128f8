// The walk and the patterns over the application's whole way to the wire: the document paints, the
// engine converts and its sender thread streams real multicast on loopback, a socket that joined the
// group receives it.
#include "session_fixture.h"

#include "case_name.h"
#include "multicast_receiver.h"
#include "netns_guard.h"

#include <chrono>
#include <mutex>

namespace lumagrid::commissioning::test {
namespace {

using namespace std::chrono_literals;
namespace lt = lumagrid::testing;

class SessionNetworkTest : public ::testing::Test {
protected:
    void SetUp() override {
        spec = ThreeSchemaSpec();
        const auto path = dir.File("hall.lpx");
        lt::WriteWiringFile(path, spec);
        ASSERT_TRUE(document.LoadWiring(path.string())) << document.engine.LastLoadError();
    }

    // Waits for a frame, sent after `since` frames had arrived, whose ports all hold `expected`
    // (controller number -> physical port -> bytes); returns the last frame's ports when none did.
    lt::PortData WaitForPorts(const std::map<int, std::map<int, std::vector<std::uint8_t>>>& expected) {
        lt::PortData ports;
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        std::size_t frames = seen + 1;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto all = lt::SplitFrames(receiver.WaitForFrames(frames, 1s));
            if (all.size() < frames) {
                continue;
            }
            ports = lt::ReassemblePorts(all.back());
            frames = all.size() + 1;
            bool same = true;
            for (const auto& [controller, byPort] : expected) {
                for (const auto& [port, bytes] : byPort) {
                    same = same && ports[controller][static_cast<std::size_t>(port)] == bytes;
                }
            }
            if (same) {
                seen = all.size();
                return ports;
            }
        }
        return ports;
    }

    lt::TempDir dir;
    lt::WiringSpec spec;
    lt::MulticastReceiver receiver;
    CLumagridDoc document;
    std::size_t seen = 0;
};

struct PatternCase {
    const char* name;
    Pattern pattern;
    std::uint8_t level;
};
LUMAGRID_PRINT_BY_NAME(PatternCase)

class PatternOnTheWire : public SessionNetworkTest, public ::testing::WithParamInterface<PatternCase> {};

// Every pattern on every port reaches the wire exactly as the pattern defines it, whatever the port's
// channel order, start offset and channel count; leaving puts back what was painted before.
TEST_P(PatternOnTheWire, EveryPortCarriesThePatternAndLeavingRestores) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    ASSERT_TRUE(receiver.ok()) << receiver.error();
    const PatternCase& c = GetParam();
    std::scoped_lock guard(document.stateLock);
    // Something painted before: light 2 of the RGB port in orange.
    document.SelectPort(*document.nodes()[0]->children[0]);
    document.GetCurrentLights()->push_back(LightInfo{2, Rgbw(255, 128, 0), 0});
    document.PaintCurrentPort();
    ASSERT_EQ(document.OpenNetwork("127.0.0.1"), 0);
    const auto& rgb = spec.controllers[0].ports[0];
    const auto& grb = spec.controllers[0].ports[2];
    const auto& rgbw = spec.controllers[0].ports[3];
    std::vector<LightColor> before(12, 0);
    before[1] = Rgbw(255, 128, 0);
    WaitForPorts({{1, {{0, WireBytes(spec, rgb, before)}}}});

    Session session(document);
    const PortRef current = *FindPort(document.engine, 0, 0);
    ASSERT_TRUE(session.ShowPattern(c.pattern, Scope::All, current, c.level));
    const auto ports = WaitForPorts({
        {1,
         {{0, WireBytes(spec, rgb, PatternColours(c.pattern, 12, 0, c.level))},
          {2, WireBytes(spec, grb, PatternColours(c.pattern, 12, 2, c.level))},
          {3, WireBytes(spec, rgbw, PatternColours(c.pattern, 12, 3, c.level))}}},
        {2, {{0, WireBytes(spec, spec.controllers[1].ports[0], PatternColours(c.pattern, 25, 0, c.level))}}},
    });
    EXPECT_EQ(ports.at(1)[0], WireBytes(spec, rgb, PatternColours(c.pattern, 12, 0, c.level)));
    EXPECT_EQ(ports.at(1)[2], WireBytes(spec, grb, PatternColours(c.pattern, 12, 2, c.level)));
    EXPECT_EQ(ports.at(1)[3], WireBytes(spec, rgbw, PatternColours(c.pattern, 12, 3, c.level)));
    // The canvas draws the current port's list: it shows what went out.
    const LightList& shown = *document.GetCurrentLights();
    ASSERT_EQ(shown.size(), 12u);
    EXPECT_EQ(shown[11].colour, PatternColour(c.pattern, 12, 12, 0, c.level));

    session.Leave();
    const auto after = WaitForPorts(
        {{1,
          {{0, WireBytes(spec, rgb, before)}, {3, WireBytes(spec, rgbw, std::vector<LightColor>(12, 0))}}}});
    EXPECT_EQ(after.at(1)[0], WireBytes(spec, rgb, before));
    EXPECT_EQ(after.at(1)[3], WireBytes(spec, rgbw, std::vector<LightColor>(12, 0)));
    ASSERT_EQ(document.GetCurrentLights()->size(), 1u);
    EXPECT_EQ((*document.GetCurrentLights())[0], (LightInfo{2, Rgbw(255, 128, 0), 0}));
    document.engine.CloseEndpoint();
}

INSTANTIATE_TEST_SUITE_P(Patterns, PatternOnTheWire,
                         ::testing::Values(PatternCase{"PortColours", Pattern::PortColours, 255},
                                           PatternCase{"EndMarkers", Pattern::EndMarkers, 255},
                                           PatternCase{"CountBands", Pattern::CountBands, 255},
                                           PatternCase{"ColourOrder", Pattern::ColourOrder, 255},
                                           PatternCase{"FullWhiteAtHalf", Pattern::FullWhite, 128}),
                         lumagrid::testing::CaseName());

// A walk step on the GRB port with a start offset: light i lit, the rest dimmed, the other ports as
// they were painted.
TEST_F(SessionNetworkTest, WalkStepLightsOneLightOfTheGrbPort) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    ASSERT_TRUE(receiver.ok()) << receiver.error();
    std::scoped_lock guard(document.stateLock);
    ASSERT_EQ(document.OpenNetwork("127.0.0.1"), 0);
    Session session(document);
    const PortRef grbPort = *FindPhysicalPort(document.engine, 0, 2);
    Session::WalkOptions options;
    options.colour = Rgbw(10, 200, 30);
    options.dimLevel = 5;
    ASSERT_TRUE(session.StartWalk(grbPort, options, 1));
    EXPECT_EQ(session.Step(+4), 5);
    std::vector<LightColor> colours(12, Rgbw(5, 5, 5));
    colours[4] = Rgbw(10, 200, 30);
    const auto& grb = spec.controllers[0].ports[2];
    const auto ports = WaitForPorts({{1, {{2, WireBytes(spec, grb, colours)}}}});
    EXPECT_EQ(ports.at(1)[2], WireBytes(spec, grb, colours));
    EXPECT_EQ(ports.at(1)[0], WireBytes(spec, spec.controllers[0].ports[0], std::vector<LightColor>(12, 0)));
    session.Leave();
    document.engine.CloseEndpoint();
}

} // namespace
} // namespace lumagrid::commissioning::test

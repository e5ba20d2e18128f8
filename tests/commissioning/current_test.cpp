// The current estimate against figures worked out by hand.
#include "commissioning/current.h"

#include "wiring_builder.h"

#include "case_name.h"
#include <gtest/gtest.h>

#include <mutex>

namespace lumagrid::commissioning {
namespace {

namespace lt = lumagrid::testing;

struct CurrentCase {
    const char* name;
    std::string schema;
    std::uint16_t startOffset;
    std::vector<std::uint8_t> brightness; // per channel after the start offset
    std::array<std::uint8_t, 4> bgrw;     // every cell of the frame: blue, green, red, white
    double milliampsPerChannel;
    double expected;
};
LUMAGRID_PRINT_BY_NAME(CurrentCase)

class CurrentEstimateTest : public ::testing::TestWithParam<CurrentCase> {};

TEST_P(CurrentEstimateTest, PortDrawMatchesTheHandFigure) {
    const CurrentCase& c = GetParam();
    lt::WiringSpec spec;
    spec.width = 8;
    spec.height = 2;
    spec.schemas = {c.schema};
    lt::PortSpec port;
    port.startOffset = c.startOffset;
    port.brightness = c.brightness;
    port.lights = lt::RowOfLights(10, 0, 0, spec.width);
    spec.controllers = {lt::ControllerSpec{{'C'}, {port}}};
    engine::OutputEngine engine;
    {
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayoutFromMemory(lt::BuildWiringFile(spec)));
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(engine.frameSize()));
    for (std::size_t i = 0; i < frame.size(); ++i) {
        frame[i] = c.bgrw[i % 4];
    }
    CurrentSettings settings;
    settings.milliampsPerChannel = c.milliampsPerChannel;
    const CurrentEstimate estimate = EstimateCurrent(engine, frame, settings);
    ASSERT_EQ(estimate.ports.size(), 1u);
    EXPECT_NEAR(estimate.ports[0].milliamps, c.expected, 1e-6);
    ASSERT_EQ(estimate.controllers.size(), 1u);
    EXPECT_NEAR(estimate.controllers[0].milliamps, c.expected, 1e-6);
    EXPECT_NEAR(estimate.totalMilliamps, c.expected, 1e-6);
}

INSTANTIATE_TEST_SUITE_P(Cases, CurrentEstimateTest,
                         ::testing::Values(
                             // 10 lights x 3 channels x 20 mA.
                             CurrentCase{"RgbFullWhite", "RGB", 0, {}, {255, 255, 255, 0}, 20.0, 600.0},
                             CurrentCase{"RgbDark", "RGB", 0, {}, {0, 0, 0, 0}, 20.0, 0.0},
                             // Red alone at 51 = one fifth: 10 x 20 / 5.
                             CurrentCase{"RgbRedFifth", "RGB", 0, {}, {0, 0, 51, 0}, 20.0, 40.0},
                             // The start offset's bytes draw nothing.
                             CurrentCase{"GrbWithStartOffset", "GRB", 3, {}, {255, 255, 255, 0}, 20.0, 600.0},
                             // The white channel counts on four-channel lights: 10 x 4 x 15 mA.
                             CurrentCase{"RgbwAllOn", "RGBW", 0, {}, {255, 255, 255, 255}, 15.0, 600.0},
                             // A brightness correction of 50 % on the first channel: trunc(255 x 0.5) = 127
                             // on light 1's red; (127 + 255 x 29) / 255 x 20 mA.
                             CurrentCase{"BrightnessCorrection",
                                         "RGB",
                                         0,
                                         {50},
                                         {255, 255, 255, 0},
                                         20.0,
                                         (127.0 + 255.0 * 29.0) / 255.0 * 20.0}),
                         lumagrid::testing::CaseName());

TEST(CurrentLimitsTest, PortsAndControllersOverTheirFuseAreMarked) {
    lt::WiringSpec spec;
    spec.width = 32;
    spec.height = 4;
    lt::PortSpec small;
    small.lights = lt::RowOfLights(5, 0, 0, spec.width);
    lt::PortSpec large;
    large.lights = lt::RowOfLights(20, 0, 1, spec.width);
    spec.controllers = {lt::ControllerSpec{{'A'}, {small, large}}, lt::ControllerSpec{{'B'}, {small}}};
    engine::OutputEngine engine;
    {
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayoutFromMemory(lt::BuildWiringFile(spec)));
    }
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(engine.frameSize()), 255);
    CurrentSettings settings; // 20 mA: 5 lights draw 300 mA, 20 lights 1200 mA
    settings.portLimitMilliamps = 1000.0;
    settings.controllerLimitMilliamps = 1400.0;
    const CurrentEstimate estimate = EstimateCurrent(engine, frame, settings);
    ASSERT_EQ(estimate.ports.size(), 3u);
    EXPECT_NEAR(estimate.ports[0].milliamps, 300.0, 1e-6);
    EXPECT_FALSE(estimate.ports[0].overLimit);
    EXPECT_NEAR(estimate.ports[1].milliamps, 1200.0, 1e-6);
    EXPECT_TRUE(estimate.ports[1].overLimit);
    EXPECT_NEAR(estimate.controllers[0].milliamps, 1500.0, 1e-6);
    EXPECT_TRUE(estimate.controllers[0].overLimit);
    EXPECT_NEAR(estimate.controllers[1].milliamps, 300.0, 1e-6);
    EXPECT_FALSE(estimate.controllers[1].overLimit);
    EXPECT_NEAR(estimate.totalMilliamps, 1800.0, 1e-6);

    // A frame of the wrong size is not what the engine sends: nothing is drawn.
    const CurrentEstimate none = EstimateCurrent(engine, std::vector<std::uint8_t>(7, 255), settings);
    EXPECT_EQ(none.totalMilliamps, 0.0);
}

} // namespace
} // namespace lumagrid::commissioning

// The pattern plan: how many pictures a check takes, and that every light's code comes back from them.
#include "camera/pattern_plan.h"
#include "wiring_builder.h"

#include "engine/output_engine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>

namespace lumagrid::camera {
namespace {

// Reads a light's code back as the camera does: bit b is set where the bit picture is brighter than its
// inverse.
std::uint32_t ReadCode(const std::vector<PlannedFrame>& frames, std::size_t index) {
    std::uint32_t code = 0;
    // Written as f + 1 < size so that frames[f + 1] stays in range; size() - 1 would wrap round on
    // an empty list.
    for (std::size_t f = 0; f + 1 < frames.size(); ++f) {
        if (frames[f].kind == FrameKind::Bit) {
            // The inverse must come right after its bit picture and carry the same bit number, as
            // the two are compared as a pair.
            EXPECT_EQ(frames[f + 1], (PlannedFrame{FrameKind::Inverse, frames[f].bit}));
            const LightColor on = FrameColour(frames[f], index);
            const LightColor off = FrameColour(frames[f + 1], index);
            EXPECT_TRUE((on == 0) != (off == 0)) << "a bit and its inverse light exactly one of the two";
            if (on != 0) {
                // The frame's own bit number places the bit, so the order of the pairs does not
                // matter. Light index 4 has code 5, binary 101, and collects bits 0 and 2.
                code |= 1u << frames[f].bit;
            }
        }
    }
    return code;
}

TEST(PatternPlan, FourThousandLightsTakeAtMostTwoPicturesPerBitAndFive) {
    const std::size_t n = 4096;
    const auto frames = PlanFrames(n);
    // Codes run from 1 to n, so n + 1 values are needed with 0 included: log2 of 4097 is just over
    // 12 and rounds up to 13, which allows 2 * 13 + 5 = 31 pictures.
    const int bits = static_cast<int>(std::ceil(std::log2(static_cast<double>(n) + 1)));
    EXPECT_EQ(CodeBits(n), bits);
    EXPECT_LE(frames.size(), static_cast<std::size_t>(2 * bits + 5));
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(LightIndex(ReadCode(frames, i), n), i) << "light " << i;
    }
}

TEST(PatternPlan, CodeBitsCoverEveryCodeAndNoMore) {
    struct Case {
        std::size_t lights;
        int bits;
    };
    // The pairs sit on both sides of a power of two: 7 lights use codes 1 to 7 and fit in 3 bits,
    // while the code of an eighth is binary 1000 and needs a fourth.
    for (const Case c : {Case{1, 1}, Case{2, 2}, Case{3, 2}, Case{4, 3}, Case{7, 3}, Case{8, 4},
                         Case{4095, 12}, Case{4096, 13}}) {
        EXPECT_EQ(CodeBits(c.lights), c.bits) << c.lights << " lights";
    }
    EXPECT_FALSE(LightIndex(0, 10)) << "code 0 is never shown";
    // Ten lights need 4 bits, which can also spell 11 to 15. A misread picture can give such a
    // code, and it must not become a light.
    EXPECT_FALSE(LightIndex(11, 10));
    EXPECT_EQ(LightIndex(10, 10), 9u);
}

TEST(PatternPlan, ReferencesAndColoursOrderedAndCodesInWhite) {
    const auto frames = PlanFrames(100);
    // 100 lights need 7 bits, shown twice each, plus dark, all on and the three colours: 19
    // pictures.
    ASSERT_EQ(frames.size(), 2u * 7 + 5);
    EXPECT_EQ(frames[0].kind, FrameKind::Dark);
    EXPECT_EQ(frames[1].kind, FrameKind::AllOn);
    EXPECT_EQ(frames[frames.size() - 3].kind, FrameKind::Red);
    EXPECT_EQ(frames[frames.size() - 2].kind, FrameKind::Green);
    EXPECT_EQ(frames[frames.size() - 1].kind, FrameKind::Blue);
    EXPECT_EQ(FrameColour(frames[0], 5), 0u);
    EXPECT_EQ(FrameColour(frames[1], 5), PackColour(255, 255, 255, 255));
    // The third argument sets the level of the lit channel, here 200 in place of full brightness.
    EXPECT_EQ(FrameColour(frames[frames.size() - 3], 5, 200), PackColour(200, 0, 0));
    for (const PlannedFrame& f : frames) {
        const ColourChannels c = UnpackColour(FrameColour(f, 41));
        if (f.kind == FrameKind::Bit || f.kind == FrameKind::Inverse) {
            EXPECT_TRUE(c.red == c.green && c.green == c.blue && c.blue == c.white)
                << "a code lights all channels alike, whatever the strip's colour order";
        }
    }
}

TEST(PatternPlan, CollectsChosenControllersLightsWithCellsAndFileOrder) {
    testing::WiringSpec spec;
    spec.schemas = {"RGB", "GRB"};
    spec.controllers.resize(3);
    spec.controllers[0].ports.resize(2);
    spec.controllers[0].ports[0].lights = testing::RowOfLights(5, 0, 0, 64);
    spec.controllers[0].ports[1].lights = {}; // an empty socket: numbering of sockets goes on
    spec.controllers[1].ports.resize(3);
    spec.controllers[1].ports[2].lights = testing::RowOfLights(4, 10, 3, 64);
    spec.controllers[1].ports[2].defaultSchema = 1;
    spec.controllers[2].ports.resize(1);
    spec.controllers[2].ports[0].lights = testing::RowOfLights(3, 0, 9, 64);
    testing::TempDir dir;
    testing::WriteWiringFile(dir.File("w.lpx"), spec);
    engine::OutputEngine engine;
    // Held to the end of the test, because the engine's controllers are read below as well as
    // loaded.
    std::scoped_lock guard(engine.lock);
    ASSERT_TRUE(engine.LoadLayout(dir.File("w.lpx").string())) << engine.LastLoadError();

    // Chosen in reverse order on purpose: the ports must still come out in the order of the
    // controllers.
    const std::int32_t chosen[] = {1, 0};
    const CheckLights plan = CollectLights(engine.controllers(), chosen);
    // Only sockets with lights become ports. Controller 0 gives 5 lights, controller 1 gives 4,
    // and controller 2 was not chosen.
    ASSERT_EQ(plan.ports.size(), 2u);
    ASSERT_EQ(plan.lights.size(), 9u);
    EXPECT_EQ(plan.ports[1].controller, 1);
    // Counted from 0 over all sockets, so the two empty ones before it still take numbers.
    EXPECT_EQ(plan.ports[1].physicalPort, 2);
    EXPECT_EQ(plan.ports[1].first, 5u);
    EXPECT_EQ(plan.ports[1].fileOrder, (std::array<char, 3>{'G', 'R', 'B'}));
    EXPECT_EQ(plan.ports[0].fileOrder, (std::array<char, 3>{'R', 'G', 'B'}));
    // The port's lights start at index 5, so index 6 is its second light, one cell right of the
    // row's start at x 10.
    EXPECT_EQ(plan.lights[6].number, 2);
    EXPECT_EQ(plan.lights[6].x, 11);
    EXPECT_EQ(plan.lights[6].y, 3);
    // Indexes 8 and 4 are the last lights of their ports, where a lookup that is off by one would
    // pick the wrong port.
    EXPECT_EQ(&plan.PortOf(8), &plan.ports[1]);
    EXPECT_EQ(&plan.PortOf(4), &plan.ports[0]);
    // An empty choice means all controllers: 5 + 4 + 3 lights.
    EXPECT_EQ(CollectLights(engine.controllers(), {}).lights.size(), 12u);
}

} // namespace
} // namespace lumagrid::camera

// A frame streamed over real loopback multicast, received by a socket that joined the group.
#include "engine/output_engine.h"
#include "multicast_receiver.h"
#include "netns_guard.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

namespace lumagrid::engine {
namespace {

using namespace std::chrono_literals;

TEST(MulticastLoopback, StreamedFrameArrivesAsTheExpectedPortData) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    testing::MulticastReceiver receiver;
    ASSERT_TRUE(receiver.ok()) << receiver.error();

    OutputEngine engine;
    const testing::WiringSpec spec = testing::DemoLayout();
    {
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec)));
    }
    // Every cell a different colour, so that a byte from the wrong cell or channel shows.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(engine.frameSize()));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 13 + i / 256);
    std::vector<std::uint8_t> submitted = image;
    engine.SubmitFrame(submitted);
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0) << engine.LastEndpointError();

    auto frames = testing::SplitFrames(receiver.WaitForFrames(2, 5s));
    engine.CloseEndpoint();
    ASSERT_GE(frames.size(), 2u);
    auto ports = testing::ReassemblePorts(frames[1]);

    // Expected port data worked out from the wiring itself: schema letters to image bytes.
    const int width = spec.width;
    for (std::size_t c = 0; c < spec.controllers.size(); ++c) {
        for (std::size_t j = 0; j < spec.controllers[c].ports.size(); ++j) {
            const testing::PortSpec& port = spec.controllers[c].ports[j];
            std::vector<std::uint8_t> expected;
            const std::string& schema = spec.schemas[port.defaultSchema];
            for (const testing::LightSpec& l : port.lights) {
                const std::size_t px = static_cast<std::size_t>((l.y * width + l.x) * 4);
                for (char ch : schema)
                    expected.push_back(image[px + (ch == 'B' ? 0u : ch == 'G' ? 1u : ch == 'R' ? 2u : 3u)]);
            }
            EXPECT_EQ(ports[static_cast<int>(c) + 1][j], expected)
                << "controller " << c + 1 << " port " << j + 1;
        }
    }
}

} // namespace
} // namespace lumagrid::engine

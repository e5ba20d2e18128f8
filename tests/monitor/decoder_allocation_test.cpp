// The decoder allocates nothing per datagram once its records have grown to the frames it receives: at
// 25 frames/s of a large installation that is thousands of datagrams a second. A program of its own,
// because it counts every heap allocation of the process.
#include "monitor/frame_decoder.h"
#include "monitor/monitor_session.h"

#include "allocation_counter.h"
#include "engine/packetizer.h"
#include "recording_sink.h"

#include <gtest/gtest.h>

namespace lumagrid::monitor {
namespace {

using Datagram = std::vector<std::uint8_t>;

// Three controllers, each with ports of different lengths, some long enough for several datagrams.
std::vector<Datagram> Frame() {
    testing::DatagramRecorder recorder;
    engine::Packetizer packetizer(recorder.Opener());
    EXPECT_EQ(packetizer.SetupEndpoint("127.0.0.1"), 0);
    std::vector<std::uint8_t> bytes(30000);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13);
    for (std::uint16_t controller = 1; controller <= 3; ++controller) {
        std::array<std::uint32_t, 16> lengths{};
        std::array<std::span<const std::uint8_t>, 16> data{};
        for (std::size_t p = 0; p < 16; p += controller) {
            lengths[p] = static_cast<std::uint32_t>(1000 * (p + 1) + controller);
            data[p] = bytes;
        }
        EXPECT_EQ(packetizer.PacketizeController(lengths, data, controller), 0);
    }
    EXPECT_EQ(packetizer.SendTrailer(), 18);
    return recorder.Take();
}

TEST(DecoderAllocations, NoneOnceTheRecordsHaveGrown) {
    const std::vector<Datagram> frame = Frame();
    ASSERT_GT(frame.size(), 10u);
    FrameDecoder decoder;
    // The first two frames grow the records of the frame in progress and of the completed one.
    for (int warm = 0; warm < 2; ++warm) {
        for (const Datagram& d : frame)
            decoder.Feed(d);
    }
    const std::uint64_t before = testing::HeapAllocations();
    for (int round = 0; round < 3; ++round) {
        for (const Datagram& d : frame)
            decoder.Feed(d);
    }
    EXPECT_EQ(testing::HeapAllocations() - before, 0u);
    EXPECT_TRUE(decoder.frame().valid());
    EXPECT_EQ(decoder.totals().frames, 5u);
}

// The session as the receiver feeds it: every datagram with its sender and arrival goes to the decoder and
// to the network's health too, and the health allocates nothing per datagram or per pass once it has met
// the controllers.
TEST(DecoderAllocations, NoneInTheSessionWithItsHealth) {
    const std::vector<Datagram> frame = Frame();
    MonitorSession session(1);
    session.MarkListening();
    auto time = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    auto feed = [&] {
        for (const Datagram& d : frame) {
            session.Push(d, Arrival{{0x7F000001, 21570}, time});
            time += std::chrono::microseconds(100);
        }
        time += std::chrono::milliseconds(40);
    };
    for (int warm = 0; warm < 3; ++warm)
        feed();
    const std::uint64_t before = testing::HeapAllocations();
    for (int round = 0; round < 3; ++round)
        feed();
    EXPECT_EQ(testing::HeapAllocations() - before, 0u);
    const HealthReport report = session.Health(time, 0);
    EXPECT_EQ(report.passes, 6u);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
}

} // namespace
} // namespace lumagrid::monitor

// The engine's life: the sender thread, the two kinds of pass, opening and closing the endpoint.
#include "engine/output_engine.h"
#include "multicast_receiver.h"
#include "pass_wait.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <thread>

namespace lumagrid::engine {
namespace {

using namespace std::chrono_literals;
using testing::ControllerSpec;
using testing::PortSpec;
using testing::WiringSpec;

class SenderThread : public ::testing::Test {
protected:
    void Load(const WiringSpec& spec) {
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec))) << engine.LastLoadError();
    }
    // Waits for `passes` more completed passes, then returns the whole frames recorded since the last call.
    std::vector<std::vector<std::vector<std::uint8_t>>> Frames(std::uint64_t passes = 2) {
        EXPECT_TRUE(testing::WaitForPasses(engine, passes, 2500ms)) << "sender thread stalled";
        std::scoped_lock guard(engine.lock); // no pass in flight while we take the record
        return testing::SplitFrames(recorder.Take());
    }

    testing::DatagramRecorder recorder;
    OutputEngine engine{recorder.Opener()};
};

WiringSpec ThreeControllersMiddleEmpty() {
    WiringSpec spec;
    spec.width = 8;
    spec.height = 2;
    PortSpec a;
    a.lights = {{0, 0}, {1, 0}};
    PortSpec b;
    b.lights = {{2, 1}};
    spec.controllers = {ControllerSpec{{}, {a}}, ControllerSpec{{}, {PortSpec{}}},
                        ControllerSpec{{}, {PortSpec{}, b}}};
    return spec;
}

TEST_F(SenderThread, OpenWithoutALayoutSendsNothingNotEvenATrailer) {
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    EXPECT_TRUE(engine.networkOpen);
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(engine.CompletedPasses(), 0u);
}

TEST_F(SenderThread, AfterALoadEveryChannelSends255UntilTheFirstSubmit) {
    Load(ThreeControllersMiddleEmpty());
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    auto frames = Frames();
    ASSERT_FALSE(frames.empty());
    auto ports = testing::ReassemblePorts(frames.back());
    // Controller 2 has no port with lights: only controller numbers 1 and 3 go out, then the trailer.
    ASSERT_EQ(frames.back().size(), 3u);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1][0], std::vector<std::uint8_t>(6, 255));
    EXPECT_EQ(ports[3][1], std::vector<std::uint8_t>(3, 255));
    EXPECT_TRUE(ports[3][0].empty());

    std::vector<std::uint8_t> img(8 * 2 * 4, 0);
    img[(1 * 8 + 2) * 4 + 2] = 0x42; // red of cell (2, 1)
    engine.SubmitFrame(img);
    Frames(1);
    ports = testing::ReassemblePorts(Frames(1).back());
    EXPECT_EQ(ports[3][1], (std::vector<std::uint8_t>{0x42, 0, 0}));
}

TEST_F(SenderThread, GreyModeSendsTheBufferToEveryPortOfTheAddressedControllers) {
    std::array<std::uint8_t, 512> grey{};
    grey[0] = 0x12;
    grey[1] = 0x34;
    grey[511] = 0xFF;
    engine.SetGreySource(grey);
    engine.greyControllers = 2;
    engine.outputMode = OutputMode::GreyLevels;
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    auto frame = Frames().back();
    ASSERT_EQ(frame.size(), 3u);
    EXPECT_EQ(frame[0].size(), 8872u);
    EXPECT_EQ(frame[1].size(), 8872u);
    auto ports = testing::ReassemblePorts(frame);
    for (int c : {1, 2})
        for (int p = 0; p < 16; ++p)
            EXPECT_EQ(ports[c][static_cast<std::size_t>(p)],
                      std::vector<std::uint8_t>(grey.begin(), grey.end()));
}

TEST_F(SenderThread, GreyModeWithoutASourceOrWithTheNetworkClosedSendsNothing) {
    engine.outputMode = OutputMode::GreyLevels;
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(recorder.Count(), 0u);

    std::array<std::uint8_t, 512> grey{};
    engine.CloseEndpoint();
    engine.SetGreySource(grey);
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(recorder.Count(), 0u);
}

TEST_F(SenderThread, AFailedOpenAfterASuccessfulOneStopsStreaming) {
    Load(ThreeControllersMiddleEmpty());
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    Frames(1);
    recorder.FailOpens(1);
    EXPECT_EQ(engine.OpenEndpoint("127.0.0.2"), -1);
    EXPECT_FALSE(engine.networkOpen);
    recorder.Take();
    std::this_thread::sleep_for(150ms);
    EXPECT_EQ(recorder.Count(), 0u);
    EXPECT_EQ(recorder.Addresses(), (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
}

// Controller 1 needs two datagrams (three ports of 2048 RGB lights), controller 2 one.
WiringSpec TwoDatagramsThenOne() {
    WiringSpec spec;
    spec.width = 128;
    spec.height = 48;
    ControllerSpec first;
    for (int p = 0; p < 3; ++p) {
        PortSpec port;
        port.lights = testing::RowOfLights(2048, 0, 16 * p, spec.width);
        first.ports.push_back(port);
    }
    PortSpec small;
    small.lights = {{0, 0}, {1, 0}};
    spec.controllers = {first, ControllerSpec{{}, {small}}};
    return spec;
}

TEST_F(SenderThread, AFailedSendDropsOnlyThatControllersRest) {
    Load(TwoDatagramsThenOne());
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    const auto whole = Frames(1).back();
    ASSERT_EQ(whole.size(), 4u) << "two datagrams for controller 1, one for controller 2, the trailer";
    std::uint64_t failedBefore = 0;
    {
        std::scoped_lock guard(engine.lock); // between two passes
        recorder.FailSendsOf(whole[0]);      // controller 1's first datagram never goes through
        recorder.Take();
        failedBefore = engine.DatagramsFailed();
    }
    ASSERT_TRUE(testing::WaitForPasses(engine, 2));
    std::vector<std::vector<std::vector<std::uint8_t>>> frames;
    std::uint64_t failed = 0;
    {
        std::scoped_lock guard(engine.lock);
        frames = testing::SplitFrames(recorder.Take());
        failed = engine.DatagramsFailed() - failedBefore;
    }
    ASSERT_FALSE(frames.empty());
    // Each pass dropped controller 1's second datagram with its first, and still sent controller 2's
    // datagram and the trailer.
    const std::vector<std::vector<std::uint8_t>> withoutController1{whole[2], whole[3]};
    for (const auto& frame : frames)
        EXPECT_EQ(frame, withoutController1);
    EXPECT_EQ(failed, frames.size()) << "one failure a pass: the rest of controller 1 was not even tried";

    {
        std::scoped_lock guard(engine.lock);
        recorder.FailSendsOf({});
        recorder.Take();
    }
    frames = Frames(2);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().size(), whole.size());
    EXPECT_EQ(frames.back(), whole) << "whole frames again once the sends go through";
}

TEST_F(SenderThread, SendsThatKeepFailingAreCountedAndTheSenderKeepsTrying) {
    Load(ThreeControllersMiddleEmpty());
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    Frames(1);
    const std::uint64_t sentBefore = engine.DatagramsSent();
    EXPECT_EQ(engine.DatagramsFailed(), 0u);
    recorder.FailSends(true);
    Frames(1); // a pass that may have begun before the failure
    const std::uint64_t failedBefore = engine.DatagramsFailed();
    const std::uint64_t sentDuring = engine.DatagramsSent();
    Frames(3);
    // Every pass tried every controller and the trailer: two datagrams and a trailer, each dropped.
    EXPECT_GE(engine.DatagramsFailed(), failedBefore + 3 * 3);
    EXPECT_EQ(engine.DatagramsSent(), sentDuring);
    EXPECT_FALSE(engine.LastSendError().empty());
    recorder.FailSends(false);
    auto frames = Frames(2);
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.back().size(), 3u) << "whole frames again once the sends go through";
    EXPECT_GT(engine.DatagramsSent(), sentBefore);
}

TEST_F(SenderThread, ARefusedLoadKeepsTheStreamAsItWas) {
    Load(ThreeControllersMiddleEmpty());
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    const auto before = Frames(2);
    ASSERT_FALSE(before.empty());
    {
        std::scoped_lock guard(engine.lock);
        EXPECT_FALSE(engine.LoadLayoutFromMemory(std::vector<std::uint8_t>{'T', 'B', 'Q', 'W'}));
    }
    const auto after = Frames(2);
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), before.back());
}

TEST_F(SenderThread, ClosingAndReopeningDuringPassesNeverCutsAFrame) {
    {
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayoutFromMemory(testing::BuildWiringFile(testing::LargeLayout(4, 256, 128))));
    }
    for (int round = 0; round < 20; ++round) {
        ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5 + 7 * (round % 8)));
        engine.CloseEndpoint();
    }
    std::scoped_lock guard(engine.lock);
    const auto record = recorder.Take();
    ASSERT_FALSE(record.empty());
    // Every frame that was begun was finished: 4 controllers' datagrams, then the trailer.
    const auto frames = testing::SplitFrames(record);
    for (const auto& frame : frames)
        EXPECT_EQ(frame, frames.front());
    EXPECT_EQ(record.back().size(), 18u) << "the record ends with a trailer";
}

TEST(SenderThreadLifetime, DestructionDuringPassesWaitsForTheThread) {
    // A large layout keeps the sender busy; destroying the engine must not free anything under it.
    testing::DatagramRecorder recorder;
    for (int round = 0; round < 3; ++round) {
        OutputEngine engine(recorder.Opener());
        {
            std::scoped_lock guard(engine.lock);
            ASSERT_TRUE(
                engine.LoadLayoutFromMemory(testing::BuildWiringFile(testing::LargeLayout(4, 256, 128))));
        }
        ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(45 + 10 * round));
    }
    // A pass in flight was finished before the engine went: the record holds whole frames only.
    const auto record = recorder.Take();
    std::size_t inFrames = 0;
    for (const auto& frame : testing::SplitFrames(record))
        inFrames += frame.size();
    EXPECT_EQ(inFrames, record.size()) << "a frame was cut off by the destruction";
    std::this_thread::sleep_for(3 * OutputEngine::kSendPeriod);
    EXPECT_EQ(recorder.Count(), 0u) << "a sender thread outlived its engine";
}

TEST(SenderThreadLifetime, ImmediateDestructionStopsTheThread) {
    // Destroyed before its thread ran a pass (or while it runs its first), an engine still stops and joins
    // the thread: the destructor returns, and nothing is sent afterwards. A destructor that waited for a
    // thread that never stops hangs here, which the test's time limit turns into a failure.
    testing::DatagramRecorder recorder;
    const auto file = testing::BuildWiringFile(ThreeControllersMiddleEmpty());
    for (int i = 0; i < 20; ++i) {
        OutputEngine engine(recorder.Opener());
        {
            std::scoped_lock guard(engine.lock);
            ASSERT_TRUE(engine.LoadLayoutFromMemory(file));
        }
        ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    }
    const std::size_t sent = recorder.Count();
    std::this_thread::sleep_for(3 * OutputEngine::kSendPeriod);
    EXPECT_EQ(recorder.Count(), sent) << "a sender thread outlived its engine";
    for (int i = 0; i < 20; ++i)
        OutputEngine engine(nullptr); // no endpoint at all: the thread only waits, and still stops
}

// The engine wakes a waiter when its count is reached, not once a pass: two waiters for different
// counts are each released with their count reached, and a waiter whose count never comes times out.
TEST_F(SenderThread, WaitersForDifferentCountsAreEachReleasedAtTheirCount) {
    Load(ThreeControllersMiddleEmpty());
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    std::uint64_t seenByNear = 0;
    std::uint64_t seenByFar = 0;
    std::thread far([&] {
        EXPECT_TRUE(engine.WaitForPasses(5, 5s));
        seenByFar = engine.CompletedPasses();
    });
    EXPECT_TRUE(engine.WaitForPasses(2, 5s));
    seenByNear = engine.CompletedPasses();
    far.join();
    EXPECT_GE(seenByNear, 2u);
    EXPECT_GE(seenByFar, 5u);

    engine.CloseEndpoint();
    const std::uint64_t done = engine.CompletedPasses();
    EXPECT_FALSE(engine.WaitForPasses(done + 1, 150ms)) << "no pass runs with the endpoint closed";
}

// A still picture is converted once and sent again pass after pass; whatever it is made from (a new
// frame, the four-colour mode alone, a reload) shows in the very next passes.
TEST_F(SenderThread, AStillPictureIsSentAgainAndEveryChangeShowsInTheNextPass) {
    WiringSpec spec;
    spec.width = 4;
    spec.height = 1;
    spec.schemas = {"RGB", "RGBWN"};
    PortSpec plain;
    plain.lights = {{0, 0}, {1, 0}};
    PortSpec neutral;
    neutral.defaultSchema = 1;
    neutral.lights = {{2, 0}};
    spec.controllers = {ControllerSpec{{}, {plain, neutral}}};
    Load(spec);
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0);
    auto picture = [](std::uint8_t base) {
        std::vector<std::uint8_t> img(4 * 4);
        for (std::size_t i = 0; i < img.size(); ++i)
            img[i] = static_cast<std::uint8_t>(base + i); // blue, green, red, white of each cell
        return img;
    };
    // The ports' bytes of the last pass: port 0 (two RGB lights), port 1 (R G B W N of cell 2).
    auto last = [&](std::uint64_t passes) {
        auto ports = testing::ReassemblePorts(Frames(passes).back());
        return std::vector<std::vector<std::uint8_t>>{ports[1][0], ports[1][1]};
    };
    using Bytes = std::vector<std::vector<std::uint8_t>>;
    auto first = picture(0x10);
    engine.SubmitFrame(first);
    Frames(1);
    const Bytes still{{0x12, 0x11, 0x10, 0x16, 0x15, 0x14}, {0x1A, 0x19, 0x18, 0x1B, 0x00}};
    EXPECT_EQ(last(1), still);
    EXPECT_EQ(last(3), still) << "a still picture goes out unchanged";

    engine.fourColourMode = FourColourMode::Basic; // no new frame: the neutral byte now carries white
    Frames(1);
    EXPECT_EQ(last(1), (Bytes{still[0], {0x1A, 0x19, 0x18, 0x1B, 0x1B}}));
    engine.fourColourMode = FourColourMode::Disabled;
    Frames(1);
    EXPECT_EQ(last(1), still);

    auto second = picture(0x40);
    engine.SubmitFrame(second);
    Frames(1);
    EXPECT_EQ(last(1), (Bytes{{0x42, 0x41, 0x40, 0x46, 0x45, 0x44}, {0x4A, 0x49, 0x48, 0x4B, 0x00}}));

    Load(spec); // a reload: every channel 255 again
    Frames(1);
    const Bytes loaded{std::vector<std::uint8_t>(6, 255), {255, 255, 255, 255, 0}};
    EXPECT_EQ(last(1), loaded);

    // Grey levels in between use the same send buffer: the picture's next pass is its own again.
    std::array<std::uint8_t, 512> grey{};
    grey.fill(0x77);
    engine.SetGreySource(grey);
    engine.outputMode = OutputMode::GreyLevels;
    Frames(1);
    EXPECT_EQ(testing::ReassemblePorts(Frames(1).back())[1][0], std::vector<std::uint8_t>(512, 0x77));
    engine.outputMode = OutputMode::Frames;
    Frames(1);
    EXPECT_EQ(last(1), loaded);
    engine.SetGreySource({});
}

} // namespace
} // namespace lumagrid::engine

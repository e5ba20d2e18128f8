// The monitor on a real multicast socket: lumagrid-cli send against lumagrid-cli monitor, and the engine
// streaming the large installation into the receiver. Runs only in a loopback-only namespace.
#include "cli_child.h"
#include "engine_frames.h"
#include "monitor/monitor_session.h"
#include "monitor/multicast_receiver.h"
#include "netns_guard.h"
#include "png_reader.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <random>

namespace lumagrid::monitor {
namespace {

using testing::TempDir;
using testing::WiringSpec;

using test::Cli;
using test::LetMonitorJoin;
using test::ReadText;
using test::RunCli;

// Each test gets a fresh fixture, so the wiring, image and output files of one test lie in a
// directory that no other test shares. SetUp checks the namespace before a test body starts a
// process or sends a datagram.
class MonitorCli : public ::testing::Test {
protected:
    void SetUp() override { LUMAGRID_REQUIRE_LOOPBACK_ONLY(); }
    TempDir dir_;
};

TEST_F(MonitorCli, SentImageComesBackAsThePicture) {
    WiringSpec spec = testing::DemoLayout(); // RGB, GRB and RGBW ports, one port unwired
    testing::WriteWiringFile(dir_.File("demo.lpx"), spec);
    // Four bytes per cell in the order blue, green, red, white, as the comparison at the end reads
    // them.
    std::vector<std::uint8_t> image(static_cast<std::size_t>(spec.width * spec.height * 4));
    // The fixed seed gives the same bytes on every run, so a mismatch can be reproduced.
    std::mt19937 random(1);
    for (auto& b : image)
        b = static_cast<std::uint8_t>(random());
    {
        // The inner block closes the stream, which flushes the file before the send command reads
        // it.
        std::ofstream raw(dir_.File("image.raw"), std::ios::binary);
        raw.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }
    Cli monitor({"monitor", "--wiring", dir_.File("demo.lpx"), "--frames", "1", "--timeout", "20", "--png",
                 dir_.File("seen.png")},
                dir_.File("monitor.txt"));
    // Multicast keeps nothing for late joiners: a datagram sent before the monitor has joined the
    // group is lost to it. The wait must therefore stay between starting the monitor and sending.
    LetMonitorJoin();
    EXPECT_EQ(RunCli({"send", dir_.File("demo.lpx"), "--address", "127.0.0.1", "--image",
                      dir_.File("image.raw"), "--passes", "2"},
                     dir_.File("send.txt")),
              0);
    // The monitor must have exited before its text and PNG are read, since both come from that
    // process.
    ASSERT_EQ(monitor.Wait(), 0) << ReadText(dir_.File("monitor.txt"));
    EXPECT_NE(
        ReadText(dir_.File("monitor.txt")).find("0 conflicting, 0 unexplained, 0 missing channels, valid"),
        std::string::npos)
        << ReadText(dir_.File("monitor.txt"));

    std::string why;
    const auto picture = test::ReadMonitorPngFile(dir_.File("seen.png"), why);
    ASSERT_TRUE(picture.has_value()) << why;
    // The loop below indexes the picture by the wiring's size, so a picture of another size has to
    // end the test here, before anything is read past its end.
    ASSERT_EQ(picture->width, spec.width);
    ASSERT_EQ(picture->height, spec.height);
    // Every cell of the demo has a light; the bottom rows are RGBW lights, whose white shows added.
    int mismatches = 0;
    for (int y = 0; y < spec.height; ++y) {
        const bool white = y >= 20;
        for (int x = 0; x < spec.width; ++x) {
            const std::uint8_t* pixel = &image[static_cast<std::size_t>(y * spec.width + x) * 4];
            // The image has a random white byte in every cell, but only the RGBW rows can show it,
            // so it counts as 0 elsewhere.
            const int w = white ? pixel[3] : 0;
            const std::uint8_t* got = &picture->rgb[static_cast<std::size_t>(y * spec.width + x) * 3];
            // The image is stored blue first and the picture red first, hence the crossed indices.
            // White is added to each colour and capped: blue 200 with white 100 must show as 255,
            // not as 300 wrapped to 44.
            const bool same = got[0] == std::min(255, pixel[2] + w) &&
                              got[1] == std::min(255, pixel[1] + w) && got[2] == std::min(255, pixel[0] + w);
            // Mismatches are counted, so a wrong mapping gives one failure with a number instead
            // of one for each cell.
            mismatches += same ? 0 : 1;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST_F(MonitorCli, JsonNamesControllersPortsAndTheirDigests) {
    testing::WriteWiringFile(dir_.File("demo.lpx"), testing::DemoLayout());
    Cli monitor({"monitor", "--frames", "2", "--timeout", "20", "--json"}, dir_.File("monitor.json"));
    LetMonitorJoin();
    EXPECT_EQ(
        RunCli({"send", dir_.File("demo.lpx"), "--address", "127.0.0.1", "--fill", "000000", "--passes", "2"},
               dir_.File("send.txt")),
        0);
    ASSERT_EQ(monitor.Wait(), 0);
    const std::string json = ReadText(dir_.File("monitor.json"));
    // Two lines, the same frame twice: all ports dark. 64 RGB lights make 192 zero bytes.
    ASSERT_EQ(std::count(json.begin(), json.end(), '\n'), 2) << json;
    std::vector<std::uint8_t> dark(192, 0);
    char crc[16];
    // The digest is eight lower-case hex digits with leading zeros, so the buffer of 16 has room
    // for them and the terminator.
    std::snprintf(crc, sizeof crc, "%08x", Crc32(dark));
    EXPECT_NE(json.find(std::string("{\"physicalPort\":0,\"length\":192,\"crc32\":\"") + crc + "\"}"),
              std::string::npos)
        << json;
    EXPECT_NE(json.find("\"frame\":2,\"valid\":true"), std::string::npos) << json;
    // The comma belongs to the search: without it, 3 would also match 30. Together with the next
    // check this shows that the controllers end at number 3.
    EXPECT_NE(json.find("\"number\":3,"), std::string::npos) << json;
    EXPECT_EQ(json.find("\"number\":4,"), std::string::npos) << json;
}

TEST_F(MonitorCli, GreyLevelFramesShowTheLevels) {
    Cli monitor({"monitor", "--frames", "1", "--timeout", "20", "--json", "--png", dir_.File("grey.png")},
                dir_.File("monitor.json"));
    LetMonitorJoin();
    // Channels count from 1, so channel 1 is the first entry of the levels and channel 256 the
    // last. 258 is 0x0102: its two bytes differ, so swapped bytes would show as 513.
    EXPECT_EQ(RunCli({"grey", "--address", "127.0.0.1", "--controllers", "2", "--level", "1=65535", "--level",
                      "256=258"},
                     dir_.File("grey.txt")),
              0);
    ASSERT_EQ(monitor.Wait(), 0);
    const std::string json = ReadText(dir_.File("monitor.json"));
    EXPECT_NE(json.find("\"kind\":\"grey\""), std::string::npos) << json;
    EXPECT_NE(json.find("\"grey\":{\"controllers\":2,\"channels\":256,\"levels\":[65535,0,"),
              std::string::npos);
    EXPECT_NE(json.find(",0,258]}"), std::string::npos) << json;
    std::string why;
    const auto picture = test::ReadMonitorPngFile(dir_.File("grey.png"), why);
    ASSERT_TRUE(picture.has_value()) << why;
    EXPECT_EQ(picture->rgb.front(), 255); // channel 1 full
    EXPECT_EQ(picture->rgb.back(), 1);    // channel 256: 258 >> 8
}

// Sends datagrams to the group from a plain socket.
void SendRaw(const std::vector<std::vector<std::uint8_t>>& datagrams) {
    // A failed assertion in this helper returns only from the helper; the calling test goes on.
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(20823);
    inet_pton(AF_INET, "224.1.1.1", &to.sin_addr);
    for (const auto& d : datagrams)
        sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    close(fd);
}

TEST_F(MonitorCli, ViolationIsReportedAndExitsWithOne) {
    Cli monitor({"monitor", "--frames", "1", "--timeout", "20"}, dir_.File("monitor.txt"));
    LetMonitorJoin();
    std::vector<std::uint8_t> segment(1472, 0);
    const std::uint8_t header[] = {'T', 'B', 'Q', 'W', 1, 0, 1, 1, 0, 0, 0, 0, 3, 0, 10, 20, 30, 0, 0, 9};
    // The copy replaces the first 20 of 1472 zero bytes and the rest stay zero, so the 9 is the
    // only nonzero byte after 10, 20, 30.
    std::copy(std::begin(header), std::end(header), segment.begin()); // a stray 9 in the padding at 19
    std::vector<std::uint8_t> trailer = {'T', 'B', 'Q', 'W', 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    SendRaw({segment, trailer});
    // A timeout exits with 1 as well, so the exit code alone does not prove the violation was
    // seen; the text check below does.
    ASSERT_EQ(monitor.Wait(), 1);
    EXPECT_NE(ReadText(dir_.File("monitor.txt")).find("padding: datagram 1, offset 19, controller 1"),
              std::string::npos)
        << ReadText(dir_.File("monitor.txt"));
}

TEST_F(MonitorCli, NothingArrivingBeforeTheTimeoutIsAFailure) {
    EXPECT_EQ(RunCli({"monitor", "--frames", "1", "--timeout", "1"}, dir_.File("monitor.txt")), 1);
}

struct BadArguments {
    // Used as the test's name, so it must be unique and hold only letters, digits and underscores.
    const char* name;
    std::vector<std::string> args;
};

class MonitorCliRefuses : public ::testing::TestWithParam<BadArguments> {};

TEST_P(MonitorCliRefuses, WithExitCodeTwo) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    TempDir dir;
    std::vector<std::string> args = {"monitor"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(RunCli(args, dir.File("out.txt")), 2);
}

// The last row is a well-formed address that no interface has, so it gets past parsing and fails
// later. Had it been accepted, the run would end after a second with 1, not 2.
INSTANTIATE_TEST_SUITE_P(
    Monitor, MonitorCliRefuses,
    ::testing::Values(BadArguments{"UnknownOption", {"--bogus"}},
                      BadArguments{"ZeroFrames", {"--frames", "0"}},
                      BadArguments{"TimeoutNotANumber", {"--timeout", "soon"}},
                      BadArguments{"MissingValue", {"--interface"}},
                      BadArguments{"NotAnAddress", {"--interface", "300.1.1.1"}},
                      BadArguments{"UnreadableWiring", {"--wiring", "/nonexistent/demo.lpx"}},
                      BadArguments{"AddressOfNoInterface", {"--interface", "10.99.99.99", "--timeout", "1"}}),
    [](const auto& row) { return std::string(row.param.name); });

// The largest installation we plan for, streamed by the engine over loopback at its own pace: the
// receiver keeps up, every frame is whole, and the picture comes back.
TEST(MonitorReceiver, KeepsUpWithTheMillionLightInstallation) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    const WiringSpec spec = testing::LargeLayout(64, 1024, 1024);
    engine::OutputEngine engine;
    {
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec)));
    }
    std::vector<std::uint8_t> image(1024u * 1024u * 4u);
    // Takes bits 24 to 31 of the product, so neighbouring bytes differ widely: i = 1 gives 158 and
    // i = 2 gives 60. Every fourth byte, the white one, stays 0.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = (i % 4 == 3) ? 0 : static_cast<std::uint8_t>(i * 2654435761u >> 24);
    const std::vector<std::uint8_t> expected = image;
    engine.SubmitFrame(image);
    // The lambda builds the mapper while the engine's lock is held and releases the lock on
    // return, before streaming begins.
    FrameMapper mapper = [&] {
        std::scoped_lock guard(engine.lock);
        return FrameMapper(engine.width(), engine.height(), engine.controllers());
    }();

    std::string error;
    auto receiver = MulticastReceiver::Open("127.0.0.1", error);
    ASSERT_NE(receiver, nullptr) << error;
    MonitorSession session(64);
    // The receiver runs before the endpoint opens, so the engine's first datagrams already find a
    // listener.
    receiver->Start([&session](std::span<const std::uint8_t> d) { session.Push(d); });
    ASSERT_EQ(engine.OpenEndpoint("127.0.0.1"), 0) << engine.LastEndpointError();

    MappedFrame mapped;
    int frames = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (frames < 10 && std::chrono::steady_clock::now() < deadline) {
        // The short wait returns empty when no frame came, so the loop looks at the deadline again
        // and a silent stream cannot hang the test.
        auto frame = session.WaitFrame(std::chrono::milliseconds(100));
        if (!frame)
            continue;
        ++frames;
        // The message is evaluated only when the assertion fails, so front() is not called for a
        // valid frame.
        ASSERT_TRUE(frame->valid()) << "frame " << frame->number << ": " << frame->violations.front().message;
        ASSERT_EQ(frame->controllers.size(), 64u);
        mapper.Map(*frame, mapped);
        // Only one image was submitted, so each of the ten frames must map back to that same
        // image.
        ASSERT_EQ(mapped.image, expected);
        EXPECT_EQ(mapped.cellsWritten, 1024u * 1024u);
        session.Recycle(std::move(frame));
    }
    engine.CloseEndpoint();
    receiver->Stop();
    EXPECT_EQ(frames, 10);
    // Ten whole frames could still hide lost ones between them. The two counters cover both
    // places: the socket's buffer and the session's own queue of frames.
    EXPECT_EQ(receiver->KernelDrops(), 0u);
    EXPECT_EQ(session.FramesDropped(), 0u);
}

} // namespace
} // namespace lumagrid::monitor

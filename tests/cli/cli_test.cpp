// lumagrid-cli as installers and scripts use it: the real executable, real files, and for send and grey a
// real multicast receiver inside the loopback-only namespace.
#include "case_name.h"
#include "multicast_receiver.h"
#include "netns_guard.h"
#include "run_process.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace lumagrid::testing {
namespace {

using namespace std::chrono_literals;

// The arguments come by value, so the program path goes in front of this copy and a caller's list
// stays as it was. Callers pass only what follows the program name.
ProcessResult Cli(std::vector<std::string> args) {
    args.insert(args.begin(), LUMAGRID_CLI);
    return RunProcess(args);
}

// Each test has its own temporary directory, and Write returns the path as a string so that it can
// stand directly in an argument list.
class CliTest : public ::testing::Test {
protected:
    std::string Write(const WiringSpec& spec, const std::string& name = "layout.lpx") {
        const auto path = dir.File(name);
        WriteWiringFile(path, spec);
        return path.string();
    }
    TempDir dir;
};

// The second port carries the interesting settings. The first has no lights and must be absent
// from the output, while the port after it keeps its index, physicalPort 1.
TEST_F(CliTest, InspectJsonGivesEveryTableOfTheLayout) {
    WiringSpec spec;
    spec.width = 3;
    spec.height = 2;
    spec.schemas = {"RGBW", "GRB"};
    PortSpec port;
    port.startOffset = 1;
    port.lights = {{0, 0}, {2, 1}};
    port.brightness = {100, 100, 100, 50};
    port.curves = {0, 2};
    spec.controllers = {ControllerSpec{{}, {PortSpec{}, port}}};
    auto r = Cli({"inspect", Write(spec), "--json"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    std::string curves;
    // Builds the text of four tables of 256 entries in which table t holds the value t throughout,
    // so tables printed in the wrong order would not match.
    for (int t = 0; t < 4; ++t) {
        curves += t ? ",[" : "[";
        for (int v = 0; v < 256; ++v)
            curves += (v ? "," : "") + std::to_string(t);
        curves += "]";
    }
    // Compares the whole output, so key order, spacing and the final newline count too. The
    // channel count is 1 for the start offset plus 2 lights of 4 channels, 9 in all. Light (2,1)
    // on the 3-wide grid is cell 1 * 3 + 2 = 5, whose bytes start at 20: red, green and blue read
    // 22, 21, 20, and white is 536870912 + 20. Of the four brightness values only the fourth, 50,
    // is listed, because the others are 100.
    EXPECT_EQ(r.out, "{\"width\":3,\"height\":2,\"controllers\":[{\"index\":0,\"ports\":[{\"physicalPort\":1,"
                     "\"lightCount\":2,\"startOffset\":1,\"channelCount\":9,\"positions\":[[0,0],[2,1]],"
                     "\"sourceMap\":[0,2,1,0,536870912,22,21,20,536870932],\"brightness\":[[4,50]],"
                     "\"curves\":[[2,1]]}]}],\"curveTables\":[" +
                         curves + "]}\n");
}

// Looks for fragments rather than the full text, but the padding inside "port  4:  320 lights" is
// part of the match.
TEST_F(CliTest, InspectTextListsControllersAndPorts) {
    auto r = Cli({"inspect", Write(DemoLayout())});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("grid 64 x 32, 3 controllers"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("port  4:  320 lights"), std::string::npos) << r.out;
}

// One command line that must be refused. The message is matched as a substring of the error
// output, so it needs only the telling part. Besides the two placeholders below, $RAW, $DIR and
// $FIFO are replaced as well.
struct RefusalCase {
    const char* name;
    std::vector<std::string> args; // "$FILE" is replaced by a valid wiring file, "$BAD" by a malformed one
    const char* message;
};
LUMAGRID_PRINT_BY_NAME(RefusalCase)

class CliRefusals : public CliTest, public ::testing::WithParamInterface<RefusalCase> {};

// Creates every kind of bad input for each case, whether or not the case uses it, then swaps the
// placeholders for real paths just before the run.
TEST_P(CliRefusals, ExitWithTwoAndOneLineSayingWhy) {
    std::vector<std::string> args = GetParam().args;
    WiringSpec bad = DemoLayout();
    auto badBytes = BuildWiringFile(bad);
    // Half of a valid file keeps its beginning intact, so reading gets under way and then runs
    // past the end.
    badBytes.resize(badBytes.size() / 2);
    // The stream is a temporary that is flushed and closed at the end of the statement, so the
    // bytes are on disk before the program starts.
    std::ofstream(dir.File("bad.lpx"), std::ios::binary)
        .write(reinterpret_cast<const char*>(badBytes.data()), static_cast<std::streamsize>(badBytes.size()));
    // Three bytes are too few both for an image of the demo layout and for a set of grey levels.
    std::ofstream(dir.File("short.raw"), std::ios::binary) << "abc";
    std::filesystem::create_directory(dir.File("folder.lpx"));
    ASSERT_EQ(::mkfifo(dir.File("pipe.lpx").c_str(), 0600), 0);
    // Only an argument that equals a placeholder as a whole is replaced.
    for (std::string& a : args) {
        if (a == "$FILE")
            a = Write(DemoLayout());
        else if (a == "$BAD")
            a = dir.File("bad.lpx").string();
        else if (a == "$RAW")
            a = dir.File("short.raw").string();
        else if (a == "$DIR")
            a = dir.File("folder.lpx").string();
        else if (a == "$FIFO")
            a = dir.File("pipe.lpx").string(); // nobody ever writes to it: a blocking open would hang
    }
    auto r = Cli(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find(GetParam().message), std::string::npos) << r.err;
    // Exactly one newline: a refusal that also printed a usage text or a second message would fail
    // here.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_TRUE(r.out.empty());
}

// The numeric cases sit one step beyond the limit: mode 12, channel 257, level 65536. The image
// size 8192 is 64 * 32 cells of 4 bytes. SendFillAndImage names an image that is also too short,
// so the conflict between the options has to be reported ahead of the length.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliRefusals,
    ::testing::Values(
        RefusalCase{"NoCommand", {}, "no command given"},
        RefusalCase{"UnknownCommand", {"paint"}, "unknown command"},
        RefusalCase{"InspectNoFile", {"inspect"}, "no wiring file"},
        RefusalCase{"InspectMissingFile", {"inspect", "/nonexistent.lpx"}, "cannot open /nonexistent.lpx"},
        RefusalCase{"InspectMalformedFile", {"inspect", "$BAD"}, "past the end of the file"},
        RefusalCase{"InspectUnknownOption", {"inspect", "$FILE", "--xml"}, "unknown option --xml"},
        RefusalCase{"SendWithoutAddress", {"send", "$FILE"}, "--address is required"},
        RefusalCase{
            "SendBadFill", {"send", "$FILE", "--address", "127.0.0.1", "--fill", "12345"}, "--fill takes"},
        RefusalCase{"SendFillAndImage",
                    {"send", "$FILE", "--address", "127.0.0.1", "--fill", "123456", "--image", "$RAW"},
                    "exclude each other"},
        RefusalCase{
            "SendShortImage", {"send", "$FILE", "--address", "127.0.0.1", "--image", "$RAW"}, "needs 8192"},
        RefusalCase{"SendBadMode",
                    {"send", "$FILE", "--address", "127.0.0.1", "--four-colour", "12"},
                    "from 0 to 11"},
        RefusalCase{"SendNotAnAddress", {"send", "$FILE", "--address", "lighting-pc"}, "not an IPv4 address"},
        RefusalCase{"SendMalformedFile", {"send", "$BAD", "--address", "127.0.0.1"}, "past the end"},
        RefusalCase{
            "GreyWithoutControllers", {"grey", "--address", "127.0.0.1"}, "--controllers is required"},
        RefusalCase{"GreyChannelOutOfRange",
                    {"grey", "--address", "127.0.0.1", "--controllers", "1", "--level", "257=1"},
                    "channel must be a number from 1 to 256"},
        RefusalCase{"GreyLevelOutOfRange",
                    {"grey", "--address", "127.0.0.1", "--controllers", "1", "--level", "1=65536"},
                    "level must be a number from 0 to 65535"},
        RefusalCase{"GreyShortLevels",
                    {"grey", "--address", "127.0.0.1", "--controllers", "1", "--levels", "$RAW"},
                    "not 512"},
        RefusalCase{"InspectDirectory", {"inspect", "$DIR"}, "folder.lpx is a directory, not a file"},
        RefusalCase{"InspectNamedPipe", {"inspect", "$FIFO"}, "pipe.lpx is a named pipe, not a file"},
        RefusalCase{"SendDirectory", {"send", "$DIR", "--address", "127.0.0.1"}, "is a directory"},
        RefusalCase{"SendNamedPipe", {"send", "$FIFO", "--address", "127.0.0.1"}, "is a named pipe"},
        RefusalCase{"SendImageDirectory",
                    {"send", "$FILE", "--address", "127.0.0.1", "--image", "$DIR"},
                    "is a directory"},
        RefusalCase{"SendImageNamedPipe",
                    {"send", "$FILE", "--address", "127.0.0.1", "--image", "$FIFO"},
                    "is a named pipe"},
        RefusalCase{"GreyLevelsDirectory",
                    {"grey", "--address", "127.0.0.1", "--controllers", "1", "--levels", "$DIR"},
                    "is a directory"},
        RefusalCase{"MonitorWiringDirectory", {"monitor", "--wiring", "$DIR"}, "is a directory"},
        RefusalCase{"MonitorWiringNamedPipe", {"monitor", "--wiring", "$FIFO"}, "is a named pipe"}),
    CaseName{});

// Help must win over missing arguments: inspect has no file here and send no address, yet the exit
// code is zero and the usage goes to standard output.
TEST_F(CliTest, HelpExitsZero) {
    for (const char* command : {"inspect", "send", "grey"}) {
        auto r = Cli({command, "--help"});
        EXPECT_EQ(r.exitCode, 0) << command;
        EXPECT_NE(r.out.find("usage: lumagrid-cli"), std::string::npos) << command;
    }
}

// ---- Sending, received by a real socket in the private namespace ----

class CliSend : public CliTest {
protected:
    // A fatal failure in SetUp keeps the test body from running, so nothing is sent while another
    // interface is present.
    void SetUp() override {
        const std::string others = NonLoopbackInterfaces();
        if (!others.empty())
            GTEST_FAIL() << "refusing to send: interfaces besides loopback are present (" << others
                         << "); run the tests through tools/netns-run";
        // The receiver has to be listening before the program sends, since multicast datagrams are
        // not kept for late joiners.
        ASSERT_TRUE(receiver.ok()) << receiver.error();
    }
    // The last whole frame received, as port data per controller number.
    PortData LastFrame(std::size_t frames) {
        // Waits up to five seconds. The count is checked with EXPECT because ASSERT cannot be used
        // in a function that returns a value; the empty case is therefore handled before back() is
        // called.
        auto split = SplitFrames(receiver.WaitForFrames(frames, 5s));
        EXPECT_EQ(split.size(), frames);
        return split.empty() ? PortData{} : ReassemblePorts(split.back());
    }
    // A 4 x 2 grid with one port per channel order. The empty first port of the second controller
    // moves its GRB and RGBW ports to indexes 1 and 2. Cells (1,1) and (2,1) have no light.
    static WiringSpec Mixed() {
        WiringSpec spec;
        spec.width = 4;
        spec.height = 2;
        spec.schemas = {"RGB", "GRB", "RGBW"};
        PortSpec rgb;
        rgb.lights = {{0, 0}, {1, 0}};
        PortSpec grb;
        grb.defaultSchema = 1;
        grb.lights = {{2, 0}, {3, 0}, {0, 1}};
        PortSpec rgbw;
        rgbw.defaultSchema = 2;
        rgbw.lights = {{3, 1}};
        spec.controllers = {ControllerSpec{{}, {rgb}}, ControllerSpec{{}, {PortSpec{}, grb, rgbw}}};
        return spec;
    }
    static std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> unit, int times) {
        std::vector<std::uint8_t> out;
        for (int i = 0; i < times; ++i)
            out.insert(out.end(), unit.begin(), unit.end());
        return out;
    }

    MulticastReceiver receiver;
};

// The fill is given as red, green, blue. The GRB port swaps the first two bytes, and the RGBW port
// gets white 0 because six digits name no white.
TEST_F(CliSend, FillReachesEveryPortInItsChannelOrder) {
    auto r = Cli({"send", Write(Mixed()), "--address", "127.0.0.1", "--fill", "102030", "--passes", "2"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto ports = LastFrame(2);
    ASSERT_EQ(ports.size(), 2u);
    EXPECT_EQ(ports[1][0], Repeat({0x10, 0x20, 0x30}, 2));
    EXPECT_EQ(ports[2][1], Repeat({0x20, 0x10, 0x30}, 3));
    EXPECT_EQ(ports[2][2], (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0x00}));
}

// Eight digits add white as the last pair. The smallest of 40, 30 and 20 is 20: taken from each
// colour it leaves 20, 10, 00, and white becomes 20.
TEST_F(CliSend, FourColourModeAppliesToTheSubmittedFrame) {
    auto r =
        Cli({"send", Write(Mixed()), "--address", "127.0.0.1", "--fill", "40302000", "--four-colour", "1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto ports = LastFrame(1);
    EXPECT_EQ(ports[2][2], (std::vector<std::uint8_t>{0x20, 0x10, 0x00, 0x20}));
}

// Every byte of the 32-byte image is different, so a wrong cell or channel shows up in the result.
TEST_F(CliSend, ImageCellsLandOnTheirLights) {
    std::vector<std::uint8_t> image(4 * 2 * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i + 1);
    const auto raw = dir.File("frame.raw");
    std::ofstream(raw, std::ios::binary).write(reinterpret_cast<const char*>(image.data()), 32);
    auto r = Cli({"send", Write(Mixed()), "--address", "127.0.0.1", "--image", raw.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto ports = LastFrame(1);
    // Cell (x, y) holds bytes b, g, r, w = 4k+1 .. 4k+4 with k = y * 4 + x.
    EXPECT_EQ(ports[1][0], (std::vector<std::uint8_t>{3, 2, 1, 7, 6, 5}));
    // Light (2,0) is cell 2 with bytes 9 to 12, sent green, red, blue as 10, 11, 9. Light (0,1) is
    // cell 4 and starts at 17, which proves the step to the second row.
    EXPECT_EQ(ports[2][1], (std::vector<std::uint8_t>{10, 11, 9, 14, 15, 13, 18, 19, 17}));
    EXPECT_EQ(ports[2][2], (std::vector<std::uint8_t>{31, 30, 29, 32}));
}

// With neither --fill nor --image, white is at full level as well as the three colours.
TEST_F(CliSend, WithoutAFrameTheLoadedFrameSendsFullLevels) {
    auto r = Cli({"send", Write(Mixed()), "--address", "127.0.0.1"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto ports = LastFrame(1);
    EXPECT_EQ(ports[2][2], std::vector<std::uint8_t>(4, 0xFF));
}

// Needs no wiring file: the number of controllers alone decides who is addressed.
TEST_F(CliSend, GreyLevelsGoToEveryPortOfEachController) {
    auto r = Cli({"grey", "--address", "127.0.0.1", "--controllers", "2", "--level", "1=4660", "--level",
                  "256=65535"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto all = receiver.WaitForFrames(1, 5s);
    auto frames = SplitFrames(all);
    ASSERT_EQ(frames.size(), 1u);
    // Must be fatal, since the next line indexes into the frame.
    ASSERT_EQ(frames[0].size(), 3u);
    EXPECT_EQ(frames[0][0].size(), 8872u);
    // Each of the 256 channels takes two bytes, high byte first: 4660 is 0x1234, so channel 1
    // fills bytes 0 and 1 with 12 and 34, and channel 256 fills bytes 510 and 511. Channels not
    // named stay at zero.
    std::vector<std::uint8_t> expected(512, 0);
    expected[0] = 0x12;
    expected[1] = 0x34;
    expected[510] = expected[511] = 0xFF;
    auto ports = ReassemblePorts(frames[0]);
    for (int c : {1, 2})
        for (std::size_t p = 0; p < 16; ++p)
            EXPECT_EQ(ports[c][p], expected) << c << "/" << p;
}

// The address is well formed, so it passes the syntax check and is refused only when the output is
// opened, still with exit code 2.
TEST_F(CliSend, AnAddressOfNoLocalAdapterIsRefused) {
    auto r = Cli({"send", Write(Mixed()), "--address", "10.255.255.1"});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("cannot open the output on 10.255.255.1"), std::string::npos) << r.err;
}

} // namespace
} // namespace lumagrid::testing

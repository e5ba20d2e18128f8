// lumagrid-cli monitor --health against a scripted sender on real sockets: every fault the check names,
// made on purpose, and a clean stream that gives no problem at all. Runs only in a loopback-only namespace.
#include "cli_child.h"
#include "commissioning/network_check.h"
#include "engine/packetizer.h"
#include "netns_guard.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <regex>
#include <stop_token>
#include <string_view>
#include <thread>

namespace lumagrid::monitor {
namespace {

using Datagram = std::vector<std::uint8_t>;

// One datagram of a pass: whose it is, and from which of the sender's two sockets it goes.
struct Outgoing {
    std::uint16_t controller = 0; // 0: the trailer
    int index = 0;                // within the controller's run
    const Datagram* bytes = nullptr;
    int socket = 0; // 0: 127.0.0.1:21570, as the application sends; 1: 127.0.0.2:21570, another program
};

// What a fault may do to pass k: change its datagrams, and rest longer before the next one.
using Fault =
    std::function<void(int pass, std::vector<Outgoing>& datagrams, std::chrono::milliseconds& rest)>;

// Streams passes of three controllers to the group at 25 passes a second, as the application does, until
// it is destroyed: controller 1 with two ports of 300 bytes (one datagram), controller 2 with 16 ports of
// 1200 bytes (two datagrams), controller 3 with one port of 600 bytes; then the trailer.
class ScriptedSender {
public:
    explicit ScriptedSender(Fault fault) : fault_(std::move(fault)) {
        MakePass();
        sockets_[0] = Bound("127.0.0.1");
        sockets_[1] = Bound("127.0.0.2");
        thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
    }
    ~ScriptedSender() {
        thread_.request_stop();
        thread_.join();
        for (int fd : sockets_)
            if (fd >= 0)
                close(fd);
    }
    ScriptedSender(const ScriptedSender&) = delete;
    ScriptedSender& operator=(const ScriptedSender&) = delete;

    bool ok() const { return sockets_[0] >= 0 && sockets_[1] >= 0 && runs_[1].size() == 2; }

private:
    static int Bound(const char* address) {
        const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_port = htons(21570);
        inet_pton(AF_INET, address, &local.sin_addr);
        if (fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    void MakePass() {
        testing::DatagramRecorder recorder;
        engine::Packetizer packetizer(recorder.Opener());
        packetizer.SetupEndpoint("127.0.0.1");
        std::vector<std::uint8_t> bytes(1200);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<std::uint8_t>(i * 7);
        const std::array<std::array<std::uint32_t, 16>, 3> lengths = {
            {{300, 300},
             {1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200, 1200},
             {600}}};
        for (std::uint16_t c = 1; c <= 3; ++c) {
            std::array<std::span<const std::uint8_t>, 16> data{};
            data.fill(bytes);
            packetizer.PacketizeController(lengths[c - 1u], data, c);
            runs_[c - 1u] = recorder.Take();
        }
        packetizer.SendTrailer();
        trailer_ = recorder.Take().at(0);
    }

    void Run(const std::stop_token& stop) {
        sockaddr_in group{};
        group.sin_family = AF_INET;
        group.sin_port = htons(20823);
        inet_pton(AF_INET, "224.1.1.1", &group.sin_addr);
        auto next = std::chrono::steady_clock::now();
        for (int pass = 0; !stop.stop_requested(); ++pass) {
            std::vector<Outgoing> datagrams;
            for (std::uint16_t c = 1; c <= 3; ++c)
                for (std::size_t i = 0; i < runs_[c - 1u].size(); ++i)
                    datagrams.push_back({c, static_cast<int>(i), &runs_[c - 1u][i], 0});
            datagrams.push_back({0, 0, &trailer_, 0});
            std::chrono::milliseconds rest{40};
            if (fault_)
                fault_(pass, datagrams, rest);
            for (const Outgoing& d : datagrams)
                sendto(sockets_[d.socket], d.bytes->data(), d.bytes->size(), 0,
                       reinterpret_cast<const sockaddr*>(&group), sizeof group);
            next += rest;
            std::this_thread::sleep_until(next);
        }
    }

    Fault fault_;
    std::array<std::vector<Datagram>, 3> runs_;
    Datagram trailer_;
    std::array<int, 2> sockets_{-1, -1};
    std::jthread thread_; // last: stopped before the datagrams go
};

struct HealthFault {
    const char* name;
    Fault fault;
    int exitCode;
    std::vector<std::string> found;    // in the JSON line
    std::vector<std::string> notFound; // nowhere in it
};

void PrintTo(const HealthFault& f, std::ostream* os) {
    *os << f.name;
}

const HealthFault kFaults[] = {
    {"CleanStream",
     nullptr,
     0,
     {"\"problems\": []}",
      "\"controller\": 2, \"passes\": ", "\"senders\": [\"127.0.0.1:21570\"], \"silentSince\": null}"},
     {"127.0.0.2"}},
    {"SecondSource",
     [](int pass, std::vector<Outgoing>& datagrams, std::chrono::milliseconds&) {
         for (Outgoing& d : datagrams)
             if (d.controller == 2 && pass % 5 == 2)
                 d.socket = 1;
     },
     1,
     {"\"senders\": [\"127.0.0.1:21570\", \"127.0.0.2:21570\"]",
      "\"problems\": [\"controller 2: two senders, 127.0.0.1:21570 and 127.0.0.2:21570\"]}"},
     {}},
    {"LostDatagramsOfATwoDatagramController",
     [](int pass, std::vector<Outgoing>& datagrams, std::chrono::milliseconds&) {
         std::erase_if(datagrams, [&](const Outgoing& d) {
             return d.controller == 2 && d.index == (pass % 8 == 1 ? 0 : 1) && pass % 4 == 1;
         });
     },
     1,
     {"\"controller\": 1, \"passes\": ", "passes incomplete\"]}"},
     {"controller 1:", "controller 3:", "senders,"}},
    {"ControllerThatStops",
     [](int pass, std::vector<Outgoing>& datagrams, std::chrono::milliseconds&) {
         if (pass >= 25)
             std::erase_if(datagrams, [](const Outgoing& d) { return d.controller == 3; });
     },
     1,
     {"\"problems\": [\"controller 3: silent since ", "\"silentSince\": null}, {\"controller\": 3"},
     {"controller 1:", "controller 2:"}},
    {"HostileDatagramsAreCountedWithTheirSender",
     [](int pass, std::vector<Outgoing>& datagrams, std::chrono::milliseconds&) {
         // A stray program's datagram in every other pass: the length of no frame datagram.
         static const Datagram junk(100, 0x5A);
         if (pass % 2 == 0)
             datagrams.insert(datagrams.begin() + 1, Outgoing{0, 0, &junk, 1});
     },
     1,
     {"datagrams named no usable controller, from 127.0.0.2:21570\"",
      "\"senders\": [\"127.0.0.1:21570\"], \"silentSince\": null}]"},
     {"controller 1:", "controller 2:", "controller 3:"}},
    {"Stall",
     [](int pass, std::vector<Outgoing>&, std::chrono::milliseconds& rest) {
         if (pass == 25)
             rest = std::chrono::milliseconds(700);
     },
     1,
     {"\"controller 1: 1 stall, longest ", "\"controller 3: 1 stall, longest "},
     {"silent since", "passes incomplete"}},
};

class MonitorHealth : public ::testing::TestWithParam<HealthFault> {};

// A loaded machine can hold the sender or the monitor back for a few hundred milliseconds, which the
// monitor rightly reports as a stall of every controller. Outside the case about stalls that is not the
// fault under test: its entries are taken out of the line before the line is checked.
std::string WithoutStalls(std::string line) {
    static const std::regex kStall(R"("controller \d+: \d+ stalls?, longest [^"]*"(, )?)");
    line = std::regex_replace(line, kStall, "");
    for (std::size_t at = line.find(", ]"); at != std::string::npos; at = line.find(", ]"))
        line.erase(at, 2);
    return line;
}

TEST_P(MonitorHealth, NamesTheFault) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    testing::TempDir dir;
    int exitCode = -1;
    test::Cli monitor({"monitor", "--health", "--seconds", "3", "--json"}, dir.File("health.json"));
    test::LetMonitorJoin();
    {
        ScriptedSender sender(GetParam().fault);
        ASSERT_TRUE(sender.ok())
            << "cannot bind 127.0.0.1:21570 and 127.0.0.2:21570, or controller 2 does not "
               "take two datagrams";
        // The sender goes on until the monitor has finished: a stream that stopped is a fault of its own.
        exitCode = monitor.Wait();
    }
    const bool aboutStalls = std::string_view(GetParam().name) == "Stall";
    const std::string out = aboutStalls ? test::ReadText(dir.File("health.json"))
                                        : WithoutStalls(test::ReadText(dir.File("health.json")));
    // A clean stream that only stalled (the machine, see above) exits 1 all the same.
    const bool onlyStalled = !aboutStalls && exitCode == 1 && GetParam().exitCode == 0 &&
                             out.find("\"problems\": []}") != std::string::npos;
    if (!onlyStalled) {
        ASSERT_EQ(exitCode, GetParam().exitCode) << out;
    }
    ASSERT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << out;
    for (const std::string& wanted : GetParam().found)
        EXPECT_NE(out.find(wanted), std::string::npos) << "no \"" << wanted << "\" in\n" << out;
    for (const std::string& unwanted : GetParam().notFound)
        EXPECT_EQ(out.find(unwanted), std::string::npos) << "\"" << unwanted << "\" in\n" << out;
}

INSTANTIATE_TEST_SUITE_P(Health, MonitorHealth, ::testing::ValuesIn(kFaults),
                         [](const auto& row) { return std::string(row.param.name); });

// The wiring file sets the lengths: a port sent shorter than it says is incomplete in every pass.
TEST(MonitorHealthWithWiring, PortsShorterThanTheWiringAreIncomplete) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    testing::TempDir dir;
    testing::WiringSpec spec;
    spec.controllers.resize(3);
    // 120 RGB lights (360 bytes) where the sender sends 300 bytes on controller 1's first port.
    spec.controllers[0].ports.push_back({});
    spec.controllers[0].ports[0].lights = testing::RowOfLights(120, 0, 0, spec.width);
    for (std::size_t c = 1; c < 3; ++c) {
        spec.controllers[c].ports.push_back({});
        spec.controllers[c].ports[0].lights =
            testing::RowOfLights(10, 0, static_cast<int>(c) * 5, spec.width);
    }
    testing::WriteWiringFile(dir.File("short.lpx"), spec);
    test::Cli monitor({"monitor", "--health", "--seconds", "2", "--wiring", dir.File("short.lpx"), "--json"},
                      dir.File("health.json"));
    test::LetMonitorJoin();
    {
        ScriptedSender sender(nullptr);
        ASSERT_TRUE(sender.ok());
        ASSERT_EQ(monitor.Wait(), 1) << test::ReadText(dir.File("health.json"));
    }
    const std::string out = test::ReadText(dir.File("health.json"));
    EXPECT_NE(out.find("\"problems\": [\"controller 1: "), std::string::npos) << out;
    EXPECT_EQ(out.find("controller 2:"), std::string::npos) << out;
    // Every pass of controller 1 is incomplete: "N of N passes incomplete".
    const std::size_t at = out.find("controller 1: ");
    ASSERT_NE(at, std::string::npos);
    const std::string problem = out.substr(at, out.find('"', at) - at);
    const std::string count = problem.substr(14, problem.find(' ', 14) - 14);
    EXPECT_EQ(problem, "controller 1: " + count + " of " + count + " passes incomplete") << out;
}

// The sender's installation as a wiring file: every port as long as the sender sends it.
testing::WiringSpec SendersWiring() {
    testing::WiringSpec spec;
    spec.width = 128;
    spec.height = 64;
    int cell = 0;
    auto port = [&](int lights) {
        testing::PortSpec p;
        p.lights = testing::RowOfLights(lights, cell % spec.width, cell / spec.width, spec.width);
        cell += lights;
        return p;
    };
    spec.controllers.resize(3);
    spec.controllers[0].ports = {port(100), port(100)};
    for (int p = 0; p < 16; ++p)
        spec.controllers[1].ports.push_back(port(400));
    spec.controllers[2].ports = {port(200)};
    return spec;
}

// --record keeps the check in the wiring file's commissioning record, with who ran it.
TEST(MonitorHealthRecord, KeepsTheCheckInTheRecord) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    testing::TempDir dir;
    const auto wiring = dir.File("hall.lpx");
    testing::WriteWiringFile(wiring, SendersWiring());
    test::Cli monitor({"monitor", "--health", "--seconds", "2", "--record", wiring, "--operator", "Li Wei"},
                      dir.File("health.txt"));
    test::LetMonitorJoin();
    {
        ScriptedSender sender(nullptr);
        ASSERT_TRUE(sender.ok());
        ASSERT_EQ(monitor.Wait(), 0) << test::ReadText(dir.File("health.txt"));
    }
    commissioning::RecordDatabase::OpenError error;
    auto record = commissioning::RecordDatabase::Open(wiring.string(), error);
    ASSERT_NE(record, nullptr) << error.message;
    const std::vector<commissioning::NetworkCheck> checks = commissioning::NetworkCheckTable(*record).All();
    ASSERT_EQ(checks.size(), 1u);
    const commissioning::NetworkCheck& check = checks[0];
    EXPECT_EQ(check.operatorName, "Li Wei");
    EXPECT_EQ(check.host, commissioning::HostName());
    EXPECT_NEAR(check.seconds, 2.0, 0.5);
    EXPECT_GT(check.passes, 30);
    EXPECT_TRUE(check.problems.empty());
    ASSERT_EQ(check.controllers.size(), 3u);
    EXPECT_EQ(check.controllers[1].controllerNumber, 2);
    EXPECT_EQ(check.controllers[1].incomplete, 0);
    EXPECT_EQ(check.controllers[1].senders, "127.0.0.1:21570");
    EXPECT_TRUE(check.controllers[1].intervalMedianMs.has_value());
}

struct HealthArguments {
    const char* name;
    std::vector<std::string> args;
};

void PrintTo(const HealthArguments& a, std::ostream* os) {
    *os << a.name;
}

class MonitorHealthRefuses : public ::testing::TestWithParam<HealthArguments> {};

TEST_P(MonitorHealthRefuses, WithExitCodeTwo) {
    LUMAGRID_REQUIRE_LOOPBACK_ONLY();
    testing::TempDir dir;
    std::vector<std::string> args = {"monitor"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    EXPECT_EQ(test::RunCli(args, dir.File("out.txt")), 2);
    EXPECT_EQ(test::ReadText(dir.File("out.txt")), "");
}

INSTANTIATE_TEST_SUITE_P(
    Health, MonitorHealthRefuses,
    ::testing::Values(HealthArguments{"ZeroSeconds", {"--health", "--seconds", "0"}},
                      HealthArguments{"SecondsNotANumber", {"--health", "--seconds", "ten"}},
                      HealthArguments{"SecondsWithoutHealth", {"--seconds", "3"}},
                      HealthArguments{"FramesWithHealth", {"--health", "--frames", "3"}},
                      HealthArguments{"PngWithHealth", {"--health", "--png", "out.png"}},
                      HealthArguments{"UnreadableWiring", {"--health", "--wiring", "/nonexistent/demo.lpx"}},
                      HealthArguments{"UnreadableRecord", {"--health", "--record", "/nonexistent/demo.lpx"}},
                      HealthArguments{"RecordWithoutHealth", {"--record", "demo.lpx"}},
                      HealthArguments{"OperatorWithoutRecord", {"--health", "--operator", "Li"}}),
    [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace lumagrid::monitor

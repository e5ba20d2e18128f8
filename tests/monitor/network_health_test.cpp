// The network's health bookkeeping fed directly with datagrams and passes at chosen times: every fault
// the monitor names, and a clean stream that gives none.
#include "monitor/health_report.h"
#include "monitor/network_health.h"
#include "monitor/wiring_loader.h"

#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumagrid::monitor {
namespace {

using Clock = NetworkHealth::Clock;

// Addresses are numbers with the first part in the highest byte. The first two sources share a
// port and differ only in address, so telling them apart needs the address.
constexpr DatagramSource kMain{0x7F000001, 21570};   // 127.0.0.1:21570
constexpr DatagramSource kSecond{0x7F000002, 21570}; // 127.0.0.2:21570
constexpr DatagramSource kStray{0x7F000009, 4000};   // 127.0.0.9:4000

// One controller's part of a pass: its ports' lengths as they arrived, who sent it, and what went wrong.
struct Part {
    std::uint16_t controller = 1;
    // One entry per port, port 1 first. A length of 0 means that nothing of that port arrived.
    std::vector<std::uint32_t> ports{300, 300};
    DatagramSource source = kMain;
    std::uint32_t holeAt = 0; // > 0: port 1's bytes from here to the end of the next 100 never came
};

// Passes fed to a NetworkHealth at chosen times from a common start.
class Script {
public:
    // The start time is set by its member initializer before this body runs, so the health and all
    // later times share one origin. No test waits: the times are only computed, and twelve seconds
    // of stream are fed at once.
    explicit Script(NetworkHealth& health) : health_(health) { health_.Start(start_); }

    // The cast is needed because a duration in floating-point seconds does not convert by itself
    // to the clock's whole ticks.
    Clock::time_point At(double seconds) const {
        return start_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }
    // The parts' datagrams 1 ms apart from `seconds` on, then the trailer.
    void Pass(double seconds, const std::vector<Part>& parts) {
        DecodedFrame frame;
        frame.trailer = true;
        double t = seconds;
        for (const Part& part : parts) {
            // Each part is reported as a datagram before the pass that contains it, the order in
            // which a receiver would see them. Three parts from 0 s arrive at 0, 1 and 2 ms and
            // the trailer at 3 ms.
            health_.OnDatagram(part.controller, part.source, At(t));
            t += 0.001;
            ControllerFrame& c = frame.controllers.emplace_back();
            c.number = part.controller;
            c.datagrams = 1;
            for (std::size_t p = 0; p < part.ports.size(); ++p) {
                PortData& port = c.ports[p];
                port.present = part.ports[p] > 0;
                // The buffer has its full length even when the port has a hole; only the received
                // ranges tell.
                port.bytes.assign(part.ports[p], 0);
                // The ranges are start and end, end excluded. With 300 bytes and a hole at 100
                // they are 0 to 100 and 200 to 300. The hole must end within the port, so holeAt
                // may be at most the port's length less 100.
                if (p == 0 && part.holeAt > 0)
                    port.received = {{0, part.holeAt}, {part.holeAt + 100, part.ports[p]}};
                else if (port.present)
                    port.received = {{0, part.ports[p]}};
            }
        }
        health_.OnPass(frame, At(t));
    }
    // `count` passes of controllers 1 to 3 every `period` seconds from `from`; `change` may alter the
    // parts of pass k (0-based) or drop them.
    void Stream(double from, int count, double period,
                const std::function<void(int pass, std::vector<Part>& parts)>& change = {}) {
        for (int k = 0; k < count; ++k) {
            // The parts are built anew for each pass, so a change made in pass k does not carry
            // over to the next. Index 0 is controller 1, index 1 controller 2 with its three
            // longer ports.
            std::vector<Part> parts = {Part{1}, Part{2, {1200, 1200, 1200}}, Part{3}};
            // The default is an empty function, and calling one would throw.
            if (change)
                change(k, parts);
            // Each time is computed from the start, so rounding does not add up. A hundred passes
            // 0.040 s apart run from 0 to 3.96 s, which is why most cases report at 4.0.
            Pass(from + period * k, parts);
        }
    }

private:
    // Held by reference, so the health must outlive the script; the tests declare it first.
    NetworkHealth& health_;
    Clock::time_point start_ = Clock::now();
};

// The rows below fill these fields by position and leave the rest at their defaults. {2, 100} thus
// expects 100 whole passes from one sender, no silence, no stall and a good level.
struct Expected {
    std::uint16_t controller = 0;
    std::uint64_t passes = 0;
    std::uint64_t incomplete = 0;
    std::uint64_t missing = 0;
    std::size_t senders = 1;
    bool silent = false;
    std::uint64_t stalls = 0;
    HealthLevel level = HealthLevel::kGood;
};

struct HealthCase {
    const char* name;
    // Feeds the whole stream before the report is taken, on the same time scale as reportAt.
    std::function<void(Script&)> feed;
    double reportAt; // seconds from the start
    std::vector<Expected> controllers;
    std::vector<std::string> problems; // each must be among the report's problems, in this order
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// HealthCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const HealthCase& c, std::ostream* os) {
    *os << c.name;
}

// Takes the parts by value and erases from that copy, so the result has to be assigned back. A
// controller that is not among them changes nothing.
std::vector<Part> Without(std::vector<Part> parts, std::uint16_t controller) {
    std::erase_if(parts, [&](const Part& p) { return p.controller == controller; });
    return parts;
}

const HealthCase kCases[] = {
    {"CleanStreamHasNoProblem",
     [](Script& s) { s.Stream(0.0, 100, 0.040); },
     4.0,
     {{1, 100}, {2, 100}, {3, 100}},
     {}},
    {"SecondSenderForOneController",
     [](Script& s) {
         // Passes 5, 15 and so on to 95 come from the second address. They are whole, so only the
         // sender count and the level change.
         s.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
             if (k % 10 == 5)
                 parts[1].source = kSecond;
         });
     },
     4.0,
     {{1, 100}, {2, 100, 0, 0, 2, false, 0, HealthLevel::kFault}, {3, 100}},
     {"controller 2: two senders, 127.0.0.1:21570 and 127.0.0.2:21570"}},
    {"SecondDatagramOfATwoDatagramControllerLost",
     [](Script& s) {
         // The second datagram carries ports 2 and 3: they arrive empty.
         s.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
             if (k % 10 == 3)
                 parts[1].ports = {1200, 0, 0};
         });
     },
     4.0,
     {{1, 100}, {2, 100, 10, 0, 1, false, 0, HealthLevel::kFault}, {3, 100}},
     {"controller 2: 10 of 100 passes incomplete"}},
    {"FirstDatagramLostAfterTheUsualLengthWasSeen",
     [](Script& s) {
         // By pass 50 the usual lengths are known, so an absent port 1 stands out although the
         // other two ports are whole.
         s.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
             if (k == 50)
                 parts[1].ports = {0, 1200, 1200};
         });
     },
     4.0,
     {{1, 100}, {2, 100, 1, 0, 1, false, 0, HealthLevel::kFault}, {3, 100}},
     {"controller 2: 1 of 100 passes incomplete"}},
    {"HoleInTheMiddleOfAPort",
     [](Script& s) {
         // Passes 0, 25, 50 and 75 have the hole. Pass 0 counts too, with no earlier pass to
         // compare with, because the gap shows in the received ranges.
         s.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
             if (k % 25 == 0)
                 parts[0].holeAt = 100;
         });
     },
     4.0,
     {{1, 100, 4, 0, 1, false, 0, HealthLevel::kFault}, {2, 100}, {3, 100}},
     {"controller 1: 4 of 100 passes incomplete"}},
    {"ControllerMissingFromSomePasses",
     [](Script& s) {
         // Passes 7, 27, 47, 67 and 87 lack controller 3. Each gap is 80 ms, twice the usual
         // interval, and counts neither as a silence nor as a stall.
         s.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
             if (k % 20 == 7)
                 parts = Without(parts, 3);
         });
     },
     4.0,
     {{1, 100}, {2, 100}, {3, 95, 0, 5, 1, false, 0, HealthLevel::kFault}},
     {"controller 3: missing from 5 of 100 passes"}},
    {"ControllerThatStopsIsSilentFromItsLastDatagram",
     [](Script& s) {
         // Controller 3 last sends in pass 49, at 1.962 s, which is printed as 2.0. No stall is
         // expected, since no later pass of that controller ends the interval.
         s.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
             if (k >= 50)
                 parts = Without(parts, 3);
         });
     },
     4.0,
     {{1, 100}, {2, 100}, {3, 50, 0, 50, 1, true, 0, HealthLevel::kFault}},
     {"controller 3: silent since 2.0 s", "controller 3: missing from 50 of 100 passes"}},
    {"ControllerBackAfterASilenceIsAWarningLater",
     [](Script& s) {
         // Controller 3 is away from pass 50 to 99, so its interval runs from 1.96 to 4.0 s, or
         // 2040 ms. By 12.0 s it has long been back, and the level is a warning instead of a
         // fault.
         s.Stream(0.0, 300, 0.040, [](int k, std::vector<Part>& parts) {
             if (k >= 50 && k < 100)
                 parts = Without(parts, 3);
         });
     },
     12.0,
     {{1, 300}, {2, 300}, {3, 250, 0, 50, 1, false, 1, HealthLevel::kWarning}},
     {"controller 3: fell silent 1 time, for up to 2.0 s from 2.0 s",
      "controller 3: missing from 50 of 300 passes", "controller 3: 1 stall, longest 2040.0 ms"}},
    {"ShortAbsenceIsNoSilence",
     [](Script& s) {
         // Ten passes are gone, from 1.96 to 2.40 s. Those 440 ms are eleven usual intervals:
         // enough for a stall, too short for a silence.
         s.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
             if (k >= 50 && k < 60)
                 parts = Without(parts, 3);
         });
     },
     4.0,
     {{1, 100}, {2, 100}, {3, 90, 0, 10, 1, false, 1, HealthLevel::kFault}},
     {"controller 3: missing from 10 of 100 passes", "controller 3: 1 stall, longest 440.0 ms"}},
    {"StallOfTheWholeStream",
     [](Script& s) {
         // The first run ends at 1.96 s and the second begins at 2.6 s, so every controller has
         // one interval of 640 ms, 16 times the median.
         s.Stream(0.0, 50, 0.040);
         s.Stream(2.6, 50, 0.040);
     },
     4.6,
     {{1, 100, 0, 0, 1, false, 1, HealthLevel::kFault},
      {2, 100, 0, 0, 1, false, 1, HealthLevel::kFault},
      {3, 100, 0, 0, 1, false, 1, HealthLevel::kFault}},
     {"controller 1: 1 stall, longest 640.0 ms"}},
    {"IntervalsAFewTimesTheMedianAreNoStall",
     [](Script& s) {
         // Here the pause is 2.1 less 1.96 s, or 140 ms: 3.5 times the median and still no stall.
         // With the 440 ms case above, this brackets the limit for a 40 ms stream.
         s.Stream(0.0, 50, 0.040);
         s.Stream(2.1, 50, 0.040);
     },
     4.1,
     {{1, 100}, {2, 100}, {3, 100}},
     {}},
    {"StreamThatStopsIsNoControllerSilence",
     [](Script& s) { s.Stream(0.0, 50, 0.040); },
     4.0,
     {{1, 50}, {2, 50}, {3, 50}},
     {"the stream stopped: no pass since 2.0 s"}},
    {"PortsShorterForGoodBecomeTheUsualLength",
     [](Script& s) {
         // Port 2 drops from 300 to 150 bytes for good at pass 20. Passes 20 to 69 count as
         // incomplete, then 150 is the usual length and later passes are whole again.
         s.Stream(0.0, 200, 0.040, [](int k, std::vector<Part>& parts) {
             if (k >= 20)
                 parts[0].ports = {300, 150};
         });
     },
     8.0,
     {{1, 200, NetworkHealth::kAdoptAfterPasses, 0, 1, false, 0, HealthLevel::kWarning}, {2, 200}, {3, 200}},
     {"controller 1: 50 of 200 passes incomplete"}},
};

class HealthCases : public ::testing::TestWithParam<HealthCase> {};

TEST_P(HealthCases, FiguresAndProblems) {
    const HealthCase& c = GetParam();
    NetworkHealth health;
    Script script(health);
    c.feed(script);
    // The second argument is the number of datagrams the kernel dropped, which the caller
    // supplies.
    const HealthReport report = health.Report(script.At(c.reportAt), 0);
    for (const Expected& e : c.controllers) {
        const ControllerHealth* got = report.Find(e.controller);
        ASSERT_NE(got, nullptr) << "controller " << e.controller;
        // Adds the controller's number to any failure below; the checks themselves show only the
        // figures.
        SCOPED_TRACE("controller " + std::to_string(e.controller));
        EXPECT_EQ(got->passes, e.passes);
        EXPECT_EQ(got->incomplete, e.incomplete);
        EXPECT_EQ(got->missing, e.missing);
        EXPECT_EQ(got->senderCount(), e.senders);
        EXPECT_EQ(got->silentSince.has_value(), e.silent);
        EXPECT_EQ(got->stalls, e.stalls);
        EXPECT_EQ(got->level, e.level);
    }
    std::string all;
    for (const std::string& p : report.problems)
        all += p + "\n";
    // An empty list is the strict case: the report may then hold no problem at all. A filled list
    // allows further problems besides those named.
    if (c.problems.empty()) {
        EXPECT_TRUE(report.problems.empty()) << all;
    }
    // Each search starts behind the previous hit, which enforces the order while other lines may
    // stand between. The stall of the whole stream names only controller 1, though all three
    // stall.
    std::size_t from = 0;
    for (const std::string& wanted : c.problems) {
        const std::size_t at = all.find(wanted, from);
        ASSERT_NE(at, std::string::npos) << "\"" << wanted << "\" not in (or out of order):\n" << all;
        from = at + wanted.size();
    }
}

INSTANTIATE_TEST_SUITE_P(Health, HealthCases, ::testing::ValuesIn(kCases),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(NetworkHealth, RegularPassesGiveTheirRateAndInterval) {
    NetworkHealth health;
    Script script(health);
    // 101 passes enclose 100 intervals of 40 ms, so the rate is 100 / 4.0 s = 25. Dividing 101 by
    // 4.0 would give 25.25 and fail the tolerance.
    script.Stream(0.0, 101, 0.040);
    const HealthReport report = health.Report(script.At(4.1), 0);
    ASSERT_EQ(report.passes, 101u);
    const ControllerHealth& c = report.controllers.at(0);
    EXPECT_NEAR(c.passesPerSecond, 25.0, 0.01);
    ASSERT_TRUE(c.intervalMs.has_value());
    // Bins are 1/32 of a doubling wide: 40 ms is known within about 1.6 %.
    EXPECT_NEAR(c.intervalMs->medianMs, 40.0, 0.7);
    EXPECT_NEAR(c.intervalMs->p99Ms, 40.0, 0.7);
    // The tolerance is far narrower than a bin, so the maximum has to be kept exactly and not be
    // read from the bins.
    EXPECT_NEAR(c.intervalMs->maxMs, 40.0, 0.01);
    EXPECT_EQ(c.senders.at(0).source, kMain);
    EXPECT_EQ(c.senders.at(0).datagrams, 101u);
    EXPECT_NEAR(c.recent.passesPerSecond, 25.0, 1.5);
    EXPECT_EQ(c.level, HealthLevel::kGood);
}

TEST(NetworkHealth, RecentFiguresForgetOldFaults) {
    NetworkHealth health;
    Script script(health);
    // The one fault lies at 0.4 s and the report at 10.0 s: the total keeps it, the recent figures
    // do not.
    script.Stream(0.0, 250, 0.040, [](int k, std::vector<Part>& parts) {
        if (k == 10)
            parts[0].holeAt = 50;
    });
    const HealthReport report = health.Report(script.At(10.0), 0);
    const ControllerHealth& c = report.controllers.at(0);
    EXPECT_EQ(c.incomplete, 1u);
    EXPECT_EQ(c.recent.incomplete, 0u);
    // Guards the check above: zero recent faults would mean nothing if the recent window held no
    // passes.
    EXPECT_GT(c.recent.passes, 90u);
    EXPECT_EQ(c.level, HealthLevel::kWarning);
}

TEST(NetworkHealth, DatagramsOfNoControllerAreAttributedToTheirSender) {
    NetworkHealth health;
    Script script(health);
    script.Stream(0.0, 20, 0.040);
    // Number 0 stands for a datagram that names no usable controller. These two carry times before
    // the last pass already fed and are counted all the same.
    health.OnDatagram(0, kStray, script.At(0.5));
    health.OnDatagram(0, kStray, script.At(0.6));
    const HealthReport report = health.Report(script.At(0.8), 0);
    EXPECT_EQ(report.unattributedDatagrams, 2u);
    ASSERT_EQ(report.unattributedSenders.size(), 1u);
    EXPECT_EQ(report.unattributedSenders[0].datagrams, 2u);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0], "2 datagrams named no usable controller, from 127.0.0.9:4000");
}

TEST(NetworkHealth, KernelDropsAreTheMonitorsOwnProblem) {
    NetworkHealth health;
    Script script(health);
    script.Stream(0.0, 20, 0.040);
    const HealthReport report = health.Report(script.At(0.8), 7);
    EXPECT_EQ(report.kernelDrops, 7u);
    // The drops are the only problem: no controller is blamed for them.
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_NE(report.problems[0].find("receive buffer dropped 7 datagrams"), std::string::npos);
}

TEST(NetworkHealth, NothingArrivedIsAProblem) {
    NetworkHealth health;
    Script script(health);
    const HealthReport report = health.Report(script.At(3.0), 0);
    EXPECT_EQ(report.passes, 0u);
    EXPECT_EQ(report.problems, std::vector<std::string>{"no pass arrived"});
}

// Hostile datagrams naming every controller number: at most kMaxControllers are followed, the rest are
// counted, and a controller's senders past kMaxSenders too.
TEST(NetworkHealth, MemoryIsBoundedWhateverArrives) {
    NetworkHealth health;
    Script script(health);
    // The counter is wider than a controller number because a 16-bit one would wrap from 65535 to
    // 0 and the loop would never end.
    for (std::uint32_t n = 1; n <= 65535; ++n)
        health.OnDatagram(static_cast<std::uint16_t>(n), kMain, script.At(0.1));
    // Controller 1 already has kMain as a sender, so these ten ports make eleven in all.
    for (std::uint16_t port = 1; port <= 10; ++port)
        health.OnDatagram(1, DatagramSource{0x7F000001, port}, script.At(0.2));
    const HealthReport report = health.Report(script.At(0.3), 0);
    EXPECT_EQ(report.controllers.size(), NetworkHealth::kMaxControllers);
    // Each number sent one datagram in the first loop, so the untracked datagrams equal the
    // controllers beyond the limit. Controller 1 came first and is among those followed.
    EXPECT_EQ(report.untrackedDatagrams, 65535u - NetworkHealth::kMaxControllers);
    const ControllerHealth& first = report.controllers.at(0);
    EXPECT_EQ(first.senders.size(), NetworkHealth::kMaxSenders);
    EXPECT_EQ(first.otherSenderDatagrams, 11u - NetworkHealth::kMaxSenders);
    // The senders past the limit are not told apart, so together they add just one to the count.
    EXPECT_EQ(first.senderCount(), NetworkHealth::kMaxSenders + 1);
}

// Writes a small wiring file and loads it back, so the tests judge port lengths by what the
// monitor's own loader makes of it, not by a hand-built mapper.
class HealthWithWiring : public ::testing::Test {
protected:
    void SetUp() override {
        testing::WiringSpec spec;
        spec.controllers.resize(2);
        // Controller 1: 100 RGB lights on port 1 (300 bytes); controller 2: 50 on port 1 (150 bytes).
        spec.controllers[0].ports.push_back({});
        spec.controllers[0].ports[0].lights = testing::RowOfLights(100, 0, 0, spec.width);
        spec.controllers[1].ports.push_back({});
        spec.controllers[1].ports[0].lights = testing::RowOfLights(50, 0, 10, spec.width);
        testing::WriteWiringFile(dir_.File("two.lpx"), spec);
        wiring_ = LoadMonitorWiring(dir_.File("two.lpx").string());
        // A fatal failure in SetUp keeps the test body from running, so the tests may use the
        // mapper without checking it.
        ASSERT_NE(wiring_.mapper, nullptr) << wiring_.error;
        // Controllers count from 1 here and ports from 0: 100 lights of three bytes give 300.
        ASSERT_EQ(wiring_.mapper->ExpectedLength(1, 0), 300u);
    }
    testing::TempDir dir_;
    MonitorWiring wiring_;
};

// Without the wiring a port that is always short looks usual; with it, every pass is incomplete, and a
// controller of the wiring that never sends is named.
TEST_F(HealthWithWiring, PortsShorterThanTheWiringSaysAreIncompleteEveryPass) {
    NetworkHealth health;
    // Passes a plain pointer; the fixture keeps ownership and outlives the local health.
    health.SetWiring(wiring_.mapper.get());
    Script script(health);
    // 240 bytes are 80 of the 100 lights, with no gap in what arrived. Only the wiring shows that
    // the end is missing.
    for (int k = 0; k < 100; ++k)
        script.Pass(0.04 * k, {Part{1, {240}}});
    const HealthReport report = health.Report(script.At(4.0), 0);
    const ControllerHealth* one = report.Find(1);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->incomplete, 100u);
    // Controller 2 never sent anything, yet the report must have an entry for it because the
    // wiring has it.
    const ControllerHealth* two = report.Find(2);
    ASSERT_NE(two, nullptr);
    EXPECT_TRUE(two->wired);
    EXPECT_EQ(two->passes, 0u);
    EXPECT_EQ(two->missing, 100u);
    EXPECT_EQ(two->level, HealthLevel::kFault);
    // The whole list is compared, so a controller never seen gets that one line and no second one
    // about its missing passes.
    EXPECT_EQ(report.problems,
              (std::vector<std::string>{"controller 1: 100 of 100 passes incomplete",
                                        "controller 2: never seen, though the wiring file has it"}));
}

TEST_F(HealthWithWiring, PortsAsTheWiringSaysAreWhole) {
    NetworkHealth health;
    health.SetWiring(wiring_.mapper.get());
    Script script(health);
    for (int k = 0; k < 100; ++k)
        script.Pass(0.04 * k, {Part{1, {300}}, Part{2, {150}}});
    const HealthReport report = health.Report(script.At(4.0), 0);
    EXPECT_TRUE(report.problems.empty()) << report.problems.front();
}

// The report is filled by hand, so this checks the text alone. The first controller has intervals
// and no silence, the second the reverse, which covers null in both places.
TEST(HealthJson, HasTheDocumentedShape) {
    HealthReport report;
    report.seconds = 12.0;
    report.passes = 250;
    ControllerHealth one;
    one.controller = 1;
    one.passes = 250;
    // Figures are written with one decimal: 24.94 becomes 24.9 and 40.12 becomes 40.1.
    one.passesPerSecond = 24.94;
    one.intervalMs = IntervalFigures{40.12, 100.3, 100.6};
    one.senders = {SenderFigures{kMain, 500, 0.1}};
    ControllerHealth four;
    four.controller = 4;
    four.passes = 1;
    four.missing = 249;
    four.senders = {SenderFigures{kMain, 2, 0.1}, SenderFigures{kSecond, 1, 5.0}};
    four.silentSince = 5.0;
    report.controllers = {one, four};
    // The second entry is there for its quotes, which must come out escaped.
    report.problems = {"controller 4: silent since 5.0 s", "a \"quoted\" word"};
    EXPECT_EQ(
        HealthJson(report),
        "{\"seconds\": 12.0, \"passes\": 250, \"kernelDrops\": 0, \"controllers\": ["
        "{\"controller\": 1, \"passes\": 250, \"incomplete\": 0, \"missing\": 0, \"passesPerSecond\": 24.9, "
        "\"intervalMs\": {\"median\": 40.1, \"p99\": 100.3, \"max\": 100.6}, \"senders\": "
        "[\"127.0.0.1:21570\"], \"silentSince\": null}, "
        "{\"controller\": 4, \"passes\": 1, \"incomplete\": 0, \"missing\": 249, \"passesPerSecond\": 0.0, "
        "\"intervalMs\": null, \"senders\": [\"127.0.0.1:21570\", \"127.0.0.2:21570\"], \"silentSince\": "
        "5.0}], \"problems\": [\"controller 4: silent since 5.0 s\", \"a \\\"quoted\\\" word\"]}");
}

TEST(HealthTable, NamesEveryControllerAndTheProblems) {
    NetworkHealth health;
    Script script(health);
    script.Stream(0.0, 100, 0.040, [](int k, std::vector<Part>& parts) {
        if (k >= 50)
            parts = Without(parts, 3);
    });
    const std::string table = HealthTable(health.Report(script.At(4.0), 0));
    EXPECT_NE(table.find("network health after 4.0 s: 100 passes, 0 datagrams dropped"), std::string::npos)
        << table;
    EXPECT_NE(table.find("problems:\n  controller 3: silent since 2.0 s\n"), std::string::npos) << table;
    EXPECT_NE(table.find("127.0.0.1:21570"), std::string::npos) << table;
    // Eight lines: the title and one more above the three controllers, then the word problems and
    // two entries, the silence and the missing passes.
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 1 + 1 + 3 + 1 + 2) << table;
}

struct HistogramCase {
    const char* name;
    std::vector<std::uint64_t> values;
    double q;
    std::uint64_t expected;
};

class HistogramCases : public ::testing::TestWithParam<HistogramCase> {};

TEST_P(HistogramCases, QuantileWithinItsBin) {
    IntervalHistogram h;
    for (std::uint64_t v : GetParam().values)
        h.Add(v);
    // The allowance is one bin's relative width plus 1: about 1254 either way for 40100, and 1 for
    // the empty histogram's 0.
    const double expected = static_cast<double>(GetParam().expected);
    EXPECT_NEAR(static_cast<double>(h.Quantile(GetParam().q)), expected, expected / 32.0 + 1.0);
}

// Quantiles go by rank. The median of five is the third in order, 40100, which the outlier of
// 1000000 does not move. The 99th percentile of four values is the fourth, 700000.
INSTANTIATE_TEST_SUITE_P(
    Histogram, HistogramCases,
    ::testing::Values(HistogramCase{"SmallValuesExact", {3, 5, 7}, 0.5, 5},
                      HistogramCase{"OneValueIsEveryQuantile", {40000}, 0.99, 40000},
                      HistogramCase{"MedianOfMany", {40000, 40100, 39900, 41000, 1000000}, 0.5, 40100},
                      HistogramCase{
                          "P99IsTheLargestOfFewerThanAHundred", {40000, 40000, 40000, 700000}, 0.99, 700000},
                      HistogramCase{"HoursLong", {5'000'000'000ull}, 0.5, 5'000'000'000ull},
                      HistogramCase{"EmptyIsZero", {}, 0.5, 0}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(IntervalHistogram, EveryValueLiesInItsBin) {
    // Tries every value below 1000, where bins are narrowest, and every 97th after that to keep
    // the loop short.
    for (std::uint64_t v = 0; v < 200000; v += (v < 1000 ? 1 : 97)) {
        const std::size_t bin = IntervalHistogram::Bin(v);
        ASSERT_LE(IntervalHistogram::BinLow(bin), v);
        ASSERT_GT(IntervalHistogram::BinLow(bin) + IntervalHistogram::BinWidth(bin), v);
        // A bin may be at most 1/32 of the value wide: 1250 for 40000. Below 64 that leaves a
        // width of 1, so small values are kept exactly.
        ASSERT_LE(IntervalHistogram::BinWidth(bin) * 32, std::max<std::uint64_t>(v, 32));
    }
    // The largest 64-bit value must land in the last bin, so no input can index past the table.
    EXPECT_EQ(IntervalHistogram::Bin(~std::uint64_t{0}), IntervalHistogram::kBins - 1);
}

} // namespace
} // namespace lumagrid::monitor

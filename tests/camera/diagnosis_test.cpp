// The diagnosis per port, fed with observations directly: one named case per kind of finding.
#include "camera/diagnosis.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace lumagrid::camera {
namespace {

// Controller 1 with ports 1 (10 lights), 2 (10 lights) and 4 (6 lights, socket 3 empty); controller 2
// with port 1 (10 lights). Port 2 of controller 1 is wired GRB in the file.
CheckLights MakePlan() {
    // The ports begin at lights 0, 10, 20 and 26 of the plan, 36 lights in all.
    CheckLights plan;
    auto addPort = [&](std::int32_t controller, std::int32_t portIndex, std::int32_t physical,
                       std::int32_t count, std::array<char, 3> order) {
        // plan.lights.size() is read before the port's own lights are added, so it is the index of
        // its first light. Adding the lights first would point every port past its run.
        plan.ports.push_back(PlanPort{controller, portIndex, physical, count, plan.lights.size(), order});
        for (std::int32_t n = 1; n <= count; ++n) {
            plan.lights.push_back(PlanLight{controller, portIndex, physical, n, n, physical});
        }
    };
    addPort(0, 0, 0, 10, {'R', 'G', 'B'});
    addPort(0, 1, 1, 10, {'G', 'R', 'B'});
    // The third port in use sits on the fourth socket: portIndex is 2 but physical is 3, and the
    // reports call it port 4. This gap catches code that mixes up the two numbers.
    addPort(0, 2, 3, 6, {'R', 'G', 'B'});
    addPort(1, 0, 0, 10, {'R', 'G', 'B'});
    return plan;
}

// What physical light `number` of port `port` (plan order) shows: a light index, or nullopt for dark.
using AsBuilt = std::function<std::optional<std::size_t>(const PlanPort& port, std::int32_t number)>;

// Turns a wiring into the observations a check would have made of it. Only the port at faultyPort
// goes through asBuilt, colours and outside; every other light shows itself in its right colours.
Observations Observe(const CheckLights& plan, std::size_t faultyPort, const AsBuilt& asBuilt,
                     std::array<char, 3> colours = {'R', 'G', 'B'}, std::vector<std::int32_t> outside = {}) {
    Observations out(plan.lights.size());
    for (std::size_t p = 0; p < plan.ports.size(); ++p) {
        const PlanPort& port = plan.ports[p];
        for (std::int32_t n = 1; n <= port.lightCount; ++n) {
            const std::size_t index = port.first + static_cast<std::size_t>(n - 1);
            Observation& o = out[index];
            const std::optional<std::size_t> shows =
                p == faultyPort ? asBuilt(port, n) : std::optional<std::size_t>(index);
            // Tested first, so a light outside the picture stays unknown whatever asBuilt says
            // about it.
            if (p == faultyPort && std::find(outside.begin(), outside.end(), n) != outside.end()) {
                o.seen = Seen::Outside;
            } else if (!shows) {
                o.seen = Seen::Dark;
            } else {
                // For example, light 4 of the first port has index 3. If it shows light 5, index
                // 4, it becomes Other with shows = 4; if it shows itself, it is Right and shows
                // stays kNoLight.
                o.seen = *shows == index ? Seen::Right : Seen::Other;
                o.shows = *shows == index ? kNoLight : static_cast<std::int64_t>(*shows);
                o.colours = p == faultyPort ? colours : std::array<char, 3>{'R', 'G', 'B'};
            }
        }
    }
    return out;
}

// The planned wiring, and the building block of the faulty ones. A number outside the run gives
// dark instead of a neighbouring port's light: with a shift of one, light 10 of 10 asks for 11 and
// stays dark.
std::optional<std::size_t> Own(const PlanPort& port, std::int32_t number) {
    if (number < 1 || number > port.lightCount)
        return std::nullopt;
    return port.first + static_cast<std::size_t>(number - 1);
}

// The last two fields have defaults, so a case that is only about wiring can leave them out.
struct Case {
    const char* name;
    std::size_t port; // the faulty port, plan order
    AsBuilt asBuilt;
    std::string findingsJson; // the port's findings as the JSON writes them
    std::array<char, 3> colours = {'R', 'G', 'B'};
    std::vector<std::int32_t> outside = {};
};

std::string FindingsOf(const CheckReport& report, std::size_t port) {
    // The port's findings array, cut out of the whole JSON so that the test reads the real writer.
    CheckReport one;
    // With a single port in the report, the first match of each search below belongs to the port
    // that was asked for.
    one.ports = {report.ports[port]};
    const std::string json = ReportJson(one);
    // 12 is the length of the searched text, quotes, colon and blank included, so the cut starts
    // at the opening bracket.
    const auto begin = json.find("\"findings\": ") + 12;
    const auto end = json.find(", \"notSeen\"");
    return json.substr(begin, end - begin);
}

TEST(Diagnosis, EachKindOfFaultGetsItsOneFinding) {
    const CheckLights plan = MakePlan();
    // Dark lights that follow from a fault get no finding of their own: a shift by 1 leaves light
    // 10 dark, and a swap with the six-light port leaves 7 to 10 dark. An offset is the number
    // shown minus the light's own. For colour order, `colours` tells what red, green and blue
    // appeared as, and the file's order is translated letter by letter: GRB with {B, G, R} turns G
    // into G, R into B and B into R, giving GBR.
    const std::vector<Case> cases = {
        {"all right", 0, Own, "[]"},
        {"missing lights", 0,
         [](const PlanPort& p, std::int32_t n) { return n == 3 || n == 7 ? std::nullopt : Own(p, n); },
         R"([{"kind": "missing", "lights": [3, 7]}])"},
        {"dark last light is missing, not a dead line", 0,
         [](const PlanPort& p, std::int32_t n) { return n == 10 ? std::nullopt : Own(p, n); },
         R"([{"kind": "missing", "lights": [10]}])"},
        {"broken data line", 0,
         [](const PlanPort& p, std::int32_t n) { return n >= 6 ? std::nullopt : Own(p, n); },
         R"([{"kind": "dead-from", "light": 6}])"},
        {"port dead from its first light", 2, [](const PlanPort&, std::int32_t) { return std::nullopt; },
         R"([{"kind": "dead-from", "light": 1}])"},
        {"cables of ports 1 and 2 swapped", 0,
         [&](const PlanPort&, std::int32_t n) { return Own(plan.ports[1], n); },
         R"([{"kind": "swapped", "with": {"controller": 1, "port": 2}}])"},
        {"swapped with a shorter port, the rest dark", 1,
         [&](const PlanPort&, std::int32_t n) { return Own(plan.ports[2], n); },
         R"([{"kind": "swapped", "with": {"controller": 1, "port": 4}}])"},
        {"swapped across controllers", 3,
         [&](const PlanPort&, std::int32_t n) { return Own(plan.ports[0], n); },
         R"([{"kind": "swapped", "with": {"controller": 1, "port": 1}}])"},
        {"fed from the far end", 0,
         [](const PlanPort& p, std::int32_t n) { return Own(p, p.lightCount + 1 - n); },
         R"([{"kind": "reversed"}])"},
        {"odd port fed from the far end", 2,
         [](const PlanPort& p, std::int32_t n) { return Own(p, p.lightCount + 1 - n); },
         R"([{"kind": "reversed"}])"},
        {"run starts one light late", 0, [](const PlanPort& p, std::int32_t n) { return Own(p, n + 1); },
         R"([{"kind": "offset", "by": 1}])"},
        {"run starts two lights early", 0, [](const PlanPort& p, std::int32_t n) { return Own(p, n - 2); },
         R"([{"kind": "offset", "by": -2}])"},
        {"strip is GRB where the file says RGB",
         0,
         Own,
         R"([{"kind": "colour-order", "order": "GRB"}])",
         {'G', 'R', 'B'}},
        {"strip is RGB where the file says GRB",
         1,
         Own,
         R"([{"kind": "colour-order", "order": "RGB"}])",
         {'G', 'R', 'B'}},
        {"strip is BGR where the file says GRB",
         1,
         Own,
         R"([{"kind": "colour-order", "order": "GBR"}])",
         {'B', 'G', 'R'}},
        {"one light shows another port's light", 0,
         [&](const PlanPort& p, std::int32_t n) { return n == 5 ? Own(plan.ports[1], 9) : Own(p, n); },
         R"([{"kind": "misplaced", "lights": [{"light": 5, "shows": {"controller": 1, "port": 2, "light": 9}}]}])"},
        {"two lights exchanged on one port", 0,
         [](const PlanPort& p, std::int32_t n) {
             // Lights 4 and 5 trade places and the rest show themselves, so neither a reversal nor
             // an offset fits the whole port.
             return Own(p, n == 4 ? 5 : n == 5 ? 4 : n);
         },
         R"([{"kind": "misplaced", "lights": [{"light": 4, "shows": {"controller": 1, "port": 1, "light": 5}}, )"
         R"({"light": 5, "shows": {"controller": 1, "port": 1, "light": 4}}]}])"},
        {"dark and misplaced together", 0,
         [&](const PlanPort& p, std::int32_t n) {
             // Two faults that no single cause explains give two findings, the missing light
             // before the misplaced one.
             return n == 2 ? std::nullopt : n == 8 ? Own(plan.ports[3], 1) : Own(p, n);
         },
         R"([{"kind": "missing", "lights": [2]}, {"kind": "misplaced", "lights": [{"light": 8, "shows": )"
         R"({"controller": 2, "port": 1, "light": 1}}]}])"},
        {"lights out of the picture are no fault", 0, Own, "[]", {'R', 'G', 'B'}, {8, 9, 10}},
        {"dead line still found with its end out of the picture",
         0,
         [](const PlanPort& p, std::int32_t n) { return n >= 5 ? std::nullopt : Own(p, n); },
         R"([{"kind": "dead-from", "light": 5}])",
         {'R', 'G', 'B'},
         {9, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Observations seen = Observe(plan, c.port, c.asBuilt, c.colours, c.outside);
        const CheckReport report = Diagnose(plan, seen);
        // Fatal, because the lines below index report.ports by plan position.
        ASSERT_EQ(report.ports.size(), plan.ports.size());
        EXPECT_EQ(FindingsOf(report, c.port), c.findingsJson);
        EXPECT_EQ(report.ports[c.port].notSeen, c.outside);
        // Only lights outside the picture lower the count; dark ones do not. With 8, 9 and 10
        // outside, 10 - 3 = 7 are seen.
        EXPECT_EQ(report.ports[c.port].seen,
                  plan.ports[c.port].lightCount - static_cast<int>(c.outside.size()));
        // Only one end of a swap is simulated, so even the port named in the finding must come out
        // clean: a port is judged by its own lights alone.
        for (std::size_t other = 0; other < plan.ports.size(); ++other) {
            if (other != c.port) {
                EXPECT_TRUE(report.ports[other].ok()) << "port " << other << " is wired as the file says";
            }
        }
        // Lights outside the picture do not spoil the overall verdict, since they lead to no
        // finding.
        EXPECT_EQ(report.ok(), c.findingsJson == "[]");
    }
}

TEST(Diagnosis, AnUnreadableLitLightIsMisplacedShowingNothing) {
    const CheckLights plan = MakePlan();
    Observations seen = Observe(plan, 0, Own);
    // Set by hand because Observe cannot produce this state: there, a light marked Other always
    // has a light that it shows. Index 2 is light 3 of the first port, and kNoLight becomes null
    // in the JSON.
    seen[2].seen = Seen::Other;
    seen[2].shows = kNoLight;
    const CheckReport report = Diagnose(plan, seen);
    EXPECT_EQ(FindingsOf(report, 0), R"([{"kind": "misplaced", "lights": [{"light": 3, "shows": null}]}])");
}

TEST(Diagnosis, JsonAndTableOfAWholeCheck) {
    const CheckLights plan = MakePlan();
    // Light 3 is dark and lights 9 and 10 are outside the picture, so one port has both a finding
    // and unseen lights.
    const CheckReport report = Diagnose(
        plan,
        Observe(plan, 0, [](const PlanPort& p, std::int32_t n) { return n == 3 ? std::nullopt : Own(p, n); },
                {'R', 'G', 'B'}, {9, 10}));
    EXPECT_EQ(report.lights, 36);
    // 36 lights less the two outside the picture; the dark light 3 still counts as seen.
    EXPECT_EQ(report.seen, 34);
    const std::string json = ReportJson(report);
    // Compared from the first character, which fixes the order of the keys and the totals ahead of
    // the ports.
    EXPECT_TRUE(json.starts_with(
        R"({"lights": 36, "seen": 34, "ports": [{"controller": 1, "port": 1, "lights": 10, "seen": 8, )"
        R"("verdict": "fault", "findings": [{"kind": "missing", "lights": [3]}], "notSeen": [9, 10]}, )"))
        << json;
    // Port 4 is the socket number. A report written from portIndex would say 3 here.
    EXPECT_NE(
        json.find(R"({"controller": 1, "port": 4, "lights": 6, "seen": 6, "verdict": "ok", "findings": [], )"
                  R"("notSeen": []})"),
        std::string::npos);
    const std::string table = ReportTable(report);
    // The table puts the finding and the unseen lights into one cell, parted by a semicolon.
    EXPECT_NE(table.find("fault    missing lights 3; not seen 9,10"), std::string::npos) << table;
    EXPECT_NE(table.find("34 of 36 lights seen; faults found"), std::string::npos) << table;
}

TEST(Diagnosis, ObservationsOfAnotherPlanGiveNoPorts) {
    const CheckLights plan = MakePlan();
    // Three observations cannot belong to 36 lights. The mismatch has to give an empty report
    // instead of reading past the end of the observations.
    EXPECT_TRUE(Diagnose(plan, Observations(3)).ports.empty());
}

} // namespace
} // namespace lumagrid::camera

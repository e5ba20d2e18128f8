// Locating and deciding on rendered pictures: the whole check from pictures to findings, for every kind
// of fault, lights out of the picture, reflections, and pictures that cannot be used.
#include "camera/diagnosis.h"
#include "camera/locate.h"
#include "synthetic_scene.h"

#include <gtest/gtest.h>

#include <functional>

namespace lumagrid::camera {
namespace {

using testing::AsBuilt;
using testing::View;

// Plan order of the facade's ports: controller 1 ports 1-4, then controller 2 ports 1-4.
constexpr std::size_t kC1P1 = 0, kC1P2 = 1, kC1P3 = 2, kC1P4 = 3, kC2P1 = 4, kC2P2 = 5, kC2P3 = 6, kC2P4 = 7;

// Fixture that runs a check end to end without a camera. A test puts faults into an AsBuilt copy
// while plan_ stays as drawn; Check renders the pictures such a facade would give, locates the
// lights in them and diagnoses the ports; Findings turns the report into one string per port,
// which the tests compare with AllOk edited at the faulty ports. The base is spelled ::testing
// because plain testing here finds the project's own namespace.
class Locate : public ::testing::Test {
protected:
    // The same frames list goes to the renderer and to the locator, so picture and planned frame
    // agree by position. A failed location is recorded by the EXPECT and gives an empty report, so
    // the caller's comparison of findings runs on and fails too.
    CheckReport Check(const AsBuilt& built, const View& view, LocateResult* located = nullptr) {
        const auto frames = PlanFrames(plan_.lights.size());
        LocateResult result = LocateAndDecide(plan_, frames, testing::RenderPlan(plan_, built, view, frames));
        EXPECT_TRUE(result.ok) << result.error;
        CheckReport report = result.ok ? Diagnose(plan_, result.observations) : CheckReport{};
        // Moved out only after Diagnose has read the observations; moving first would leave it
        // nothing to diagnose.
        if (located) {
            *located = std::move(result);
        }
        return report;
    }

    // Every port's findings as the JSON writes them, "ok" for a port without any.
    static std::vector<std::string> Findings(const CheckReport& report) {
        std::vector<std::string> out;
        for (const PortReport& port : report.ports) {
            // ReportJson writes whole reports, so each port is wrapped in a report of its own; the
            // text cut out below then belongs to that port alone.
            CheckReport one;
            one.ports = {port};
            const std::string json = ReportJson(one);
            // 12 is the length of the key with its quotes, colon and space, so the cut starts at
            // the list's opening bracket. It ends where the "notSeen" key begins, which ties this
            // helper to the order and spacing of the JSON.
            const auto begin = json.find("\"findings\": ") + 12;
            const std::string findings = json.substr(begin, json.find(", \"notSeen\"") - begin);
            out.push_back(findings == "[]" ? "ok" : findings);
        }
        return out;
    }

    std::vector<std::string> AllOk() const { return std::vector<std::string>(plan_.ports.size(), "ok"); }

    // Default member initialisers run anew for each test, as gtest builds a fresh fixture every
    // time.
    CheckLights plan_ = testing::PlanOf(testing::FacadeSpec());
    // 32 by 8 cells match the facade's 256 lights, the count the tests expect as seen when the
    // whole facade is in the picture.
    View view_ = testing::FacadeView(32, 8);
};

TEST_F(Locate, EachFaultFoundOnRenderedPictures) {
    struct Case {
        const char* name;
        std::function<void(AsBuilt&, const CheckLights&)> fault;
        std::vector<std::pair<std::size_t, std::string>> findings; // the ports with findings
    };
    // Light numbers count from 1 in the faults and in the findings, but Misplace takes its target
    // as an index into plan.lights, which counts from 0: first + 2 of controller 2's port 2 comes
    // back as light 3.
    const std::vector<Case> cases = {
        {"as planned", [](AsBuilt&, const CheckLights&) {}, {}},
        {"missing lights",
         [](AsBuilt& b, const CheckLights& p) {
             b.Missing(p, kC1P3, {5, 17});
         },
         {{kC1P3, R"([{"kind": "missing", "lights": [5, 17]}])"}}},
        {"broken data line",
         [](AsBuilt& b, const CheckLights& p) { b.DeadFrom(p, kC1P4, 20); },
         {{kC1P4, R"([{"kind": "dead-from", "light": 20}])"}}},
        {"cables swapped",
         [](AsBuilt& b, const CheckLights& p) { b.Swap(p, kC2P1, kC2P2); },
         {{kC2P1, R"([{"kind": "swapped", "with": {"controller": 2, "port": 2}}])"},
          {kC2P2, R"([{"kind": "swapped", "with": {"controller": 2, "port": 1}}])"}}},
        {"fed from the far end",
         [](AsBuilt& b, const CheckLights& p) { b.Reverse(p, kC2P3); },
         {{kC2P3, R"([{"kind": "reversed"}])"}}},
        {"starts one light late",
         [](AsBuilt& b, const CheckLights& p) { b.Offset(p, kC2P4, 1); },
         {{kC2P4, R"([{"kind": "offset", "by": 1}])"}}},
        {"GRB strip on an RGB port",
         [](AsBuilt& b, const CheckLights& p) { b.Order(p, kC1P1, "GRB"); },
         {{kC1P1, R"([{"kind": "colour-order", "order": "GRB"}])"}}},
        {"RGB strip on a GRB port",
         [](AsBuilt& b, const CheckLights& p) { b.Order(p, kC1P2, "RGB"); },
         {{kC1P2, R"([{"kind": "colour-order", "order": "RGB"}])"}}},
        {"one light on another port's data",
         [](AsBuilt& b, const CheckLights& p) { b.Misplace(p, kC1P3, 9, p.ports[kC2P2].first + 2); },
         {{kC1P3,
           R"([{"kind": "misplaced", "lights": [{"light": 9, "shows": {"controller": 2, "port": 2, "light": 3}}]}])"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so that faults do not pile up from one case to the next.
        AsBuilt built(plan_);
        c.fault(built, plan_);
        // All ports are compared, not just the faulty one, so a fault that also leaks a finding
        // onto a neighbour fails the case. A swap is the case that fills in two ports.
        std::vector<std::string> expected = AllOk();
        for (const auto& [port, findings] : c.findings) {
            expected[port] = findings;
        }
        const CheckReport report = Check(built, view_);
        EXPECT_EQ(Findings(report), expected);
        // Dark lights count as seen too: their place lies in the picture, and the view fitted from
        // the others tells where to look.
        EXPECT_EQ(report.seen, 256);
    }
}

TEST_F(Locate, SeveralFaultsAtOnceOnATiltedNoisyView) {
    AsBuilt built(plan_);
    // Together with the next line this leaves one clean port, controller 1's port 2. Its "ok"
    // shows that the faults around it do not spill over.
    built.Swap(plan_, kC1P1, kC1P3).Reverse(plan_, kC2P1).Offset(plan_, kC2P3, -1).DeadFrom(plan_, kC2P4, 25);
    built.Missing(plan_, kC1P4, {3}).Order(plan_, kC2P2, "BRG");
    View view = view_;
    view.noise = 6;
    view.ambient = 70;
    view.jpegQuality = 70;
    LocateResult located;
    const CheckReport report = Check(built, view, &located);
    EXPECT_EQ(Findings(report), (std::vector<std::string>{
                                    R"([{"kind": "swapped", "with": {"controller": 1, "port": 3}}])",
                                    "ok",
                                    R"([{"kind": "swapped", "with": {"controller": 1, "port": 1}}])",
                                    R"([{"kind": "missing", "lights": [3]}])",
                                    R"([{"kind": "reversed"}])",
                                    R"([{"kind": "colour-order", "order": "BRG"}])",
                                    R"([{"kind": "offset", "by": -1}])",
                                    R"([{"kind": "dead-from", "light": 25}])",
                                }));
    // A swapped or reversed light decodes well, but its code stands at a place the plan gives to
    // another light. Such lights must count as decoded without pulling the fit towards them.
    EXPECT_LT(located.inliers, located.decoded) << "the faulty lights are outliers of the fitted view";
}

TEST_F(Locate, LightsOutsideThePictureAreNotSeenAndNoFault) {
    View view = testing::FacadeView(32, 8, {640, 360}, 1.4); // the facade is wider than the picture
    AsBuilt built(plan_);
    // A dead light inside the picture must still be reported while the lights beyond its edge are
    // not; both are dark to the camera.
    built.Missing(plan_, kC1P3, {16});
    LocateResult located;
    const CheckReport report = Check(built, view, &located);
    std::vector<std::string> expected = AllOk();
    expected[kC1P3] = R"([{"kind": "missing", "lights": [16]}])";
    EXPECT_EQ(Findings(report), expected);
    EXPECT_LT(report.seen, 256);
    // More than half of the 256 lights must stay in view, so the test cannot pass on a view that
    // lost nearly everything.
    EXPECT_GT(report.seen, 128);
    int notSeen = 0;
    for (const PortReport& port : report.ports) {
        notSeen += static_cast<int>(port.notSeen.size());
    }
    // Every light is either seen or listed under its port: with 200 seen, the lists would have to
    // hold 56.
    EXPECT_EQ(notSeen, 256 - report.seen);
    for (const Observation& o : located.observations) {
        // The picture is 640 by 360, so its last pixels are at 639 and 359. The check runs both
        // ways: no light inside may be called Outside, and no light beyond the edge may be called
        // anything else.
        const bool inside = o.x >= 0 && o.y >= 0 && o.x <= 639 && o.y <= 359;
        EXPECT_EQ(o.seen != Seen::Outside, inside);
    }
}

TEST_F(Locate, BrightReflectionsBesideLightsAreNotTakenForLights) {
    View view = view_;
    // Glass beside the facade mirrors every eighth light half a light away (its spot merges with the
    // light's and pulls it aside), and every eighth other light half a row away, nearly as bright (a spot
    // of its own that shows the light's code at the wrong place).
    for (std::size_t i = 0; i < plan_.lights.size(); i += 8) {
        view.reflections.push_back({i, cv::Point2f(7.0f, 6.0f), 0.9f});
        view.reflections.push_back({i + 4, cv::Point2f(0.0f, 20.0f), 0.9f});
    }
    AsBuilt built(plan_);
    built.Missing(plan_, kC1P3, {9}); // a dead light among them: dark, and so is its reflection
    LocateResult located;
    const CheckReport report = Check(built, view, &located);
    std::vector<std::string> expected = AllOk();
    expected[kC1P3] = R"([{"kind": "missing", "lights": [9]}])";
    EXPECT_EQ(Findings(report), expected);
    // 32 reflections stand half a row away; asking for 25 outliers leaves room for a few that do
    // not decode.
    EXPECT_GE(located.decoded, located.inliers + 25) << "the reflections half a row away decode, as outliers";
}

TEST_F(Locate, PicturesThatCannotBeUsedSayWhy) {
    const auto frames = PlanFrames(plan_.lights.size());
    struct Case {
        const char* name;
        std::function<void(AsBuilt&)> built;
        std::string error;
    };
    const std::vector<Case> cases = {
        {"nothing lit",
         [&](AsBuilt& b) {
             // Lights count from 1, so a line dead from light 1 leaves the whole port dark.
             for (std::size_t p = 0; p < plan_.ports.size(); ++p)
                 b.DeadFrom(plan_, p, 1);
         },
         "nothing lit up"},
        {"too few lights decode",
         [&](AsBuilt& b) {
             // The first port, dead from light 7, keeps lights 1 to 6 and the others keep none,
             // which gives the 6 in the expected message.
             for (std::size_t p = 0; p < plan_.ports.size(); ++p)
                 b.DeadFrom(plan_, p, p == 0 ? 7 : 1);
         },
         "only 6 lights showed a readable code"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AsBuilt built(plan_);
        c.built(built);
        const LocateResult result =
            LocateAndDecide(plan_, frames, testing::RenderPlan(plan_, built, view_, frames));
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find(c.error), std::string::npos) << result.error;
    }
    // Codes for 256 lights need 9 bits, each shown in two pictures, so three pictures can never
    // match the plan. The three Mats share one black buffer, since copying a cv::Mat copies only
    // its header.
    std::vector<cv::Mat> wrongCount(3, cv::Mat(360, 640, CV_8UC3, cv::Scalar::all(0)));
    EXPECT_FALSE(LocateAndDecide(plan_, frames, wrongCount).ok);
}

TEST(LocateOneLine, LightsAllInOneRowOfTheGridAreRefusedWithTheReason) {
    // Written in full because plain testing finds lumagrid::camera::testing here, while the wiring
    // builder lives in lumagrid::testing.
    lumagrid::testing::WiringSpec spec;
    spec.width = 40;
    spec.height = 4;
    spec.controllers.resize(1);
    spec.controllers[0].ports.resize(1);
    // 40 lights from x 0, all at y 2. Points on one line say nothing about the direction across
    // it, so no view of the grid can be fitted to them.
    spec.controllers[0].ports[0].lights = lumagrid::testing::RowOfLights(40, 0, 2, 40);
    const CheckLights plan = testing::PlanOf(spec);
    const auto frames = PlanFrames(plan.lights.size());
    const LocateResult result = LocateAndDecide(
        plan, frames, testing::RenderPlan(plan, AsBuilt(plan), testing::FacadeView(40, 4), frames));
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("lie on one line"), std::string::npos) << result.error;
    // All 40 codes were read, so the refusal comes from where the lights lie and not from
    // unreadable pictures.
    EXPECT_EQ(result.decoded, 40u) << result.blobs << " spots, spacing " << result.spacing;
}

} // namespace
} // namespace lumagrid::camera

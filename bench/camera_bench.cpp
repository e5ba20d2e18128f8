// The camera check on the largest single view we plan for: 4,096 lights (16 ports x 256 on a 64 x 64
// grid) in a 1280 x 720 picture. Locating and deciding every light reads the pictures of all 31 planned
// frames (dark, all on, 13 bits and their inverses, red, green, blue), but only all-on minus all-dark
// whole; the rest only at the lights' places (twice: at the spots found, then at the predicted places).
// Its floor is one pass over the pixels of one picture: the least any look at the lights costs.
//
// The whole check (measuring the camera, then showing and taking every pattern) against the simulated
// camera at 30 pictures a second: its bound is patterns x (latency + 3 picture periods), the hold of
// each pattern (latency and one period) and the two pictures averaged. Real multicast on loopback:
// inside tools/netns-run only (bench/run runs it there).
#include "camera/capture.h"
#include "camera/diagnosis.h"
#include "camera/document_patterns.h"
#include "camera/locate.h"
#include "netns_guard.h"
#include "simulated_camera.h"
#include "synthetic_scene.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

using namespace lumagrid;
using namespace lumagrid::camera;

struct Scene {
    CheckLights plan;
    std::vector<PlannedFrame> frames;
    std::vector<cv::Mat> pictures; // 8-bit BGR, as the capture gives them
};

const Scene& BigScene() {
    static const Scene scene = [] {
        lumagrid::testing::WiringSpec spec;
        spec.width = 64;
        spec.height = 64;
        spec.controllers.resize(1);
        for (int p = 0; p < 16; ++p) {
            lumagrid::testing::PortSpec port;
            port.lights = lumagrid::testing::RowOfLights(256, 0, p * 4, 64);
            spec.controllers[0].ports.push_back(port);
        }
        Scene s;
        s.plan = camera::testing::PlanOf(spec);
        s.frames = PlanFrames(s.plan.lights.size());
        camera::testing::View view = camera::testing::FacadeView(64, 64, {1280, 720}, 0.9);
        view.spotSigma = 1.5f;
        const camera::testing::AsBuilt built(s.plan);
        s.pictures = camera::testing::RenderPlan(s.plan, built, view, s.frames);
        return s;
    }();
    return scene;
}

void BM_LocateAndDecide(benchmark::State& state) {
    const Scene& scene = BigScene();
    std::size_t right = 0;
    for (auto _ : state) {
        const LocateResult result = LocateAndDecide(scene.plan, scene.frames, scene.pictures);
        right = static_cast<std::size_t>(
            std::count_if(result.observations.begin(), result.observations.end(),
                          [](const Observation& o) { return o.seen == Seen::Right; }));
        benchmark::DoNotOptimize(result.observations.data());
    }
    if (right != scene.plan.lights.size()) {
        state.SkipWithError("not every light was decided right");
    }
    state.counters["lights"] = static_cast<double>(scene.plan.lights.size());
    state.counters["patterns"] = static_cast<double>(scene.frames.size());
    state.counters["patternBound"] = 2.0 * CodeBits(scene.plan.lights.size()) + 5;
}
BENCHMARK(BM_LocateAndDecide)->Unit(benchmark::kMillisecond);

void BM_LocateAndDecide_Floor(benchmark::State& state) {
    const Scene& scene = BigScene();
    const cv::Mat& picture = scene.pictures[1];
    for (auto _ : state) {
        unsigned sum = 0;
        for (int y = 0; y < picture.rows; ++y) {
            const std::uint8_t* row = picture.ptr<std::uint8_t>(y);
            for (int x = 0; x < picture.cols * 3; ++x) {
                sum += row[x];
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_LocateAndDecide_Floor)->Unit(benchmark::kMillisecond);

// Not a bound but a yardstick: each light's 3 x 3 window read once in every one of the 31 pictures, in
// picture order, at the true places. Locating and deciding reads them twice (at the spots, then at the
// predicted places) and looks at all-on minus all-dark whole.
void BM_WindowsOncePerPicture(benchmark::State& state) {
    const Scene& scene = BigScene();
    std::vector<cv::Point2f> cells, places;
    for (const PlanLight& l : scene.plan.lights) {
        cells.emplace_back(static_cast<float>(l.x), static_cast<float>(l.y));
    }
    cv::perspectiveTransform(cells, places,
                             camera::testing::FacadeView(64, 64, {1280, 720}, 0.9).gridToPicture);
    std::sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
        return cvRound(a.y) != cvRound(b.y) ? cvRound(a.y) < cvRound(b.y) : a.x < b.x;
    });
    for (auto _ : state) {
        unsigned sum = 0;
        for (const cv::Mat& picture : scene.pictures) {
            for (const cv::Point2f& p : places) {
                const int cx = cvRound(p.x);
                const int cy = cvRound(p.y);
                for (int y = cy - 1; y <= cy + 1; ++y) {
                    const std::uint8_t* row = picture.ptr<std::uint8_t>(y) + 3 * (cx - 1);
                    for (int k = 0; k < 9; ++k) {
                        sum += row[k];
                    }
                }
            }
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_WindowsOncePerPicture)->Unit(benchmark::kMillisecond);

void BM_Diagnose(benchmark::State& state) {
    const Scene& scene = BigScene();
    const LocateResult located = LocateAndDecide(scene.plan, scene.frames, scene.pictures);
    for (auto _ : state) {
        const CheckReport report = Diagnose(scene.plan, located.observations);
        benchmark::DoNotOptimize(report.ports.data());
    }
}
BENCHMARK(BM_Diagnose)->Unit(benchmark::kMicrosecond);

void BM_WholeCheck(benchmark::State& state) {
    if (!lumagrid::testing::NonLoopbackInterfaces().empty()) {
        state.SkipWithError("sends multicast: run inside tools/netns-run");
        return;
    }
    const auto spec = camera::testing::FacadeSpec(16);
    lumagrid::testing::TempDir dir;
    lumagrid::testing::WriteWiringFile(dir.File("facade.lpx"), spec);
    const CheckLights plan = camera::testing::PlanOf(spec);
    camera::testing::SimulatedCamera simulated(spec, camera::testing::AsBuilt(plan),
                                               camera::testing::FacadeView(16, 8), {});
    std::string error;
    CLumagridDoc document;
    if (!simulated.Start(error) || !document.LoadWiring(dir.File("facade.lpx").string()) ||
        document.OpenNetwork("127.0.0.1") != 0) {
        state.SkipWithError("cannot start the simulated camera or open the output");
        return;
    }
    const auto frames = PlanFrames(plan.lights.size());
    CameraTiming timing;
    double takeMs = 0;
    for (auto _ : state) {
        const auto source = OpenCamera(simulated.url(), error);
        DocumentPatterns patterns(document, plan);
        const ShowFrame show = [&](const PlannedFrame& f) { patterns.Show(f); };
        const CaptureOptions options;
        std::vector<cv::Mat> pictures;
        if (!source || !MeasureTiming(*source, show, options, timing, error)) {
            state.SkipWithError("no timing");
            return;
        }
        const auto start = std::chrono::steady_clock::now();
        if (!TakePictures(*source, show, frames, timing, options, pictures, error)) {
            state.SkipWithError("no pictures");
            return;
        }
        takeMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    }
    const double bound = static_cast<double>(frames.size()) *
                         static_cast<double>((timing.latency + 3 * timing.period).count());
    state.counters["patterns"] = static_cast<double>(frames.size());
    state.counters["latencyMs"] = static_cast<double>(timing.latency.count());
    state.counters["periodMs"] = static_cast<double>(timing.period.count());
    state.counters["takeMs"] = takeMs;
    state.counters["boundMs"] = bound;
    state.counters["takeOverBound"] = takeMs / bound;
}
BENCHMARK(BM_WholeCheck)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();

// The camera check on the largest single view we plan for: 4,096 lights (16 ports x 256 on a 64 x 64
// grid) in a 1280 x 720 picture. Locating and deciding every light reads the pictures of all 31 planned
// frames (dark, all on, 13 bits and their inverses, red, green, blue), but only all-on minus all-dark
// whole; the rest only at the lights' places (twice: at the spots found, then at the predicted places).
// Its floor is one pass over the pixels of one picture: the least any look at the lights costs.
#include "camera/diagnosis.h"
#include "camera/locate.h"
#include "synthetic_scene.h"

#include <benchmark/benchmark.h>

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

void BM_Diagnose(benchmark::State& state) {
    const Scene& scene = BigScene();
    const LocateResult located = LocateAndDecide(scene.plan, scene.frames, scene.pictures);
    for (auto _ : state) {
        const CheckReport report = Diagnose(scene.plan, located.observations);
        benchmark::DoNotOptimize(report.ports.data());
    }
}
BENCHMARK(BM_Diagnose)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();

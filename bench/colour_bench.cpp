// The colour path of the light list pane on the 1M-light installation: one colour applied by the colour
// worker (rows, light list, PaintAll with its submit) against the floor of PaintAll alone, measured in the
// same run. A slider drag produces a colour every few milliseconds; applying one must stay well below that
// (aim: under 10 ms) so that the queue never grows and every colour reaches the wire within one period.
//
// Layouts (both 1,048,576 lights on a 1024 x 1024 grid, every light on its own cell, controller 0 current
// with every light of its 16 ports in their light lists, so PaintAll writes every cell):
// - Port4096: 16 controllers x 16 ports x 4096 lights; the current port (4096 lights) is the list's rows.
// - Port1024: the engine benchmark's 64 controllers x 16 ports x 1024 lights.
#include "document/lumagrid_doc.h"
#include "panes/colour_worker.h"
#include "wiring_builder.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <mutex>
#include <numeric>
#include <thread>

namespace {

using namespace lumagrid;

constexpr int kGridSide = 1024;

struct Installation {
    lumagrid::testing::TempDir dir;
    CLumagridDoc doc{[](const std::string&, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        error = "the benchmark sends nothing";
        return nullptr;
    }};
    LightRowTable table;
    ColourWorkerThread worker{doc, table, nullptr};

    Installation(int controllers, int lightsPerPort) {
        const auto path = dir.File("large.lpx");
        lumagrid::testing::WriteWiringFile(
            path, lumagrid::testing::LargeLayout(controllers, lightsPerPort, kGridSide));
        if (!doc.LoadWiring(path.string())) {
            std::abort();
        }
        std::vector<std::int32_t> numbers(static_cast<std::size_t>(lightsPerPort));
        std::iota(numbers.begin(), numbers.end(), 1);
        for (int port = kPortsPerController - 1; port >= 0; --port) {
            doc.SelectPort(*doc.nodes().at(0)->children.at(static_cast<std::size_t>(port)));
            doc.SelectLights(numbers, false, false);
        }
        // The rows of port 1, every one selected, as the list pane keeps them.
        const LightList& lights = *doc.GetCurrentLights();
        for (std::size_t i = 0; i < lights.size(); ++i) {
            table.rows.push_back({static_cast<std::int32_t>(i) + 1, 1, 1, lights[i].lightNumber, 0});
            table.selectedRows.push_back(static_cast<int>(i));
        }
    }
};

Installation& Port4096() {
    static Installation installation(16, 4096);
    return installation;
}
Installation& Port1024() {
    static Installation installation(64, 1024);
    return installation;
}

std::int32_t NextColour(std::int32_t i) {
    return ToField(static_cast<LightColor>(i) * 0x01030507u);
}

void Apply(benchmark::State& state, Installation& at, std::int32_t selectedOnly) {
    std::int32_t i = 0;
    for (auto _ : state) {
        at.worker.ApplyQueuedColor({NextColour(++i), 0, selectedOnly});
    }
    // The last colour is on the frame: light 1 of port 1 of controller 0 sits at cell (0, 0).
    const std::lock_guard guard(at.doc.stateLock);
    if (at.doc.frameImage().Pixel(0, 0) != ToLightColor(NextColour(i))) {
        state.SkipWithError("the colour did not reach the frame image");
    }
    state.counters["rows"] = static_cast<double>(at.table.rows.size());
}

// The floor: PaintAll alone, under the same lock.
void PaintAllFloor(benchmark::State& state, Installation& at) {
    for (auto _ : state) {
        const std::lock_guard guard(at.doc.stateLock);
        at.doc.PaintAll();
    }
}

// A colour queued to the running worker thread, until the worker has applied it: the hand-over included.
void QueueToApplied(benchmark::State& state, Installation& at) {
    at.worker.Start();
    std::int32_t i = 0;
    for (auto _ : state) {
        const std::uint64_t target = at.worker.TakenCount() + 1;
        at.worker.QueueColor({NextColour(++i), 0, 0});
        while (at.worker.TakenCount() < target) {
            std::this_thread::yield();
        }
    }
    at.worker.Stop();
}

void BM_Port4096AllRows(benchmark::State& state) {
    Apply(state, Port4096(), 0);
}
void BM_Port4096AllRows_Floor(benchmark::State& state) {
    PaintAllFloor(state, Port4096());
}
void BM_Port4096SelectedRows(benchmark::State& state) {
    Apply(state, Port4096(), 1);
}
void BM_Port4096SelectedRows_Floor(benchmark::State& state) {
    PaintAllFloor(state, Port4096());
}
void BM_Port4096ThroughWorker(benchmark::State& state) {
    QueueToApplied(state, Port4096());
}
void BM_Port4096ThroughWorker_Floor(benchmark::State& state) {
    PaintAllFloor(state, Port4096());
}
void BM_Port1024AllRows(benchmark::State& state) {
    Apply(state, Port1024(), 0);
}
void BM_Port1024AllRows_Floor(benchmark::State& state) {
    PaintAllFloor(state, Port1024());
}

BENCHMARK(BM_Port4096AllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Port4096AllRows_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Port4096SelectedRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Port4096SelectedRows_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Port4096ThroughWorker)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Port4096ThroughWorker_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Port1024AllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Port1024AllRows_Floor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

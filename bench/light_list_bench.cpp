// The light list's operations on many rows at once, on a port of 4096 lights with every row selected:
// each of them holds the document's stateLock for its whole run, so the colour worker (and with it a
// slider drag) waits for it.
//
//   LightList/ChooseRows      a click in the list: the selected rows' lights become the port's selection
//   LightList/DeleteSelected  "删除选中": the selected rows and their lights go
//   LightList/RemoveLights    the document removes 4096 named lights from the port ("删除所有", the canvas)
//   LightList/SelectLights    the document toggles 4096 named lights (a band drawn over the whole port)
//
// Beside each, a floor measured in the same run: the same 4096 light numbers sorted plainly and each of
// them looked up once in the sorted list, which is the least any of these operations must do.
#include "document/lumagrid_doc.h"
#include "panes/dot_ctrl_view.h"
#include "panes/light_list_model.h"
#include "qt_bench_main.h"
#include "wiring_builder.h"

#include <QApplication>
#include <QItemSelectionModel>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>

namespace {

using namespace lumagrid;

constexpr int kLights = 4096;

std::vector<std::int32_t> AllNumbers() {
    std::vector<std::int32_t> numbers(kLights);
    std::iota(numbers.begin(), numbers.end(), 1);
    return numbers;
}

// The numbers in an order of their own, as rows chosen in the list or lights named by the canvas come.
std::vector<std::int32_t> ShuffledNumbers() {
    std::vector<std::int32_t> numbers = AllNumbers();
    std::shuffle(numbers.begin(), numbers.end(), std::mt19937(4096));
    return numbers;
}

struct Port {
    lumagrid::testing::TempDir dir;
    CLumagridDoc doc{[](const std::string&, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        error = "the benchmark sends nothing";
        return nullptr;
    }};
    CDotCtrlView pane{doc};

    Port() {
        const auto path = dir.File("port.lpx");
        lumagrid::testing::WriteWiringFile(path, lumagrid::testing::LargeLayout(1, kLights, 256));
        if (!doc.LoadWiring(path.string())) {
            std::abort();
        }
        doc.SelectPort(*doc.nodes().at(0)->children.at(0));
        pane.OnInitialUpdate();
        Refill();
    }

    // Every light of the port in the document's list, in an order of its own, and every row selected.
    void Refill() {
        {
            const std::lock_guard guard(doc.stateLock);
            doc.GetCurrentLights()->clear();
            doc.SelectLights(ShuffledNumbers(), true, false);
        }
        pane.RebuildRows();
        pane.list()->selectAll();
    }
};

// Made on first use and dropped before the application object goes (the pane is a widget).
std::unique_ptr<Port>& PortHolder() {
    static std::unique_ptr<Port> port;
    return port;
}

Port& ThePort() {
    if (PortHolder() == nullptr) {
        PortHolder() = std::make_unique<Port>();
    }
    return *PortHolder();
}

void ChooseRows(benchmark::State& state) {
    Port& port = ThePort();
    port.Refill();
    for (auto _ : state) {
        emit port.pane.list()->leftClicked();
    }
    const std::lock_guard guard(port.doc.stateLock);
    const LightList& lights = *port.doc.GetCurrentLights();
    if (std::any_of(lights.begin(), lights.end(),
                    [](const LightInfo& light) { return light.selected == 0; })) {
        state.SkipWithError("a selected row's light was not chosen");
    }
}
BENCHMARK(ChooseRows)->Name("LightList/ChooseRows")->Unit(benchmark::kMillisecond);

void DeleteSelected(benchmark::State& state) {
    Port& port = ThePort();
    for (auto _ : state) {
        state.PauseTiming();
        port.Refill();
        state.ResumeTiming();
        port.pane.OnDeleteSelected();
    }
    if (!port.pane.Rows().empty()) {
        state.SkipWithError("rows were left");
    }
}
BENCHMARK(DeleteSelected)->Name("LightList/DeleteSelected")->Unit(benchmark::kMillisecond);

void RemoveLights(benchmark::State& state) {
    Port& port = ThePort();
    const std::vector<std::int32_t> numbers = ShuffledNumbers();
    for (auto _ : state) {
        state.PauseTiming();
        port.Refill();
        state.ResumeTiming();
        const std::lock_guard guard(port.doc.stateLock);
        port.doc.RemoveLights(numbers, true);
    }
    const std::lock_guard guard(port.doc.stateLock);
    if (!port.doc.GetCurrentLights()->empty()) {
        state.SkipWithError("lights were left");
    }
}
BENCHMARK(RemoveLights)->Name("LightList/RemoveLights")->Unit(benchmark::kMillisecond);

void SelectLights(benchmark::State& state) {
    Port& port = ThePort();
    port.Refill();
    const std::vector<std::int32_t> numbers = ShuffledNumbers();
    for (auto _ : state) {
        const std::lock_guard guard(port.doc.stateLock);
        port.doc.SelectLights(numbers, true, false);
    }
}
BENCHMARK(SelectLights)->Name("LightList/SelectLights")->Unit(benchmark::kMillisecond);

// The floor: sort the 4096 numbers and look each of them up in the sorted list.
void SortAndLookUp(benchmark::State& state) {
    const std::vector<std::int32_t> numbers = ShuffledNumbers();
    std::size_t found = 0;
    for (auto _ : state) {
        std::vector<std::int32_t> sorted = numbers;
        std::sort(sorted.begin(), sorted.end());
        for (const std::int32_t number : numbers) {
            found += std::binary_search(sorted.begin(), sorted.end(), number) ? 1U : 0U;
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(SortAndLookUp)->Name("LightList/ChooseRows_Floor")->Unit(benchmark::kMillisecond);
BENCHMARK(SortAndLookUp)->Name("LightList/DeleteSelected_Floor")->Unit(benchmark::kMillisecond);
BENCHMARK(SortAndLookUp)->Name("LightList/RemoveLights_Floor")->Unit(benchmark::kMillisecond);
BENCHMARK(SortAndLookUp)->Name("LightList/SelectLights_Floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return lumagrid::bench::RunQtBenchmarks(argc, argv, [] { PortHolder().reset(); });
}

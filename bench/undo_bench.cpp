// Undo on a port of 4096 lights: what one step costs to record, to undo and redo, and to keep.
//
// Each benchmark is paired with a floor that copies the port's list once -- what an undo that kept a copy
// of the list per step would pay for every step, before storing it. The history stores differences: the
// counter entriesPerStep says how many light entries one step keeps (4096 would be a copy).
#include "document/lumagrid_doc.h"
#include "wiring_builder.h"

#include <benchmark/benchmark.h>

#include <numeric>

namespace {

using namespace lumagrid;

constexpr int kLights = 4096;

struct Port4096 {
    lumagrid::testing::TempDir dir;
    CLumagridDoc doc{[](const std::string&, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        error = "the benchmark sends nothing";
        return nullptr;
    }};

    Port4096() {
        lumagrid::testing::WiringSpec spec;
        spec.width = 64;
        spec.height = 64;
        lumagrid::testing::ControllerSpec controller;
        lumagrid::testing::PortSpec port;
        port.lights = lumagrid::testing::RowOfLights(kLights, 0, 0, 64);
        controller.ports = {port};
        spec.controllers = {controller};
        const auto path = dir.File("port4096.lpx");
        lumagrid::testing::WriteWiringFile(path, spec);
        doc.LoadWiring(path.string());
        doc.SelectPort(*doc.nodes().at(0)->children.at(0));
        std::vector<std::int32_t> numbers(kLights);
        std::iota(numbers.begin(), numbers.end(), 1);
        doc.SelectLights(numbers, false, false);
    }
};

// One light's colour changed, as a click on a row and a colour do: the step the operator makes most.
void ColourOneLight(CLumagridDoc& doc, LightColor colour) {
    doc.BeginLightChange(LightHistory::Kind::Colour);
    (*doc.GetCurrentLights())[kLights / 2].colour = colour;
    doc.EndLightChange();
}

void RecordStep(benchmark::State& state) {
    Port4096 port;
    LightColor colour = 0;
    for (auto _ : state) {
        ColourOneLight(port.doc, ++colour);
    }
    const LightHistory& history = port.doc.history();
    state.counters["entriesPerStep"] =
        static_cast<double>(history.EntriesHeld()) / static_cast<double>(history.undoCount());
    state.counters["stepsKept"] = static_cast<double>(history.undoCount());
}
BENCHMARK(RecordStep);

void CopyTheList(benchmark::State& state) {
    Port4096 port;
    const LightList& lights = *port.doc.GetCurrentLights();
    for (auto _ : state) {
        LightList copy = lights;
        benchmark::DoNotOptimize(copy.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(CopyTheList)->Name("RecordStep_Floor");

void UndoRedo(benchmark::State& state) {
    Port4096 port;
    for (LightColor colour = 1; colour <= 100; ++colour) {
        ColourOneLight(port.doc, colour);
    }
    for (auto _ : state) {
        port.doc.Undo();
        port.doc.Redo();
    }
}
BENCHMARK(UndoRedo);
BENCHMARK(CopyTheList)->Name("UndoRedo_Floor");

// A colour for every light of the port (the "列表中所有" scope): the step holds all 4096 entries' colours.
void RecordStepAllLights(benchmark::State& state) {
    Port4096 port;
    LightColor colour = 0;
    for (auto _ : state) {
        port.doc.BeginLightChange(LightHistory::Kind::Colour);
        ++colour;
        for (LightInfo& entry : *port.doc.GetCurrentLights()) {
            entry.colour = colour;
        }
        port.doc.EndLightChange();
    }
}
BENCHMARK(RecordStepAllLights);
BENCHMARK(CopyTheList)->Name("RecordStepAllLights_Floor");

} // namespace

BENCHMARK_MAIN();

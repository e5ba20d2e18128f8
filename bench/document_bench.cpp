// Painting the 1M-light installation: PaintAll against a floor that does only what any paint must --
// clear the image and write the same cells from a list worked out beforehand.
//
// The layout is the engine benchmark's: 64 controllers x 16 ports x 1024 RGB lights on a 1024 x 1024 grid,
// every light on its own cell. Controller 0 is current and every one of its ports lists all 1024 lights,
// so PaintAll writes all 1,048,576 cells (its pattern repeated on the 64 controllers) and submits the
// 4 MiB image to the engine.
#include "document/lumagrid_doc.h"
#include "wiring_builder.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <numeric>

namespace {

using namespace lumagrid;

constexpr int kControllers = 64;
constexpr int kLightsPerPort = 1024;
constexpr int kGridSide = 1024;

LightColor ColourOf(int port, int light) {
    return static_cast<LightColor>(0x01000000u * static_cast<unsigned>(port) + static_cast<unsigned>(light));
}

// One document, loaded and coloured once for all benchmarks of the run.
struct Installation {
    lumagrid::testing::TempDir dir;
    CLumagridDoc doc{[](const std::string&, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        error = "the benchmark sends nothing";
        return nullptr;
    }};

    Installation() {
        const auto path = dir.File("large.lpx");
        lumagrid::testing::WriteWiringFile(
            path, lumagrid::testing::LargeLayout(kControllers, kLightsPerPort, kGridSide));
        doc.LoadWiring(path.string());
        std::vector<std::int32_t> numbers(kLightsPerPort);
        std::iota(numbers.begin(), numbers.end(), 1);
        for (int port = 0; port < kPortsPerController; ++port) {
            doc.SelectPort(*doc.nodes().at(0)->children.at(static_cast<std::size_t>(port)));
            doc.SelectLights(numbers, false, false);
            for (LightInfo& entry : *doc.GetCurrentLights()) {
                entry.colour = ColourOf(port, entry.lightNumber);
            }
        }
        doc.SelectPort(*doc.nodes().at(0)->children.at(0));
    }
};

Installation& Shared() {
    static Installation installation;
    return installation;
}

struct Cell {
    std::size_t offset;
    LightColor colour;
};

// The cells PaintAll writes, in the order it writes them.
std::vector<Cell> PrecomputedCells(CLumagridDoc& doc) {
    std::vector<Cell> cells;
    cells.reserve(static_cast<std::size_t>(kControllers) * kPortsPerController * kLightsPerPort);
    for (int c = 0; c < kControllers; ++c) {
        for (int p = 0; p < kPortsPerController; ++p) {
            for (const LightInfo& entry : *doc.FindLights(MakePortKey(0, p))) {
                const auto at = doc.engine.GetLightPosition(c, p, entry.lightNumber);
                cells.push_back(
                    {(static_cast<std::size_t>(at.y) * kGridSide + static_cast<std::size_t>(at.x)) * 4,
                     entry.colour});
            }
        }
    }
    return cells;
}

void WriteFloor(std::span<std::uint8_t> image, const std::vector<Cell>& cells) {
    std::memset(image.data(), 0, image.size());
    for (const Cell& cell : cells) {
        image[cell.offset] = static_cast<std::uint8_t>(cell.colour >> 16);
        image[cell.offset + 1] = static_cast<std::uint8_t>(cell.colour >> 8);
        image[cell.offset + 2] = static_cast<std::uint8_t>(cell.colour);
        image[cell.offset + 3] = static_cast<std::uint8_t>(cell.colour >> 24);
    }
}

void BM_PaintAll(benchmark::State& state) {
    CLumagridDoc& doc = Shared().doc;
    for (auto _ : state) {
        doc.PaintAll();
        benchmark::DoNotOptimize(doc.frameImage().bytes().data());
    }
    if (doc.frameImage().Pixel(5, 0) != ColourOf(0, 6)) {
        state.SkipWithError("PaintAll did not paint the expected picture");
    }
    state.counters["cells"] = static_cast<double>(kControllers * kPortsPerController * kLightsPerPort);
}

// The floor: clear the image and write the same cells from a precomputed list; no lookups, no submit.
void BM_PaintAll_Floor(benchmark::State& state) {
    CLumagridDoc& doc = Shared().doc;
    const std::vector<Cell> cells = PrecomputedCells(doc);
    std::vector<std::uint8_t> image(doc.frameImage().bytes().size());
    for (auto _ : state) {
        WriteFloor(image, cells);
        benchmark::DoNotOptimize(image.data());
    }
}

// The floor plus the submit that every paint ends with (a 4 MiB copy under the engine's lock).
void BM_FloorAndSubmit(benchmark::State& state) {
    CLumagridDoc& doc = Shared().doc;
    const std::vector<Cell> cells = PrecomputedCells(doc);
    std::vector<std::uint8_t> image(doc.frameImage().bytes().size());
    for (auto _ : state) {
        WriteFloor(image, cells);
        doc.engine.SubmitFrame(image);
        benchmark::DoNotOptimize(image.data());
    }
}

BENCHMARK(BM_PaintAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PaintAll_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloorAndSubmit)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

// The output engine on the largest installation we plan for: 64 controllers x 16 ports x 1024 RGB lights
// (1,048,576 lights, 3 MiB of channel data per frame) on a 1024 x 1024 grid.
// The whole program's heap allocations are counted, so that the benchmark can show a send pass makes none.
#include "allocation_counter.h"
#include "engine/output_engine.h"
#include "wiring_builder.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

namespace {

using lumagrid::engine::DatagramSink;
using lumagrid::engine::OutputEngine;

class NullSink final : public DatagramSink {
public:
    long Send(std::span<const std::uint8_t> bytes) override {
        benchmark::DoNotOptimize(bytes.data());
        return static_cast<long>(bytes.size());
    }
};

const std::vector<std::uint8_t>& LargeFile() {
    static const std::vector<std::uint8_t> file =
        lumagrid::testing::BuildWiringFile(lumagrid::testing::LargeLayout(64, 1024, 1024));
    return file;
}

std::unique_ptr<OutputEngine> LoadedEngine() {
    auto engine =
        std::make_unique<OutputEngine>([](const std::string&, std::string&) -> std::unique_ptr<DatagramSink> {
            return std::make_unique<NullSink>();
        });
    std::scoped_lock guard(engine->lock);
    if (!engine->LoadLayoutFromMemory(LargeFile()))
        std::abort();
    return engine;
}

std::vector<std::uint8_t> TestImage(const OutputEngine& e) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(e.frameSize()));
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7);
    return image;
}

// A loaded engine with `image` submitted and its endpoint open, after one pass (the first touch of every
// buffer). The sender thread runs too but finds the network closed; the benchmark drives the passes.
std::unique_ptr<OutputEngine> SendingEngine(std::vector<std::uint8_t>& image) {
    auto engine = LoadedEngine();
    image = TestImage(*engine);
    engine->SubmitFrame(image);
    if (engine->OpenEndpoint("null") != 0)
        std::abort();
    engine->networkOpen = false;
    std::scoped_lock guard(engine->lock);
    engine->SendFrame();
    return engine;
}

void SendFrame(benchmark::State& state) {
    std::vector<std::uint8_t> image;
    auto engine = SendingEngine(image);
    const std::uint64_t before = lumagrid::testing::HeapAllocations();
    for (auto _ : state) {
        // A new frame every pass, so that every port is converted (a still picture is only sent again).
        state.PauseTiming();
        engine->SubmitFrame(image);
        state.ResumeTiming();
        std::scoped_lock guard(engine->lock);
        engine->SendFrame();
    }
    state.counters["allocs/pass"] = static_cast<double>(lumagrid::testing::HeapAllocations() - before) /
                                    static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * 1024 * 1024);
}
BENCHMARK(SendFrame)->Unit(benchmark::kMillisecond);

// The pass of a still picture: the ports' bytes of the last pass cut into datagrams again.
void SendStillFrame(benchmark::State& state) {
    std::vector<std::uint8_t> image;
    auto engine = SendingEngine(image);
    for (auto _ : state) {
        std::scoped_lock guard(engine->lock);
        engine->SendFrame();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * 1024 * 1024);
}
BENCHMARK(SendStillFrame)->Unit(benchmark::kMillisecond);

// The floor: gather every port's channel bytes through a precomputed index and copy them into one buffer.
void SendFrame_Floor(benchmark::State& state) {
    auto engine = LoadedEngine();
    auto image = TestImage(*engine);
    std::vector<std::uint32_t> index;
    for (const auto& c : engine->controllers())
        for (const auto& p : c.ports)
            index.insert(index.end(), p.sourceMap.begin(), p.sourceMap.end());
    std::vector<std::uint8_t> out(index.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < index.size(); ++i)
            out[i] = image[index[i]];
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 3 * 1024 * 1024);
}
BENCHMARK(SendFrame_Floor)->Unit(benchmark::kMillisecond);

void LoadLayout(benchmark::State& state) {
    const std::string path = "/tmp/lumagrid-bench-large.lpx";
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(LargeFile().data()),
                  static_cast<std::streamsize>(LargeFile().size()));
    }
    OutputEngine engine(nullptr);
    for (auto _ : state) {
        std::scoped_lock guard(engine.lock);
        if (!engine.LoadLayout(path))
            state.SkipWithError("load refused");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LargeFile().size()));
}
BENCHMARK(LoadLayout)->Unit(benchmark::kMillisecond);

// The floor: reading the same file into memory.
void LoadLayout_Floor(benchmark::State& state) {
    const std::string path = "/tmp/lumagrid-bench-large.lpx";
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        in.seekg(0, std::ios::end);
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * LargeFile().size()));
}
BENCHMARK(LoadLayout_Floor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

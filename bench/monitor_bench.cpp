// The monitor's receiving side on the largest installation we plan for: 64 controllers x 16 ports x 1024
// RGB lights on a 1024 x 1024 grid, 3 MiB of channel data in 256 datagrams per frame. At 25 frames/s the
// monitor has 40 ms per frame; the floor is copying the frame's datagrams once, the least any receiver
// does with them.
#include "engine/output_engine.h"
#include "monitor/frame_decoder.h"
#include "monitor/frame_mapper.h"
#include "multicast_receiver.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using Datagram = std::vector<std::uint8_t>;
using namespace lumagrid;

struct Installation {
    std::vector<Datagram> datagrams; // one frame, trailer last
    std::unique_ptr<monitor::FrameMapper> mapper;
    std::size_t bytes = 0;
};

// One frame of a colourful picture as the engine sends it, captured in memory.
const Installation& Large() {
    static const Installation installation = [] {
        Installation result;
        testing::DatagramRecorder recorder;
        engine::OutputEngine engine(recorder.Opener());
        {
            std::scoped_lock guard(engine.lock);
            if (!engine.LoadLayoutFromMemory(testing::BuildWiringFile(testing::LargeLayout(64, 1024, 1024))))
                throw std::runtime_error("large layout refused: " + engine.LastLoadError());
            result.mapper =
                std::make_unique<monitor::FrameMapper>(engine.width(), engine.height(), engine.controllers());
        }
        std::vector<std::uint8_t> image(1024u * 1024u * 4u);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i * 2654435761u >> 24);
        engine.SubmitFrame(image);
        engine.OpenEndpoint("127.0.0.1");
        std::vector<Datagram> all;
        while (testing::SplitFrames(all).empty()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            auto more = recorder.Take();
            all.insert(all.end(), more.begin(), more.end());
        }
        engine.CloseEndpoint();
        result.datagrams = testing::SplitFrames(all).front();
        for (const Datagram& d : result.datagrams)
            result.bytes += d.size();
        return result;
    }();
    return installation;
}

void Counters(benchmark::State& state, const Installation& installation) {
    state.counters["datagrams"] = static_cast<double>(installation.datagrams.size());
    state.counters["MiB"] = static_cast<double>(installation.bytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * installation.bytes));
}

// Every datagram copied once into a receive buffer.
void CopyFloor(benchmark::State& state) {
    const Installation& installation = Large();
    std::vector<std::uint8_t> buffer(65536);
    for (auto _ : state) {
        for (const Datagram& d : installation.datagrams) {
            std::memcpy(buffer.data(), d.data(), d.size());
            benchmark::DoNotOptimize(buffer.data());
            benchmark::ClobberMemory();
        }
    }
    Counters(state, installation);
}

// Checking every datagram and reassembling every port of every controller.
void DecodeFrame(benchmark::State& state) {
    const Installation& installation = Large();
    monitor::FrameDecoder decoder;
    for (auto _ : state) {
        for (const Datagram& d : installation.datagrams)
            decoder.Feed(d);
        if (!decoder.frame().valid())
            state.SkipWithError("the frame did not decode cleanly");
        benchmark::DoNotOptimize(decoder.frame().controllers.data());
    }
    Counters(state, installation);
}
void DecodeFrame_Floor(benchmark::State& state) {
    CopyFloor(state);
}

// What the monitor does per frame: decode, then map the 3 MiB of port data back into the picture.
void MonitorFrame(benchmark::State& state) {
    const Installation& installation = Large();
    monitor::FrameDecoder decoder;
    monitor::MappedFrame mapped;
    for (auto _ : state) {
        for (const Datagram& d : installation.datagrams)
            decoder.Feed(d);
        installation.mapper->Map(decoder.frame(), mapped);
        if (mapped.cellsWritten != 1024u * 1024u || mapped.conflictingCells != 0)
            state.SkipWithError("the frame did not map back whole");
        benchmark::DoNotOptimize(mapped.image.data());
    }
    Counters(state, installation);
}
void MonitorFrame_Floor(benchmark::State& state) {
    CopyFloor(state);
}

BENCHMARK(DecodeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeFrame_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(MonitorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(MonitorFrame_Floor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

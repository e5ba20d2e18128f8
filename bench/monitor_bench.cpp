// The monitor's receiving side on the largest installation we plan for: 64 controllers x 16 ports x 1024
// RGB lights on a 1024 x 1024 grid, 3 MiB of channel data in 256 datagrams per frame. At 25 frames/s the
// monitor has 40 ms per frame. The decoder's floor is copying the frame's datagrams once, the least any
// receiver does with them; the floor of decoding and mapping back adds the least any mapping does: a plain
// gather of every picture byte from the received bytes through an index worked out beforehand.
#include "allocation_counter.h"
#include "engine/output_engine.h"
#include "engine/wire_format.h"
#include "monitor/frame_decoder.h"
#include "monitor/frame_mapper.h"
#include "monitor/network_health.h"
#include "multicast_receiver.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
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
    // For the floor: where each datagram lands in one receive buffer, and for every byte of the picture
    // the position in that buffer of the channel byte that carries it (unlit bytes: the zero byte at the
    // buffer's end).
    std::vector<std::size_t> landing;
    std::vector<std::uint32_t> gather;
};

// Works out Installation::gather from the datagrams and the wiring, trusting both: the floor's index is
// made once, outside the measurement. Every light of the layout is RGB, so every code is an image byte.
void BuildGatherIndex(Installation& installation, const std::vector<engine::ControllerLayout>& controllers,
                      std::size_t imageBytes) {
    namespace wire = engine::wire;
    // Position in the receive buffer of each port's channel bytes, per controller number - 1 and port.
    std::vector<std::array<std::vector<std::uint32_t>, 16>> where(controllers.size());
    std::size_t start = 0;
    for (const Datagram& d : installation.datagrams) {
        installation.landing.push_back(start);
        if (d.size() != wire::kTrailerSize) {
            const std::size_t segments = 1 + (d.size() - wire::kFirstSegmentSize) / wire::kLaterSegmentSize;
            for (std::size_t k = 0; k < segments; ++k) {
                const std::size_t header =
                    k == 0 ? 0 : wire::DatagramSize(static_cast<int>(k)) + wire::kFillerSize;
                const std::size_t controller = d[header + 4] | (d[header + 5] << 8);
                std::size_t pos = header + wire::kSegmentHeaderSize;
                for (int chunk = 0; chunk < d[header + 6]; ++chunk) {
                    const std::uint32_t offset =
                        d[pos] | (d[pos + 1] << 8) | (d[pos + 2] << 16) | (std::uint32_t{d[pos + 3]} << 24);
                    const std::size_t length = d[pos + 4] | (d[pos + 5] << 8);
                    auto& port = where.at(controller - 1).at(offset / wire::kPortWindow);
                    const std::size_t first = offset % wire::kPortWindow;
                    port.resize(std::max(port.size(), first + length));
                    for (std::size_t i = 0; i < length; ++i)
                        port[first + i] =
                            static_cast<std::uint32_t>(start + pos + wire::kChunkHeaderSize + i);
                    pos += wire::kChunkHeaderSize + length;
                }
            }
        }
        start += d.size();
    }
    installation.gather.assign(imageBytes, static_cast<std::uint32_t>(start));
    for (std::size_t c = 0; c < controllers.size(); ++c) {
        for (const engine::PortLayout& port : controllers[c].ports) {
            const auto& positions = where[c].at(static_cast<std::size_t>(port.physicalPort));
            for (std::size_t ch = 0; ch < port.sourceMap.size() && ch < positions.size(); ++ch) {
                const std::uint32_t code = port.sourceMap[ch];
                if (code < imageBytes)
                    installation.gather[code] = positions[ch];
            }
        }
    }
}

// One frame of a colourful picture as the engine sends it, captured in memory.
const Installation& Large() {
    static const Installation installation = [] {
        Installation result;
        std::vector<engine::ControllerLayout> controllers;
        testing::DatagramRecorder recorder;
        engine::OutputEngine engine(recorder.Opener());
        {
            std::scoped_lock guard(engine.lock);
            if (!engine.LoadLayoutFromMemory(testing::BuildWiringFile(testing::LargeLayout(64, 1024, 1024))))
                throw std::runtime_error("large layout refused: " + engine.LastLoadError());
            result.mapper =
                std::make_unique<monitor::FrameMapper>(engine.width(), engine.height(), engine.controllers());
            controllers = engine.controllers();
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
        BuildGatherIndex(result, controllers, image.size());
        // The index must give the picture back, or the floor measures something else.
        std::vector<std::uint8_t> received;
        for (const Datagram& d : result.datagrams)
            received.insert(received.end(), d.begin(), d.end());
        received.push_back(0);
        for (std::size_t i = 0; i < image.size(); ++i) {
            if (received[result.gather[i]] != (i % 4 == 3 ? 0 : image[i]))
                throw std::runtime_error("the floor's index does not give the picture back");
        }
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
    // Two frames first: the records of the frame in progress and of the completed one have grown.
    for (int warm = 0; warm < 2; ++warm) {
        for (const Datagram& d : installation.datagrams)
            decoder.Feed(d);
    }
    const std::uint64_t allocationsBefore = testing::HeapAllocations();
    for (auto _ : state) {
        for (const Datagram& d : installation.datagrams)
            decoder.Feed(d);
        if (!decoder.frame().valid())
            state.SkipWithError("the frame did not decode cleanly");
        benchmark::DoNotOptimize(decoder.frame().controllers.data());
    }
    state.counters["allocationsPerFrame"] =
        static_cast<double>(testing::HeapAllocations() - allocationsBefore) /
        static_cast<double>(state.iterations());
    Counters(state, installation);
}
void DecodeFrame_Floor(benchmark::State& state) {
    CopyFloor(state);
}

// One datagram as the monitor's session takes it: decoded, then its arrival (stamped as the receiver
// stamps it) and, at a trailer, the completed pass handed to the network's health.
void Take(monitor::FrameDecoder& decoder, monitor::NetworkHealth& health, const Datagram& d) {
    const monitor::Arrival arrival{{0x7F000001, 21570}, std::chrono::steady_clock::now()};
    if (decoder.Feed(d))
        health.OnPass(decoder.frame(), arrival.time);
    else
        health.OnDatagram(decoder.datagramController(), arrival.source, arrival.time);
}

// What the monitor does per frame: decode and keep the network's health, then map the 3 MiB of port
// data back into the picture.
void MonitorFrame(benchmark::State& state) {
    const Installation& installation = Large();
    monitor::FrameDecoder decoder;
    monitor::NetworkHealth health;
    monitor::MappedFrame mapped;
    for (int warm = 0; warm < 2; ++warm) {
        for (const Datagram& d : installation.datagrams)
            Take(decoder, health, d);
        installation.mapper->Map(decoder.frame(), mapped);
    }
    const std::uint64_t allocationsBefore = testing::HeapAllocations();
    for (auto _ : state) {
        for (const Datagram& d : installation.datagrams)
            Take(decoder, health, d);
        installation.mapper->Map(decoder.frame(), mapped);
        if (mapped.cellsWritten != 1024u * 1024u || mapped.conflictingCells != 0)
            state.SkipWithError("the frame did not map back whole");
        benchmark::DoNotOptimize(mapped.image.data());
    }
    state.counters["allocationsPerFrame"] =
        static_cast<double>(testing::HeapAllocations() - allocationsBefore) /
        static_cast<double>(state.iterations());
    Counters(state, installation);
}
// The health bookkeeping of MonitorFrame alone: a frame's datagrams stamped and handed to the health with
// their controllers, then the pass. Its time over MonitorFrame's is the share the health takes.
void HealthOfFrame(benchmark::State& state) {
    const Installation& installation = Large();
    monitor::FrameDecoder decoder;
    std::vector<std::uint16_t> controllerOf;
    for (const Datagram& d : installation.datagrams) {
        decoder.Feed(d);
        controllerOf.push_back(decoder.datagramController());
    }
    const monitor::DecodedFrame& frame = decoder.frame();
    monitor::NetworkHealth health;
    const monitor::DatagramSource source{0x7F000001, 21570};
    for (auto _ : state) {
        for (std::size_t d = 0; d + 1 < controllerOf.size(); ++d)
            health.OnDatagram(controllerOf[d], source, std::chrono::steady_clock::now());
        health.OnPass(frame, std::chrono::steady_clock::now());
    }
    Counters(state, installation);
}

// The same work done plainly: every datagram copied into one receive buffer, then every byte of the
// picture gathered from it through the index.
void MonitorFrame_Floor(benchmark::State& state) {
    const Installation& installation = Large();
    std::vector<std::uint8_t> received(installation.bytes + 1, 0);
    std::vector<std::uint8_t> image(installation.gather.size());
    for (auto _ : state) {
        for (std::size_t d = 0; d < installation.datagrams.size(); ++d)
            std::memcpy(received.data() + installation.landing[d], installation.datagrams[d].data(),
                        installation.datagrams[d].size());
        benchmark::ClobberMemory();
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = received[installation.gather[i]];
        benchmark::DoNotOptimize(image.data());
        benchmark::ClobberMemory();
    }
    Counters(state, installation);
}

BENCHMARK(DecodeFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(DecodeFrame_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(MonitorFrame)->Unit(benchmark::kMillisecond);
BENCHMARK(MonitorFrame_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(HealthOfFrame)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

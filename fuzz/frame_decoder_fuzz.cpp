// Datagrams from anyone on the group: the decoder must check every one without reading outside it,
// and what it assembles must map back through a wiring without leaving the picture.
#include "monitor/frame_decoder.h"
#include "monitor/frame_mapper.h"

#include "engine/output_engine.h"
#include "wiring_builder.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace {

using namespace lumagrid;

const monitor::FrameMapper& Mapper() {
    static const auto mapper = [] {
        auto layout =
            engine::OutputEngine::PrepareLayoutFromMemory(testing::BuildWiringFile(testing::DemoLayout()));
        return std::make_unique<monitor::FrameMapper>(layout.tables.width, layout.tables.height,
                                                      layout.tables.controllers);
    }();
    return *mapper;
}

} // namespace

// The input is a stream of datagrams, each a 16-bit little-endian length and that many bytes (the last
// one takes what is left).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    // One decoder for every input, as the monitor keeps one for a whole stream: its tables and buffers
    // are made once (a fresh decoder per input spent most of the time filling its controller table).
    // Ending the previous input's frame first puts it between frames, where every stream starts.
    static monitor::FrameDecoder decoder;
    static monitor::MappedFrame mapped;
    decoder.Flush();
    std::size_t pos = 0;
    while (pos + 2 <= input.size()) {
        const std::size_t length = input[pos] | (std::size_t{input[pos + 1]} << 8);
        pos += 2;
        const std::size_t take = std::min(length, input.size() - pos);
        if (decoder.Feed(input.subspan(pos, take)))
            Mapper().Map(decoder.frame(), mapped);
        pos += take;
    }
    if (decoder.Flush())
        Mapper().Map(decoder.frame(), mapped);
    return 0;
}

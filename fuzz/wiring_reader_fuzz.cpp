// Wiring files from anywhere: the reader must refuse or accept every byte string without reading outside
// it, and an accepted layout must convert and packetize a frame within its own tables.
#include "engine/byte_reader.h"
#include "engine/output_engine.h"
#include "engine/wiring_reader.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace {

using namespace lumagrid::engine;

// Takes every datagram and keeps none.
class NullSink final : public DatagramSink {
public:
    long Send(std::span<const std::uint8_t> bytes) override { return static_cast<long>(bytes.size()); }
};

OutputEngine& Engine() {
    static OutputEngine engine([](const std::string&, std::string&) -> std::unique_ptr<DatagramSink> {
        return std::make_unique<NullSink>();
    });
    static const bool opened = [] {
        engine.outputMode = OutputMode::Quiet; // passes run here, one per input
        return engine.OpenEndpoint("fuzz") == 0;
    }();
    (void)opened;
    return engine;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    // The same steps as a file on disk: the head first, then the whole.
    if (!CheckWiringHead(file.first(std::min(size, kWiringHeadBytes)), size).empty())
        return 0;
    // A grid of up to 64 Mi cells is legal and costs its memory; the fuzzer spends its time on the
    // records instead of on filling such grids.
    const ByteReader in(file);
    const auto key = in.Bytes(12, 5);
    const auto width = in.U32BE(23);
    const auto height = in.U32BE(27);
    if (key && width && height) {
        const auto k = static_cast<std::uint8_t>((*key)[0] ^ (*key)[1] ^ (*key)[2] ^ (*key)[3] ^ (*key)[4]);
        if (std::uint64_t{*width ^ k} * (*height ^ k) > (1u << 20))
            return 0;
    }
    PreparedLayout layout = OutputEngine::PrepareLayoutFromMemory(file);
    if (!layout.ok)
        return 0;
    OutputEngine& engine = Engine();
    std::scoped_lock guard(engine.lock);
    if (!engine.InstallLayout(std::move(layout)))
        return 0;
    engine.SendFrame();
    return 0;
}

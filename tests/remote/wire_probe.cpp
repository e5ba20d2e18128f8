// Watches the multicast group for the phone page's end-to-end test and benchmark: joins 224.1.1.1:20823
// on 127.0.0.1, reassembles every frame with the monitor's decoder and prints one JSON line whenever the
// frame's lit bytes differ from the previous frame's:
//   {"t": MICROSECONDS_SINCE_1970, "frame": N, "valid": true, "litCount": K,
//    "lit": [[controller, physicalPort, byte, value], ...]}   (at most 64 entries listed)
// First it prints {"ready": true}. Runs until stdin closes or it is killed. Loopback namespace only.
#include "monitor/frame_decoder.h"
#include "monitor/multicast_receiver.h"
#include "netns_guard.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace {

struct LitByte {
    int controller, port, index, value;
    bool operator==(const LitByte&) const = default;
};

} // namespace

int main() {
    using namespace lumagrid;
    if (const std::string others = testing::NonLoopbackInterfaces(); !others.empty()) {
        std::fprintf(stderr, "wire_probe: interfaces besides loopback (%s): run inside tools/netns-run\n",
                     others.c_str());
        return 2;
    }
    std::string error;
    auto receiver = monitor::MulticastReceiver::Open("127.0.0.1", error);
    if (!receiver) {
        std::fprintf(stderr, "wire_probe: %s\n", error.c_str());
        return 2;
    }
    monitor::FrameDecoder decoder;
    decoder.SkipToNextTrailer();
    std::vector<LitByte> previous{{-1, -1, -1, -1}};
    std::vector<LitByte> lit;
    // The handler runs on the receiver's thread, the only one that touches the decoder.
    receiver->Start([&](std::span<const std::uint8_t> datagram) {
        if (!decoder.Feed(datagram)) {
            return;
        }
        const auto now = std::chrono::duration_cast<std::chrono::microseconds>(
                             std::chrono::system_clock::now().time_since_epoch())
                             .count();
        const monitor::DecodedFrame& frame = decoder.frame();
        lit.clear();
        for (const auto& controller : frame.controllers) {
            for (int p = 0; p < 16; ++p) {
                const auto& port = controller.ports[static_cast<std::size_t>(p)];
                for (std::size_t i = 0; port.present && i < port.bytes.size(); ++i) {
                    if (port.bytes[i] != 0) {
                        lit.push_back({controller.number, p, static_cast<int>(i), port.bytes[i]});
                    }
                }
            }
        }
        if (lit == previous) {
            return;
        }
        previous = lit;
        std::string line = "{\"t\":" + std::to_string(now) + ",\"frame\":" + std::to_string(frame.number) +
                           ",\"valid\":" + (frame.valid() ? "true" : "false") +
                           ",\"litCount\":" + std::to_string(lit.size()) + ",\"lit\":[";
        for (std::size_t i = 0; i < lit.size() && i < 64; ++i) {
            line += (i ? ",[" : "[") + std::to_string(lit[i].controller) + "," + std::to_string(lit[i].port) +
                    "," + std::to_string(lit[i].index) + "," + std::to_string(lit[i].value) + "]";
        }
        line += "]}\n";
        std::fputs(line.c_str(), stdout);
        std::fflush(stdout);
    });
    std::puts("{\"ready\":true}");
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
    receiver->Stop();
    return 0;
}

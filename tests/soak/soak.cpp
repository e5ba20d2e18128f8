// lumagrid_soak SECONDS: streams a 1M-light layout to the multicast group on loopback while a second
// thread submits uniform frames, switches four-colour modes, reloads wiring files and closes and reopens
// the endpoint; a receiver checks every frame with the monitor's decoder. Prints frames checked, torn
// frames, malformed datagrams and the process's memory at start and end; exits 1 on any torn frame or
// malformed datagram, on memory that grew, or when no frame arrived.
#include "engine/output_engine.h"
#include "monitor/monitor_session.h"
#include "monitor/multicast_receiver.h"
#include "netns_guard.h"
#include "wiring_builder.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using namespace lumagrid;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kControllers = 64;
constexpr int kLightsPerPort = 1024; // 64 x 16 x 1024 = 1,048,576 lights
constexpr int kGridSide = 1024;

double ResidentMiB() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Counts {
    std::uint64_t checked = 0;    // complete frames whose every port was compared
    std::uint64_t torn = 0;       // frames whose ports do not all carry the same colour
    std::uint64_t incomplete = 0; // frames with bytes missing (datagrams lost in the receive buffer)
    std::uint64_t malformed = 0;  // protocol violations other than missing bytes
};

// A frame of a uniform colour carries the same three bytes, over and over, on every port of every
// controller (the layout's schemas are all three bytes wide; a four-colour mode converts every pixel
// alike). Anything else is a frame torn between two submits, two layouts or two modes.
void Check(const monitor::DecodedFrame& frame, Counts& counts) {
    bool gaps = false;
    for (const monitor::Violation& v : frame.violations) {
        if (v.kind == monitor::ViolationKind::kGap || v.kind == monitor::ViolationKind::kMissingTrailer)
            gaps = true;
        else
            ++counts.malformed;
    }
    if (gaps || frame.controllers.size() != kControllers) {
        ++counts.incomplete;
        return;
    }
    const std::vector<std::uint8_t>& first = frame.controllers.front().ports[0].bytes;
    if (first.size() < 3) {
        ++counts.incomplete;
        return;
    }
    const std::uint8_t colour[3] = {first[0], first[1], first[2]};
    for (const monitor::ControllerFrame& c : frame.controllers) {
        for (const monitor::PortData& port : c.ports) {
            bool same = port.bytes.size() == kLightsPerPort * 3u;
            for (std::size_t i = 0; same && i < port.bytes.size(); ++i)
                same = port.bytes[i] == colour[i % 3];
            if (!same) {
                ++counts.torn;
                return;
            }
        }
    }
    ++counts.checked;
}

// Keeps changing what the engine streams until `stop`.
void Mutate(engine::OutputEngine& engine, const std::vector<std::string>& files,
            const std::atomic<bool>& stop, std::atomic<std::uint64_t>& operations) {
    std::mt19937 random(20823);
    std::vector<std::uint8_t> frame;
    auto last = [] { return Clock::now(); };
    auto modeAt = last(), loadAt = last(), endpointAt = last();
    std::size_t file = 0;
    int mode = 0;
    while (!stop) {
        const auto now = Clock::now();
        if (now - loadAt > 5s) {
            file = (file + 1) % files.size();
            std::scoped_lock guard(engine.lock);
            if (!engine.LoadLayout(files[file]))
                std::fprintf(stderr, "soak: reload refused: %s\n", engine.LastLoadError().c_str());
            loadAt = now;
        }
        if (now - modeAt > 2s) {
            mode = (mode + 1) % 12;
            engine.fourColourMode = static_cast<engine::FourColourMode>(mode);
            engine.whiteLevel = static_cast<std::uint8_t>(random());
            engine.RebuildConversionTables();
            modeAt = now;
        }
        if (now - endpointAt > 7s) {
            engine.CloseEndpoint();
            std::this_thread::sleep_for(50ms);
            if (engine.OpenEndpoint("127.0.0.1") != 0)
                std::fprintf(stderr, "soak: reopening the endpoint failed: %s\n",
                             engine.LastEndpointError().c_str());
            endpointAt = now;
        }
        const std::uint32_t rgbw = static_cast<std::uint32_t>(random());
        frame.resize(static_cast<std::size_t>(engine.frameSize()));
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = static_cast<std::uint8_t>(rgbw >> (8 * (i % 4)));
        engine.SubmitFrame(frame);
        operations.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + random() % 60));
    }
}

} // namespace

int main(int argc, char** argv) {
    const double seconds = argc > 1 ? std::atof(argv[1]) : 120.0;
    if (argc != 2 || seconds <= 0) {
        std::fprintf(stderr, "usage: lumagrid_soak SECONDS\n");
        return 2;
    }
    if (const std::string others = testing::NonLoopbackInterfaces(); !others.empty()) {
        std::fprintf(stderr,
                     "soak: refusing to send: interfaces besides loopback (%s); run it through "
                     "tools/netns-run\n",
                     others.c_str());
        return 2;
    }
    testing::TempDir dir;
    std::vector<std::string> files;
    for (const char* schema : {"RGB", "GRB"}) {
        testing::WiringSpec spec = testing::LargeLayout(kControllers, kLightsPerPort, kGridSide);
        spec.schemas = {schema};
        const std::string path = dir.File(std::string(schema) + ".lpx").string();
        testing::WriteWiringFile(path, spec);
        files.push_back(path);
    }

    std::string error;
    auto receiver = monitor::MulticastReceiver::Open("127.0.0.1", error);
    if (!receiver) {
        std::fprintf(stderr, "soak: cannot join the group: %s\n", error.c_str());
        return 2;
    }
    monitor::MonitorSession session(64);
    receiver->Start([&session](std::span<const std::uint8_t> d) { session.Push(d); });

    engine::OutputEngine engine;
    {
        std::scoped_lock guard(engine.lock);
        if (!engine.LoadLayout(files[0])) {
            std::fprintf(stderr, "soak: %s\n", engine.LastLoadError().c_str());
            return 2;
        }
    }
    if (engine.OpenEndpoint("127.0.0.1") != 0) {
        std::fprintf(stderr, "soak: %s\n", engine.LastEndpointError().c_str());
        return 2;
    }
    std::atomic<bool> stop{false};
    std::atomic<std::uint64_t> operations{0};
    std::thread mutator([&] { Mutate(engine, files, stop, operations); });

    Counts counts;
    const auto start = Clock::now();
    const auto end =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    // Memory is taken once the stream and both layouts have settled in.
    const auto warm = start + std::min<Clock::duration>(20s, (end - start) / 4);
    double memoryStart = -1;
    auto reportAt = start + 10min;
    while (Clock::now() < end) {
        if (memoryStart < 0 && Clock::now() >= warm)
            memoryStart = ResidentMiB();
        auto frame = session.WaitFrame(200ms);
        if (!frame)
            continue;
        Check(*frame, counts);
        session.Recycle(std::move(frame));
        if (Clock::now() >= reportAt) {
            std::printf("soak: %.0f s: %llu frames checked, %llu torn, %llu malformed datagrams, %.1f MiB\n",
                        std::chrono::duration<double>(Clock::now() - start).count(),
                        static_cast<unsigned long long>(counts.checked),
                        static_cast<unsigned long long>(counts.torn),
                        static_cast<unsigned long long>(counts.malformed), ResidentMiB());
            std::fflush(stdout);
            reportAt += 10min;
        }
    }
    const double memoryEnd = ResidentMiB();
    stop = true;
    mutator.join();
    engine.CloseEndpoint();
    receiver->Stop();
    const std::uint64_t drops = receiver->KernelDrops();
    const monitor::DecoderTotals totals = session.Totals();

    std::printf("soak: %.0f s, 1048576 lights, %llu changes: %llu frames checked, %llu torn frames, "
                "%llu malformed datagrams, %llu incomplete frames (%llu datagrams lost in the receive "
                "buffer), %llu frames dropped by the queue, %llu datagrams; memory at start %.1f MiB, at end "
                "%.1f MiB\n",
                seconds, static_cast<unsigned long long>(operations.load()),
                static_cast<unsigned long long>(counts.checked), static_cast<unsigned long long>(counts.torn),
                static_cast<unsigned long long>(counts.malformed),
                static_cast<unsigned long long>(counts.incomplete), static_cast<unsigned long long>(drops),
                static_cast<unsigned long long>(session.FramesDropped()),
                static_cast<unsigned long long>(totals.datagrams), memoryStart, memoryEnd);
    bool ok = true;
    auto fail = [&ok](const char* why) {
        std::fprintf(stderr, "soak: FAILED: %s\n", why);
        ok = false;
    };
    if (counts.checked == 0)
        fail("no complete frame was checked");
    if (counts.torn > 0)
        fail("torn frames");
    if (counts.malformed > 0)
        fail("malformed datagrams");
    if (counts.incomplete > 0 && drops == 0)
        fail("frames with missing bytes although the receive buffer lost nothing");
    // Flat: allow for the allocator's slack around the two layouts' tables, not for growth with time.
    if (memoryStart > 0 && memoryEnd > memoryStart * 1.25 + 64)
        fail("memory grew");
    return ok ? 0 : 1;
}

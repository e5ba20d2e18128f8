// lumagrid-cli monitor: the receiving side. Joins the frame group, checks every datagram, reassembles what
// each controller received and, with the wiring file, turns it back into the picture of the installation.
#include "args.h"
#include "commands.h"

#include "commissioning/network_check.h"
#include "commissioning/record_db.h"
#include "monitor/frame_renderer.h"
#include "monitor/frame_report.h"
#include "monitor/health_report.h"
#include "monitor/monitor_session.h"
#include "monitor/multicast_receiver.h"
#include "monitor/png_writer.h"
#include "monitor/wiring_loader.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>

namespace lumagrid::cli {
namespace {

namespace mon = lumagrid::monitor;

// Receives the controllers' datagrams from the multicast group and reports on them, either frame
// by frame or as a health check of the network. In both modes the receiver's callback pushes
// datagrams into a MonitorSession, from which the main loop takes frames or health reports. The
// loops end on a signal, a time limit or, for frames, a count; then the receiver is stopped before
// the final figures are read. Reports go to stdout and remarks to stderr, so the output can be
// piped. UsageError carries every refusal, including a failed join, up to RunMonitor.
constexpr const char* kMonitorHelp =
    "usage: lumagrid-cli monitor [--interface ADDR] [--wiring FILE] [--frames N] [--timeout SECONDS]\n"
    "                            [--json] [--png OUT]\n"
    "       lumagrid-cli monitor --health [--interface ADDR] [--seconds N] [--wiring FILE] [--json]\n"
    "                            [--record FILE.lpx [--operator NAME]]\n"
    "Joins 224.1.1.1 port 20823 on the local address ADDR (default 127.0.0.1), checks every datagram\n"
    "against the frame protocol and prints a line per frame.\n"
    "  --wiring FILE      map each frame back to the picture of the installation\n"
    "  --frames N         stop after N frames\n"
    "  --timeout SECONDS  stop after SECONDS (fewer than N frames by then is a failure)\n"
    "  --json             one JSON object per frame instead of a line\n"
    "  --png OUT          write the last frame's picture: the cells' colours with white added (with\n"
    "                     --wiring), the 256 grey levels of a grey-level test frame, or else one row\n"
    "                     of RGB pixels per port\n"
    "Exits 0 when every frame was valid, 1 when a violation was seen (or frames were missing), 2 on\n"
    "bad arguments or when the group cannot be joined.\n"
    "\n"
    "With --health it checks the network instead of showing frames: per controller the passes it\n"
    "appeared in, incomplete passes (a datagram of its run lost, ports shorter than the wiring file says\n"
    "or than usual), passes it missed, passes a second, the interval between its passes (median, p99,\n"
    "max), the senders of its datagrams and whether it fell silent. A table at the end (and every second\n"
    "on a terminal); with --json the last line is one JSON object.\n"
    "  --seconds N        listen N seconds (default: until interrupted)\n"
    "  --record FILE.lpx  keep the check in the commissioning record of that wiring file (its lengths\n"
    "                     are the ones expected unless --wiring names another file)\n"
    "  --operator NAME    who ran the check, for the record (default: $USER)\n"
    "Exits 0 when nothing is wrong, 1 when a problem was seen (two senders for a controller, lost or\n"
    "incomplete passes, silence, stalls, violations, datagrams the monitor itself dropped), 2 on bad\n"
    "arguments.\n";

// Polled by both listening loops and never cleared, so one signal is enough to end the run.
std::atomic<bool> gStop{false};

// Only sets the flag; the totals, the picture and the record are written by the normal code once
// its loop has ended.
extern "C" void OnSignal(int) {
    gStop = true;
}

// The optional fields tell "not given" from any value: without `frames`, `timeout` or `seconds`
// there is no such limit.
struct Options {
    std::string interfaceAddress = "127.0.0.1";
    std::string wiring;
    std::optional<std::uint64_t> frames;
    std::optional<double> timeout;
    bool json = false;
    std::string png;
    bool health = false;
    std::optional<unsigned> seconds;
    std::string record;
    // Optional so that a name given as empty text is kept as such, while a missing one falls back
    // to $USER.
    std::optional<std::string> operatorName;
};

// Reads all arguments first and only then tests which ones go together, so their order does not
// matter. A value outside its range is refused during the reading.
Options ParseOptions(int argc, char** argv) {
    Options o;
    Args args(argc, argv);
    while (!args.Done()) {
        const std::string_view arg = args.Take();
        if (arg == "--interface")
            o.interfaceAddress = args.Value(arg);
        else if (arg == "--wiring")
            o.wiring = args.Value(arg);
        else if (arg == "--frames")
            o.frames = ParseNumber<std::uint64_t>(args.Value(arg), "--frames", 1, 1'000'000'000);
        else if (arg == "--timeout")
            o.timeout = ParseNumber<unsigned>(args.Value(arg), "--timeout", 1, 86'400);
        else if (arg == "--json")
            o.json = true;
        else if (arg == "--png")
            o.png = args.Value(arg);
        else if (arg == "--health")
            o.health = true;
        else if (arg == "--record")
            o.record = args.Value(arg);
        else if (arg == "--operator")
            o.operatorName = args.Value(arg);
        else if (arg == "--seconds")
            o.seconds = ParseNumber<unsigned>(args.Value(arg), "--seconds", 1, 86'400);
        else
            throw UsageError{"unknown argument \"" + std::string(arg) + "\"; see --help"};
    }
    if (o.health && (o.frames || o.timeout || !o.png.empty()))
        throw UsageError{"--health listens for --seconds and shows no frames: --frames, --timeout and --png "
                         "do not go with it"};
    if (!o.health && o.seconds)
        throw UsageError{"--seconds goes with --health; frames are counted with --frames and --timeout"};
    if (!o.health && !o.record.empty())
        throw UsageError{"--record keeps a network check: it goes with --health"};
    // The test above has already tied --record to --health, so --operator in effect needs both.
    if (o.record.empty() && o.operatorName)
        throw UsageError{"--operator names who ran a check kept with --record"};
    // The record's file also serves as the wiring file unless --wiring names another. This comes
    // after the tests, which have to see only what the user gave.
    if (o.wiring.empty())
        o.wiring = o.record;
    return o;
}

// Never returns nullptr: an unusable file becomes a UsageError with the loader's reason. Callers
// that have no wiring file pass nullptr themselves instead of calling this.
std::shared_ptr<const mon::FrameMapper> LoadWiring(const std::string& path) {
    mon::MonitorWiring wiring = mon::LoadMonitorWiring(path);
    if (!wiring.mapper)
        throw UsageError{path + " is not a usable wiring file: " + wiring.error};
    // The mapper is a member of a local object, which a plain return would copy, so the move is
    // written out.
    return std::move(wiring.mapper);
}

// Keeps a reference to the options, which must outlive it.
class MonitorRun {
public:
    MonitorRun(const Options& options, std::shared_ptr<const mon::FrameMapper> mapper)
        : options_(options), renderer_(std::move(mapper)) {}

    // Prints one frame and remembers what --png needs. Returns whether the frame was valid.
    bool Show(const mon::DecodedFrame& frame) {
        // The renderer takes the frame first, since the report on the next line reads its mapped()
        // and grey() results.
        renderer_.Take(frame);
        // Points at the frame without owning it, so it is used up within this call; the caller may
        // recycle the frame afterwards.
        const mon::FrameReport report{&frame, renderer_.mapped(), renderer_.grey()};
        const std::string text = options_.json ? mon::FrameJson(report) + "\n" : mon::FrameText(report);
        std::fputs(text.c_str(), stdout);
        // Without the flush, output into a pipe or a file would sit in the buffer and a reader
        // would see the frames late.
        std::fflush(stdout);
        // A file is seen as written: each grey level gets a tile of 16 x 16 pixels.
        constexpr int kGreyTile = 16;
        // Any frame may turn out to be the last, so each one is rendered over the one before.
        // Without --png that work is saved.
        if (!options_.png.empty())
            picture_ = renderer_.Render(frame, kGreyTile);
        return frame.valid();
    }

    // Empty until a frame has been shown with --png, which is how WritePicture knows that none
    // arrived.
    const mon::RgbPicture& picture() const { return picture_; }

private:
    const Options& options_;
    mon::FrameRenderer renderer_;
    mon::RgbPicture picture_;
};

using Clock = std::chrono::steady_clock;

std::unique_ptr<mon::MulticastReceiver> OpenReceiver(const Options& options) {
    std::string error;
    auto receiver = mon::MulticastReceiver::Open(options.interfaceAddress, error);
    if (!receiver)
        throw UsageError{"cannot join 224.1.1.1:20823 on " + options.interfaceAddress + ": " + error};
    return receiver;
}

// The record a health check is kept in (--record), opened before listening: a refused record is said at
// once, not after the check. nullptr without --record.
std::unique_ptr<commissioning::RecordDatabase> OpenCheckRecord(const Options& options) {
    if (options.record.empty())
        return nullptr;
    commissioning::RecordDatabase::OpenError refused;
    auto record = commissioning::RecordDatabase::Open(options.record, refused);
    if (!record)
        throw UsageError{refused.message};
    return record;
}

// Keeps the check in the record; 0, or 2 when the record would not take it.
int KeepCheck(commissioning::RecordDatabase& record, const mon::HealthReport& report, std::int64_t started,
              const Options& options) {
    // Nothing in the programs changes the environment, so reading it cannot race with a change.
    const char* user = std::getenv("USER"); // NOLINT(concurrency-mt-unsafe)
    // The --operator name comes first, then $USER, then empty text. The null test matters because
    // a std::string cannot be built from a null pointer.
    const std::string who = options.operatorName.value_or(user != nullptr ? user : "");
    try {
        commissioning::NetworkCheckTable(record).Add(
            commissioning::CheckFromHealth(report, started, who, commissioning::HostName()));
    } catch (const commissioning::DatabaseError& e) {
        // Goes to stderr so that with --json the report object stays the last line on stdout.
        std::fprintf(stderr, "lumagrid-cli monitor: the check was not kept in %s: %s\n",
                     record.path().c_str(), e.what());
        return 2;
    }
    std::fprintf(stderr, "lumagrid-cli monitor: check kept in %s\n", record.path().c_str());
    return 0;
}

// lumagrid-cli monitor --health: listens, keeps the health of every controller, and prints it at the end
// (and every second on a terminal).
int WatchHealth(const Options& options) {
    // The session gets only a raw pointer to the mapper. This owner is declared before the session
    // and therefore destroyed after it.
    const std::shared_ptr<const mon::FrameMapper> mapper =
        options.wiring.empty() ? nullptr : LoadWiring(options.wiring);
    const std::unique_ptr<commissioning::RecordDatabase> record = OpenCheckRecord(options);
    // Wall-clock time, for the record only; durations and limits below use the steady clock, which
    // a change of the system time does not shift.
    const std::int64_t started = std::time(nullptr);
    auto receiver = OpenReceiver(options);
    // No one takes the frames: the newest waits and is replaced, its buffers reused.
    mon::MonitorSession session(1);
    session.SetWiring(mapper.get());
    session.MarkListening();
    // The callback refers to the session, so Stop has to be called before the session is
    // destroyed.
    receiver->Start([&session](std::span<const std::uint8_t> datagram, const mon::Arrival& arrival) {
        session.Push(datagram, arrival);
    });

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    const Clock::time_point start = Clock::now();
    // Without --seconds there is no end, and only a signal stops the loop.
    const auto end =
        options.seconds ? std::optional(start + std::chrono::seconds(*options.seconds)) : std::nullopt;
    const bool terminal = isatty(STDOUT_FILENO) != 0;
    Clock::time_point nextTable = start + std::chrono::seconds(1);
    // The flag and the end time are looked at about every 20 ms, which bounds how long a stop
    // takes to be noticed.
    while (!gStop && (!end || Clock::now() < *end)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (terminal && Clock::now() >= nextTable) {
            // Steps from the planned time and not from now, so delays do not add up: a table due
            // at 1.000 s but printed at 1.015 s is still followed by one due at 2.000 s.
            nextTable += std::chrono::seconds(1);
            const std::string table =
                mon::HealthTable(session.Health(Clock::now(), receiver->KernelDrops())) + "\n";
            std::fputs(table.c_str(), stdout);
            std::fflush(stdout);
        }
    }
    // Receiving ends before the closing time and the drop count are read, so the final report
    // describes a finished run.
    receiver->Stop();
    const Clock::time_point stopped = Clock::now();
    const mon::HealthReport report = session.Health(stopped, receiver->KernelDrops());
    const std::string text = options.json ? mon::HealthJson(report) + "\n" : mon::HealthTable(report);
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
    // The report is already printed at this point, so a record that fails to take it does not lose
    // it. That failure's status 2 takes precedence over the 1 for problems found.
    if (record) {
        if (int rc = KeepCheck(*record, report, started, options))
            return rc;
    }
    return report.problems.empty() ? 0 : 1;
}

// Says what arrived on stderr; false when frames asked for did not arrive or the receive buffer dropped
// datagrams.
bool PrintTotals(mon::MonitorSession& session, const mon::MulticastReceiver& receiver, std::uint64_t shown,
                 const Options& options) {
    const mon::DecoderTotals totals = session.Totals();
    std::fprintf(stderr,
                 "lumagrid-cli monitor: %llu frames shown, %llu datagrams, %llu bytes, %llu violations, "
                 "%llu datagrams dropped by the receive buffer (%d bytes)%s\n",
                 static_cast<unsigned long long>(shown), static_cast<unsigned long long>(totals.datagrams),
                 static_cast<unsigned long long>(totals.bytes),
                 static_cast<unsigned long long>(totals.violations),
                 static_cast<unsigned long long>(receiver.KernelDrops()), receiver.receiveBufferBytes(),
                 session.JoinedMidStream() ? "; joined in the middle of a frame, its rest was skipped" : "");
    if (totals.droppedChunks > 0)
        std::fprintf(stderr,
                     "lumagrid-cli monitor: %llu chunks dropped: their frames held more port data than any "
                     "layout sends\n",
                     static_cast<unsigned long long>(totals.droppedChunks));
    bool complete = true;
    // Falling short counts only when a number was asked for: 7 frames with --frames 10 is a
    // failure, but a run without --frames may be interrupted after any number.
    if (options.frames && shown < *options.frames) {
        std::fprintf(stderr, "lumagrid-cli monitor: %llu of %llu frames arrived\n",
                     static_cast<unsigned long long>(shown),
                     static_cast<unsigned long long>(*options.frames));
        complete = false;
    }
    // Datagrams dropped by the receive buffer make the run fail even if every frame shown was
    // valid, since what they held was never checked.
    return complete && receiver.KernelDrops() == 0;
}

// Writes the picture of the last frame as a PNG; false (said on stderr) when none arrived or it could not
// be written.
bool WritePicture(const std::string& png, const mon::RgbPicture& picture) {
    if (picture.rgb.empty()) {
        std::fprintf(stderr, "lumagrid-cli monitor: no frame arrived, %s not written\n", png.c_str());
        return false;
    }
    std::string error;
    if (!mon::WritePng(png, picture.width, picture.height, picture.rgb, error)) {
        std::fprintf(stderr, "lumagrid-cli monitor: %s\n", error.c_str());
        return false;
    }
    return true;
}

// Order matters at both ends: the wiring file is loaded before the group is joined, so a bad one
// is refused at once, and after the loop the receiver is stopped before the leftover frames are
// drained.
int Monitor(const Options& options) {
    if (options.health)
        return WatchHealth(options);
    MonitorRun run(options, options.wiring.empty() ? nullptr : LoadWiring(options.wiring));
    auto receiver = OpenReceiver(options);
    // Unlike in the health check, frames are taken out here, so there is room for them to wait
    // while earlier ones are printed.
    mon::MonitorSession session(1024);
    session.MarkListening();
    receiver->Start([&session](std::span<const std::uint8_t> datagram) { session.Push(datagram); });

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // The limit is held in floating-point seconds, which do not convert to the clock's whole ticks
    // without an explicit cast.
    const auto deadline =
        options.timeout ? std::optional(Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                           std::chrono::duration<double>(*options.timeout)))
                        : std::nullopt;
    std::uint64_t shown = 0;
    bool allValid = true;
    // True while more frames are to be shown: with --frames 3 it holds at 0, 1 and 2 shown and
    // fails at 3. Without --frames it always holds.
    auto wanted = [&] { return !options.frames || shown < *options.frames; };
    while (wanted() && !gStop && (!deadline || Clock::now() < *deadline)) {
        // The short wait lets the loop look at the signal and the deadline even when nothing
        // arrives.
        auto frame = session.WaitFrame(std::chrono::milliseconds(50));
        if (!frame)
            continue;
        // Show stands on the left so that it runs for every frame; the other way round, nothing
        // would be printed after the first invalid one.
        allValid = run.Show(*frame) && allValid;
        ++shown;
        session.Recycle(std::move(frame));
    }
    receiver->Stop();
    // Frames that were already complete when we stopped, and the one cut short, are shown too: the
    // installer asked to see what arrived.
    if (wanted()) {
        // Hands over the unfinished frame as well. It counts towards the exit status like any
        // other, so it can turn the result into 1.
        session.Flush();
        while (wanted()) {
            // A wait of zero takes only what is already there; with the receiver stopped, nothing
            // more will come.
            auto frame = session.WaitFrame(std::chrono::milliseconds(0));
            if (!frame)
                break;
            allValid = run.Show(*frame) && allValid;
            ++shown;
        }
    }

    // Reads as (PrintTotals(...) && allValid) ? 0 : 1, with the call first so that the totals are
    // printed even after an invalid frame.
    int status = PrintTotals(session, *receiver, shown, options) && allValid ? 0 : 1;
    // The picture is written whatever the status so far, and failing to write it gives 1 even when
    // every frame was valid.
    if (!options.png.empty() && !WritePicture(options.png, run.picture()))
        return 1;
    return status;
}

} // namespace
} // namespace lumagrid::cli

int RunMonitor(int argc, char** argv) {
    using namespace lumagrid::cli;
    // Help is looked for before any parsing, so it is shown even beside arguments that would be
    // refused. The scan starts at 1 because argv[0] is the subcommand's name.
    for (int i = 1; i < argc; ++i) {
        if (IsHelp(argv[i]))
            return ShowHelp(kMonitorHelp);
    }
    try {
        return Monitor(ParseOptions(argc, argv));
    } catch (const UsageError& e) {
        return Refuse("monitor", e.message);
    }
}

// lumagrid-cli camcheck: finds the wiring faults of an installation with one camera.
#include "args.h"
#include "commands.h"

#include "camera/camera_source.h"
#include "camera/capture.h"
#include "camera/diagnosis.h"
#include "camera/document_patterns.h"
#include "camera/locate.h"
#include "document/lumagrid_doc.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/core/utils/logger.hpp>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <mutex>
#include <thread>

namespace lumagrid::cli {
namespace {

// Checks the wiring of an installation by showing coded frames on its lights and comparing a
// camera's pictures with the wiring file. Control runs from the argument loop into Check, which
// loads the file, opens the camera and then the network, takes the pictures, locates the lights
// and prints a diagnosis. A refusal on the way ends with one stderr line and status 2. A signal
// only sets a shared flag, which the capture code polls through a callback, so the lights are
// restored on an interrupted run too.
constexpr const char* kHelp =
    "usage: lumagrid-cli camcheck FILE --address ADDR --camera SOURCE [--controllers LIST] [--json]\n"
    "Shows coded patterns on the lights of the chosen controllers, watches them with one camera and\n"
    "reports per port what is wired otherwise than the file says: missing lights, a data line dead from\n"
    "a light on, swapped cables, a strip fed from its far end, a run offset by some lights, another\n"
    "colour order, misplaced lights. The lights show what they showed before when it ends.\n"
    "  --address ADDR      local address to stream from\n"
    "  --camera SOURCE     http://HOST:PORT/PATH (an MJPEG stream, as phone camera apps serve it) or\n"
    "                      /dev/videoN (a V4L2 camera)\n"
    "  --controllers LIST  controllers to check, numbered from 1, comma-separated (default: all)\n"
    "  --json              one JSON object on stdout instead of the table\n"
    "Exit status: 0 every port as the file says, 1 a fault found, 2 a refused input, no camera or no\n"
    "usable picture.\n";

// Set by SIGINT and SIGTERM: the check stops at the next picture and gives the lights back.
std::atomic<bool> interrupted{false};
// The signal handler writes this flag. An atomic built on a lock could deadlock there if the
// signal arrived while the interrupted thread held that lock, so the build fails on such a
// platform.
static_assert(std::atomic<bool>::is_always_lock_free);

// Does nothing but the store, because printing, allocating or locking is not allowed in a signal
// handler.
extern "C" void OnInterrupt(int) {
    interrupted.store(true);
}

// The flags stay zero, so the handler remains installed after the first signal, and a second
// Ctrl+C again only sets the flag instead of ending the process before the lights are restored.
void CatchInterrupts() {
    struct sigaction action {};
    action.sa_handler = OnInterrupt;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// Turns the 1-based list into 0-based indices in the order given: "1,3" with four controllers
// gives {0, 2}. A number outside 1 to `count`, or an empty piece as in "1,,3", throws UsageError
// from ParseNumber.
std::vector<std::int32_t> ParseControllers(const std::string& list, std::size_t count) {
    std::vector<std::int32_t> out;
    std::string_view rest(list);
    while (true) {
        const auto comma = rest.find(',');
        // Without a comma the position is npos, and substr then takes all that is left, which is
        // how the last number is read.
        const auto number = ParseNumber<std::int32_t>(rest.substr(0, comma), "--controllers", 1,
                                                      static_cast<std::int32_t>(count));
        out.push_back(number - 1);
        if (comma == std::string_view::npos) {
            break;
        }
        // For "1,3" the comma is at 1, so two characters go and "3" remains. After a trailing
        // comma nothing remains, and the next round refuses the empty text.
        rest.remove_prefix(comma + 1);
    }
    return out;
}

// Waits until the sender has sent what was submitted last: two whole passes from now.
void LetPaintReachTheWire(const CLumagridDoc& document) {
    // One pass is not enough, because the pass under way now may have started before the last
    // submission. If 10 are complete, pass 11 may still carry the old picture, while pass 12
    // begins after it.
    const std::uint64_t target = document.engine.CompletedPasses() + 2;
    // Bounds the wait, so that a sender that completes no passes cannot hang the command. Running
    // out of time is not reported.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (document.engine.CompletedPasses() < target && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// An empty string means the option was not given.
struct Options {
    std::string file, address, camera, controllers;
    bool json = false;
};

// What the camera took of the plan's frames.
struct Taken {
    std::vector<cv::Mat> pictures;
    camera::CameraTiming timing;
    // Includes the restoring of the lights and the wait for it to be sent, not just the capture.
    std::chrono::milliseconds took{0};
};

// Shows the plan's frames through the document and takes their pictures; whatever happens, the lights
// get back what they showed before, and that reaches the wire before this returns.
bool TakeCheckPictures(CLumagridDoc& document, const camera::CheckLights& plan, camera::CameraSource& source,
                       const std::vector<camera::PlannedFrame>& frames, Taken& taken, std::string& error) {
    const auto started = std::chrono::steady_clock::now();
    bool ok = false;
    {
        // Lives in a block of its own so that it is restored and destroyed before the final wait
        // for the sender.
        camera::DocumentPatterns patterns(document, plan);
        // Refers to `patterns`, so it must not be called after this block.
        const camera::ShowFrame show = [&](const camera::PlannedFrame& f) { patterns.Show(f); };
        camera::CaptureOptions capture;
        capture.cancelled = [] { return interrupted.load(); };
        // Until here a signal simply ends the process. From here on lights may have been changed,
        // so a signal has to lead through Restore instead.
        CatchInterrupts();
        try {
            // The timing comes first because TakePictures works with the measured values. If
            // measuring fails, no pictures are taken and `error` keeps its reason.
            ok = camera::MeasureTiming(source, show, capture, taken.timing, error) &&
                 camera::TakePictures(source, show, frames, taken.timing, capture, taken.pictures, error);
        } catch (const cv::Exception& e) {
            // A picture OpenCV could not work with: said like any other unusable picture.
            error = std::string("the camera's pictures cannot be used: ") + e.what();
            ok = false;
        }
        // Stands after the try block so that success, failure, interruption and an OpenCV
        // exception all pass through it.
        patterns.Restore();
    }
    // The callers return soon afterwards and the process ends with them, so without this wait the
    // restored picture might not be sent.
    LetPaintReachTheWire(document);
    taken.took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    return ok;
}

void PrintReport(const camera::CheckReport& report, const camera::LocateResult& located, const Taken& taken,
                 bool json) {
    // With --json the report object is the only thing written to stdout; the capture figures
    // appear only in the text form.
    if (json) {
        std::fputs(camera::ReportJson(report).c_str(), stdout);
        return;
    }
    std::printf("camera latency %lld ms, a picture every %lld ms; %zu patterns in %.1f s; %zu of %zu lit "
                "spots decoded, %zu agree with the view\n",
                static_cast<long long>(taken.timing.latency.count()),
                static_cast<long long>(taken.timing.period.count()), taken.pictures.size(),
                static_cast<double>(taken.took.count()) / 1000.0, located.decoded, located.blobs,
                located.inliers);
    std::fputs(camera::ReportTable(report).c_str(), stdout);
}

// The order of steps makes refusals cheap: the file, the controller list, the number of lights and
// the camera are checked before the network is opened, so none of these failures touches the
// lights.
int Check(const Options& options) {
    // The check's picture work is small and runs between pictures; OpenCV's own thread pool would only
    // compete with the sender thread for the installer's laptop.
    cv::setNumThreads(0);
    // Errors go to stderr as one line of ours; OpenCV's own warnings would come beside them.
    cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_SILENT);
    CLumagridDoc document;
    if (!document.LoadWiring(options.file)) {
        return Refuse("camcheck", options.file + ": " + document.engine.LastLoadError());
    }
    // Stays empty without --controllers, which stands for all controllers.
    std::vector<std::int32_t> chosen;
    if (!options.controllers.empty()) {
        chosen = ParseControllers(options.controllers, document.engine.controllers().size());
    }
    const camera::CheckLights plan = camera::CollectLights(document.engine.controllers(), chosen);
    if (plan.lights.size() < camera::kMinDecodedLights) {
        return Refuse("camcheck", "the chosen controllers have " + std::to_string(plan.lights.size()) +
                                      " lights; the check needs at least " +
                                      std::to_string(camera::kMinDecodedLights));
    }
    std::string error;
    const auto source = camera::OpenCamera(options.camera, error);
    if (!source) {
        return Refuse("camcheck", error);
    }
    if (document.OpenNetwork(options.address) != 0) {
        return Refuse("camcheck", "cannot open the output on " + options.address + ": " +
                                      document.engine.LastEndpointError());
    }
    const auto frames = camera::PlanFrames(plan.lights.size());
    Taken taken;
    if (!TakeCheckPictures(document, plan, *source, frames, taken, error)) {
        return Refuse("camcheck", error);
    }
    // Declared outside the try block so that a thrown exception and an ordinary failure meet in
    // the same test below.
    camera::LocateResult located;
    try {
        located = camera::LocateAndDecide(plan, frames, taken.pictures);
    } catch (const cv::Exception& e) {
        located.error = std::string("the camera's pictures cannot be used: ") + e.what();
    }
    if (!located.ok) {
        return Refuse("camcheck", located.error);
    }
    const camera::CheckReport report = camera::Diagnose(plan, located.observations);
    PrintReport(report, located, taken, options.json);
    return report.ok() ? 0 : 1;
}

} // namespace
} // namespace lumagrid::cli

// The file and the options may come in any order. A repeated option keeps its last value, while a
// second file is refused.
int RunCamcheck(int argc, char** argv) {
    using namespace lumagrid::cli;
    // Also covers Check, because ParseControllers throws UsageError only once the file is loaded
    // and the number of controllers is known.
    try {
        Args args(argc, argv);
        Options options;
        while (!args.Done()) {
            std::string_view a = args.Take();
            if (IsHelp(a))
                return ShowHelp(kHelp);
            if (a == "--address")
                options.address = args.Value(a);
            else if (a == "--camera")
                options.camera = args.Value(a);
            else if (a == "--controllers")
                options.controllers = args.Value(a);
            else if (a == "--json")
                options.json = true;
            else
                TakeWiringFile(a, options.file);
        }
        // Required arguments are tested after the loop, since only then is it known that they are
        // absent.
        RequireWiringFile(options.file);
        if (options.address.empty())
            throw UsageError{"--address is required"};
        if (options.camera.empty())
            throw UsageError{"--camera is required (http://HOST:PORT/PATH or /dev/videoN)"};
        return Check(options);
    } catch (const UsageError& e) {
        return Refuse("camcheck", e.message);
    }
}

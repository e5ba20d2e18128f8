// lumagrid-cli camcheck against the simulated camera: the lights' datagrams on the group, the camera's
// pictures over HTTP. Runs only in a loopback-only namespace.
#include "netns_guard.h"
#include "run_process.h"
#include "simulated_camera.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <thread>

namespace lumagrid::camera {
namespace {

using testing::AsBuilt;
using testing::CameraBehaviour;
using testing::SimulatedCamera;

// Indexes into plan_.ports, which runs through the four ports of controller 1 and then those of
// controller 2: controller 2, port 3 is 4 + 2 = 6. Index 1 has no name because no test refers to
// that port by itself.
constexpr std::size_t kC1P1 = 0, kC1P3 = 2, kC1P4 = 3, kC2P1 = 4, kC2P2 = 5, kC2P3 = 6, kC2P4 = 7;

// Each test starts the real lumagrid-cli as a child process and judges it by its exit code, its
// output and the last frame the simulated camera saw. The exit codes expected here are 0 for no
// fault, 1 for at least one fault and 2 for a check that could not be carried out.
class Camcheck : public ::testing::Test {
protected:
    void SetUp() override {
        LUMAGRID_REQUIRE_LOOPBACK_ONLY();
        // The child reads the wiring from disk, so the file has to be written before a test starts
        // the program.
        lumagrid::testing::WriteWiringFile(file_, spec_);
    }

    // Starts a camera in front of the facade as built, then runs camcheck against it.
    lumagrid::testing::ProcessResult Run(const AsBuilt& built, CameraBehaviour behaviour, bool json = true,
                                         std::vector<std::string> more = {}) {
        // Kept in the fixture rather than in a local, so that the camera is still there after the
        // child has ended and ExpectLightsRestored can ask it for the last frame.
        camera_ = std::make_unique<SimulatedCamera>(spec_, built, testing::FacadeView(12, 8), behaviour);
        std::string error;
        // EXPECT and not ASSERT: a fatal assertion returns without a value, which does not compile
        // in a function that returns a result.
        EXPECT_TRUE(camera_->Start(error)) << error;
        std::vector<std::string> args = {LUMAGRID_CLI, "camcheck", file_.string(), "--address",
                                         "127.0.0.1",  "--camera", camera_->url()};
        if (json) {
            args.push_back("--json");
        }
        args.insert(args.end(), more.begin(), more.end());
        return lumagrid::testing::RunProcess(args);
    }

    // The lights were given back what they showed before the check: dark, after a fresh load.
    void ExpectLightsRestored() const {
        // The emptiness check must come first. Without it, a camera that saw no frame at all would
        // pass, because an empty list equals the list of zero dark lights built for the
        // comparison.
        const std::vector<LightColor> last = camera_->LastSent();
        ASSERT_FALSE(last.empty()) << "the camera saw frames on the group";
        EXPECT_EQ(last, std::vector<LightColor>(last.size(), 0));
    }

    // The order of these members matters: plan_ is computed from spec_ and file_ from dir_, and
    // members are initialised in the order they are declared.
    lumagrid::testing::WiringSpec spec_ = testing::FacadeSpec(12);
    CheckLights plan_ = testing::PlanOf(spec_);
    lumagrid::testing::TempDir dir_;
    std::filesystem::path file_ = dir_.File("facade.lpx");
    std::unique_ptr<SimulatedCamera> camera_;
};

TEST_F(Camcheck, FacadeWithSeveralFaultsGetsEveryFindingInJson) {
    AsBuilt built(plan_);
    // Every fault sits on ports of its own, so each port can have at most one finding, and
    // controller 1, port 2 stays as planned to show that its neighbours' faults do not spill over.
    built.Swap(plan_, kC1P1, kC1P3).Reverse(plan_, kC2P1).Offset(plan_, kC2P3, -1).DeadFrom(plan_, kC2P4, 9);
    built.Missing(plan_, kC1P4, {3}).Order(plan_, kC2P2, "BRG");
    const auto r = Run(built, CameraBehaviour{});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1);
    // Seen is 12 even for the port that is dead from light 9: a dark light whose place is in the
    // picture counts as seen, and only lights outside the picture would go to notSeen.
    auto port = [](int c, int p, const std::string& findings) {
        return "{\"controller\": " + std::to_string(c) + ", \"port\": " + std::to_string(p) +
               ", \"lights\": 12, \"seen\": 12, \"verdict\": \"" + (findings.empty() ? "ok" : "fault") +
               "\", \"findings\": [" + findings + "], \"notSeen\": []}";
    };
    // The whole output is compared, so key order, blanks and the final newline are all fixed by
    // this test. Both ends of the swap report it, each naming the other port.
    EXPECT_EQ(r.out, "{\"lights\": 96, \"seen\": 96, \"ports\": [" +
                         port(1, 1, R"({"kind": "swapped", "with": {"controller": 1, "port": 3}})") + ", " +
                         port(1, 2, "") + ", " +
                         port(1, 3, R"({"kind": "swapped", "with": {"controller": 1, "port": 1}})") + ", " +
                         port(1, 4, R"({"kind": "missing", "lights": [3]})") + ", " +
                         port(2, 1, R"({"kind": "reversed"})") + ", " +
                         port(2, 2, R"({"kind": "colour-order", "order": "BRG"})") + ", " +
                         port(2, 3, R"({"kind": "offset", "by": -1})") + ", " +
                         port(2, 4, R"({"kind": "dead-from", "light": 9})") + "]}\n");
    ExpectLightsRestored();
}

TEST_F(Camcheck, SlowCameraThatDropsPicturesStillFindsTheFault) {
    AsBuilt built(plan_);
    built.Offset(plan_, kC2P3, 1);
    CameraBehaviour slow;
    // At 10 pictures a second a picture comes every 100 ms, so a latency of 150 ms is longer than
    // the gap between two pictures.
    slow.fps = 10;
    slow.dropEvery = 4;
    slow.latency = std::chrono::milliseconds(150);
    const auto r = Run(built, slow, false);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 1) << r.out;
    // The text table is matched with its column blanks, so a change of a column's width fails
    // here.
    EXPECT_NE(r.out.find("         2     3      12    12  fault    offset by 1\n"), std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("96 of 96 lights seen; faults found"), std::string::npos) << r.out;
    ExpectLightsRestored();
}

TEST_F(Camcheck, ChosenControllerAsPlannedExitsZero) {
    AsBuilt built(plan_);
    built.Reverse(plan_, kC1P1); // not checked: controller 1 is not chosen
    // Two controllers with 48 lights each are in the file; choosing one must also bring the total
    // in the summary down to 48.
    const auto r = Run(built, CameraBehaviour{}, false, {"--controllers", "2"});
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.exitCode, 0) << r.out;
    // The last row and the summary are searched as one string, which also proves that nothing is
    // printed between them. The blanks after "ok" are part of the row.
    EXPECT_NE(r.out.find("         2     4      12    12  ok       \n48 of 48 lights seen; no fault found"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("         1     1"), std::string::npos) << r.out;
}

TEST_F(Camcheck, UnusableCameraOrPictureSaysWhyAndRestoresTheLights) {
    struct Case {
        const char* name;
        std::function<void(AsBuilt&)> built;
        CameraBehaviour behaviour;
        std::string error;
        bool lightsShown; // the check got as far as painting
    };
    // Leaves only the first `lights` lights of the first port alive and kills every other port
    // from light 1. With 7, the first port is dead from light 8; with 0, the whole facade is dark.
    auto wireOnly = [this](int lights) {
        return [this, lights](AsBuilt& b) {
            for (std::size_t p = 0; p < plan_.ports.size(); ++p)
                b.DeadFrom(plan_, p, p == 0 ? lights + 1 : 1);
        };
    };
    CameraBehaviour stops;
    // Has to be late enough for camcheck to have begun painting, as the case expects, and early
    // enough that the check is not finished.
    stops.stopAfter = 70;
    // The camera behaviours in braces are filled by position, so the order of the fields in
    // CameraBehaviour matters here.
    const std::vector<Case> cases = {
        {"a web page, not a stream",
         [](AsBuilt&) {},
         {30, std::chrono::milliseconds(60), 0, 0, CameraBehaviour::Serves::WebPage},
         "not an MJPEG stream",
         false},
        {"pictures that are not JPEG",
         [](AsBuilt&) {},
         {30, std::chrono::milliseconds(60), 0, 0, CameraBehaviour::Serves::Garbage},
         "not a JPEG",
         false},
        {"nothing lit", wireOnly(0), {}, "shows nothing lit", true},
        {"fewer than eight lights decode", wireOnly(7), {}, "only 7 lights showed a readable code", true},
        {"the camera stops mid-check", [](AsBuilt&) {}, stops, "the camera stopped during the check", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, since the fault calls change the object and would otherwise
        // pile up from case to case.
        AsBuilt built(plan_);
        c.built(built);
        const auto r = Run(built, c.behaviour);
        EXPECT_EQ(r.exitCode, 2);
        // JSON was asked for, yet a failed check must leave standard output empty so that a reader
        // never gets half a report.
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("lumagrid-cli camcheck: ")) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line";
        // ExpectLightsRestored demands at least one frame, so it can only be asked of the cases
        // that got as far as painting.
        if (c.lightsShown) {
            ExpectLightsRestored();
        }
    }
}

TEST_F(Camcheck, InterruptedCheckGivesTheLightsBack) {
    // Run() is of no use here because it returns only when the child has ended, and this test
    // needs the process id while the check is running.
    camera_ = std::make_unique<SimulatedCamera>(spec_, AsBuilt(plan_), testing::FacadeView(12, 8),
                                                CameraBehaviour{});
    std::string error;
    ASSERT_TRUE(camera_->Start(error)) << error;
    const std::filesystem::path errFile = dir_.File("err.txt");
    std::vector<std::string> args = {LUMAGRID_CLI, "camcheck", file_.string(), "--address",
                                     "127.0.0.1",  "--camera", camera_->url()};
    const pid_t pid = fork();
    if (pid == 0) {
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Sends the child's standard error to the file, which the parent reads once the child is
        // gone.
        dup2(fd, 2);
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and buffered output copied
        // from the test process, and 127 cannot be mistaken for the expected 2.
        _exit(127);
    }
    // Well into the check (it takes several seconds), whatever it is doing then.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    kill(pid, SIGINT);
    int status = 0;
    waitpid(pid, &status, 0);
    // A process killed by SIGINT has no exit status, so WEXITSTATUS below means something only
    // once this holds.
    ASSERT_TRUE(WIFEXITED(status)) << "the check ends itself, it is not killed";
    EXPECT_EQ(WEXITSTATUS(status), 2);
    std::ifstream in(errFile);
    const std::string err{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(err, "lumagrid-cli camcheck: interrupted\n");
    ExpectLightsRestored();
}

TEST_F(Camcheck, RefusedArgumentsAndAbsentCamera) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    const std::string file = file_.string();
    // No camera is started for these cases. Those that name /dev/video0 expect a complaint about
    // another argument, whether or not the machine has that device. Controller 3 is refused
    // because the wiring has two.
    const std::vector<Case> cases = {
        {{file, "--address", "127.0.0.1"}, "--camera is required"},
        {{file, "--camera", "http://127.0.0.1:1/video"}, "--address is required"},
        {{"--address", "127.0.0.1", "--camera", "/dev/video0"}, "no wiring file given"},
        {{file, "--address", "127.0.0.1", "--camera", "http://127.0.0.1:1/video"}, "cannot reach the camera"},
        {{file, "--address", "127.0.0.1", "--camera", "rtsp://127.0.0.1/video"}, "neither http://"},
        {{file, "--address", "127.0.0.1", "--camera", "/dev/videoX"}, "is not /dev/videoN"},
        {{file, "--address", "127.0.0.1", "--camera", "/dev/video97"}, "there is no camera /dev/video97"},
        {{file, "--address", "127.0.0.1", "--camera", "/dev/video0", "--controllers", "1,3"},
         "--controllers must be a number from 1 to 2"},
        {{dir_.File("none.lpx").string(), "--address", "127.0.0.1", "--camera", "/dev/video0"}, "none.lpx"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {LUMAGRID_CLI, "camcheck"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        SCOPED_TRACE(c.error);
        const auto r = lumagrid::testing::RunProcess(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.out, "");
    }
}

} // namespace
} // namespace lumagrid::camera

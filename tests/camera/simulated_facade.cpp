// A facade with several wiring faults in front of the simulated camera, for trying lumagrid-cli camcheck
// by hand. Writes the facade's wiring file, prints the camera's URL and serves for a while:
//
//   tools/netns-run sh -c 'build/dev/tests/camera/simulated_facade /tmp/facade.lpx > /tmp/url & sleep 1;
//       build/dev/src/cli/lumagrid-cli camcheck /tmp/facade.lpx --address 127.0.0.1 --camera $(cat /tmp/url)'
//
// As built: ports 1 and 3 of controller 1 swapped, light 3 of its port 4 dead, controller 2's port 1
// fed from the far end, its port 2 a BRG strip, its port 3 starting one light early and its port 4's
// data line broken after light 8; the right end of the facade out of the picture.
#include "netns_guard.h"
#include "simulated_camera.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace lumagrid::camera;
    if (argc < 2 || std::string(argv[1]) == "--help") {
        std::fputs("usage: simulated_facade OUT.lpx [SECONDS]   (inside tools/netns-run)\n", stderr);
        return 2;
    }
    if (const std::string others = lumagrid::testing::NonLoopbackInterfaces(); !others.empty()) {
        std::fprintf(stderr,
                     "simulated_facade: refusing to join the group beside %s; run it in tools/netns-run\n",
                     others.c_str());
        return 2;
    }
    const int seconds = argc > 2 ? std::atoi(argv[2]) : 60;
    const auto spec = testing::FacadeSpec(16);
    lumagrid::testing::WriteWiringFile(argv[1], spec);
    const CheckLights plan = testing::PlanOf(spec);
    testing::AsBuilt built(plan);
    built.Swap(plan, 0, 2).Missing(plan, 3, {3}).Reverse(plan, 4).Order(plan, 5, "BRG");
    built.Offset(plan, 6, -1).DeadFrom(plan, 7, 9);
    // Wider than the picture: the last lights of every row are not seen.
    testing::View view = testing::FacadeView(16, 8, {640, 360}, 1.05);
    view.noise = 5;
    view.ambient = 60;
    testing::SimulatedCamera camera(spec, built, view, testing::CameraBehaviour{});
    std::string error;
    if (!camera.Start(error)) {
        std::fprintf(stderr, "simulated_facade: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", camera.url().c_str());
    std::fflush(stdout);
    std::this_thread::sleep_for(std::chrono::seconds(seconds));
    return 0;
}

// Writes a wiring file made by the builder: `make_layout demo OUT` or `make_layout large C L SIDE OUT`.
#include "wiring_builder.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
    using namespace lumagrid::testing;
    std::string kind = argc > 1 ? argv[1] : "";
    try {
        if (kind == "demo" && argc == 3) {
            WriteWiringFile(argv[2], DemoLayout());
            return 0;
        }
        if (kind == "large" && argc == 6) {
            WriteWiringFile(argv[5], LargeLayout(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4])));
            return 0;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "make_layout: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "usage: make_layout demo OUT | make_layout large CONTROLLERS LIGHTS SIDE OUT\n");
    return 2;
}

#include "commands.h"

#include <cstdio>

int RunMonitor(int, char**) {
    std::fprintf(stderr, "lumagrid-cli monitor: not available in this build\n");
    return 2;
}

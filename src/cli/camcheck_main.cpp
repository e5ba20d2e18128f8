// lumagrid-camcheck: the camera check of lumagrid-cli in a program of its own, so that the other
// commands start without loading the camera libraries. lumagrid-cli camcheck runs it with its arguments.
#include "commands.h"

int main(int argc, char** argv) {
    return RunCamcheck(argc, argv);
}

// lumagrid-cli: the headless companion of Lumagrid for installers, scripts and end-to-end tests.
#include "commands.h"
#include "lumagrid_version.h"

#include <cstdio>
#include <cstring>

namespace {

// Picks the subcommand named by the first argument and hands the rest of the command line to it.
// Help and version are answered here, before the command table is searched. The status is the
// subcommand's own, or 2 when the command is absent or unknown.
constexpr const char* kUsage =
    "usage: lumagrid-cli COMMAND [ARGS]\n"
    "\n"
    "commands:\n"
    "  inspect FILE [--json]                       show a wiring file's grid, controllers and ports\n"
    "  send FILE --address ADDR [options]          stream a frame to the controllers\n"
    "  grey --address ADDR --controllers N [...]   stream 16-bit grey levels\n"
    "  monitor [options]                           receive and check what the controllers get\n"
    "  report FILE [--db FILE] --html OUT --csv OUT  write the commissioning report\n"
    "  camcheck FILE --address ADDR --camera SOURCE  find wiring faults with one camera\n"
    "\n"
    "Run 'lumagrid-cli COMMAND --help' for a command's options; 'lumagrid-cli --version' shows the "
    "version.\n";

} // namespace

int main(int argc, char** argv) {
    // Must come first, because everything below reads argv[1].
    if (argc < 2) {
        std::fputs("lumagrid-cli: no command given; run lumagrid-cli --help for the usage\n", stderr);
        return 2;
    }
    // Looks at the first argument only, so "inspect --help" reaches the subcommand's own help.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (std::strcmp(argv[1], "--version") == 0 || std::strcmp(argv[1], "-v") == 0) {
        std::printf("lumagrid-cli %s\n", kLumagridVersion);
        return 0;
    }
    const char* command = argv[1];
    struct Entry {
        const char* name;
        int (*run)(int, char**);
    };
    // A new subcommand needs a row here and a line in the usage text.
    static constexpr Entry kCommands[] = {{"inspect", RunInspect}, {"send", RunSend},
                                          {"grey", RunGrey},       {"monitor", RunMonitor},
                                          {"report", RunReport},   {"camcheck", RunCamcheckProgram}};
    for (const Entry& e : kCommands) {
        // Drops the program's name: for "lumagrid-cli inspect FILE" the subcommand gets argc 2,
        // with "inspect" as argv[0].
        if (std::strcmp(command, e.name) == 0)
            return e.run(argc - 1, argv + 1);
    }
    std::fprintf(stderr, "lumagrid-cli: unknown command \"%s\"; run lumagrid-cli --help\n", command);
    return 2;
}

// The command lines of lumagrid, lumagrid-monitor and lumagrid-cli as a shell sees them. The test runs
// with the xcb platform and no DISPLAY: a program that made its QApplication for --help or --version, or
// for a refused argument, would abort instead of answering.
#include "case_name.h"
#include "run_process.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumagrid::testing {
namespace {

struct CommandCase {
    const char* name;
    std::vector<std::string> argv;
    int exitCode;
    const char* outStart; // what stdout starts with ("" when nothing is printed there)
    const char* errLine;  // what the one line on stderr starts with ("" when stderr stays empty)
};

// Names the case in test output instead of dumping its bytes.
void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.name;
}

class DesktopCommandLine : public ::testing::TestWithParam<CommandCase> {};

TEST_P(DesktopCommandLine, AnswersWithoutWindowOrDisplay) {
    const CommandCase& c = GetParam();
    const ProcessResult r = RunProcess(c.argv);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_EQ(r.out.substr(0, std::string(c.outStart).size()), c.outStart) << r.out;
    if (*c.outStart == '\0') {
        EXPECT_EQ(r.out, "");
    }
    if (*c.errLine == '\0') {
        EXPECT_EQ(r.err, "");
    } else {
        EXPECT_EQ(r.err.substr(0, std::string(c.errLine).size()), c.errLine) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
    }
}

const std::string kApp = LUMAGRID_APP;
const std::string kMonitor = LUMAGRID_MONITOR;
const std::string kCli = LUMAGRID_CLI;

INSTANTIATE_TEST_SUITE_P(
    Programs, DesktopCommandLine,
    ::testing::Values(
        CommandCase{"AppHelp", {kApp, "--help"}, 0, "usage: lumagrid [options] [FILE.lpx]\n", ""},
        CommandCase{"AppShortHelp", {kApp, "-h"}, 0, "usage: lumagrid ", ""},
        CommandCase{"AppHelpAfterFile", {kApp, "demo.lpx", "--help"}, 0, "usage: lumagrid ", ""},
        CommandCase{"AppVersion", {kApp, "--version"}, 0, "lumagrid 2002.0\n", ""},
        CommandCase{"AppUnknownOption", {kApp, "--colour"}, 2, "", "lumagrid: unknown option \"--colour\""},
        CommandCase{"AppUnknownQtStyleOption", {kApp, "-x"}, 2, "", "lumagrid: unknown option \"-x\""},
        CommandCase{"AppTwoFiles", {kApp, "a.lpx", "b.lpx"}, 2, "", "lumagrid: only one file"},
        CommandCase{"AppBadLanguage", {kApp, "--lang", "fr"}, 2, "", "lumagrid: --lang takes zh or en"},
        CommandCase{"AppLanguageWithoutValue", {kApp, "--lang"}, 2, "", "lumagrid: option \"--lang\" needs"},
        CommandCase{"AppFlagWithValue", {kApp, "--help=yes"}, 2, "", "lumagrid: option \"--help\" takes no"},
        CommandCase{
            "MonitorHelp", {kMonitor, "--help"}, 0, "usage: lumagrid-monitor [options] [FILE.lpx]\n", ""},
        CommandCase{"MonitorVersion", {kMonitor, "-v"}, 0, "lumagrid-monitor 2002.0\n", ""},
        CommandCase{"MonitorUnknownOption",
                    {kMonitor, "--frames", "3"},
                    2,
                    "",
                    "lumagrid-monitor: unknown option \"--frames\""},
        CommandCase{"MonitorInterfaceWithoutValue",
                    {kMonitor, "--interface"},
                    2,
                    "",
                    "lumagrid-monitor: option \"--interface\" needs a value"},
        CommandCase{"MonitorFileAndWiring",
                    {kMonitor, "a.lpx", "--wiring", "b.lpx"},
                    2,
                    "",
                    "lumagrid-monitor: give the wiring file either"},
        CommandCase{"CliHelp", {kCli, "--help"}, 0, "usage: lumagrid-cli COMMAND [ARGS]\n", ""},
        CommandCase{"CliVersion", {kCli, "--version"}, 0, "lumagrid-cli 2002.0\n", ""},
        CommandCase{"CliUnknownCommand", {kCli, "--colour"}, 2, "", "lumagrid-cli: unknown command"}),
    CaseName{});

} // namespace
} // namespace lumagrid::testing

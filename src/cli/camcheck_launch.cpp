// lumagrid-cli camcheck: runs lumagrid-camcheck in this process's place. The camera libraries take a
// quarter of a second of CPU to load, which every other command would pay if they were linked here.
#include "commands.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace {

int Fail(const std::string& message) {
    std::fprintf(stderr, "lumagrid-cli camcheck: %s\n", message.c_str());
    return 1;
}

} // namespace

int RunCamcheckProgram(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec)
        return Fail("cannot find where lumagrid-cli is installed: " + ec.message());
    // Beside lumagrid-cli in a build, in the private programs' folder once installed.
    const fs::path candidates[] = {self.parent_path() / "lumagrid-camcheck",
                                   self.parent_path() / LUMAGRID_HELPERS_FROM_BIN / "lumagrid-camcheck"};
    for (const fs::path& program : candidates) {
        if (::access(program.c_str(), X_OK) != 0)
            continue;
        std::vector<char*> arguments(argv, argv + argc);
        arguments.push_back(nullptr);
        ::execv(program.c_str(), arguments.data());
        const int error = errno;
        return Fail("cannot start " + program.string() + ": " +
                    std::error_code(error, std::generic_category()).message());
    }
    return Fail("the camera check (lumagrid-camcheck) is not installed with " + self.string());
}

#pragma once

#include <string>
#include <vector>

namespace lumagrid::testing {

struct ProcessResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs a program with arguments (no shell) and collects its exit code, stdout and stderr.
ProcessResult RunProcess(const std::vector<std::string>& argv);

} // namespace lumagrid::testing

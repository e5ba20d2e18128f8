// The monitor's one wiring loader, as lumagrid-cli monitor and lumagrid-monitor both use it.
#include "monitor/wiring_loader.h"

#include "case_name.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <functional>

namespace lumagrid::monitor {
namespace {

using testing::TempDir;

// One row of the table: a way to make a file, and what the loader must answer for it. The file is
// made inside the test body, so a row holds only the recipe and touches no disk until it runs.
struct WiringCase {
    const char* name;
    // Makes the file in `dir` and returns its path.
    std::function<std::filesystem::path(const TempDir& dir)> make;
    // Picks which half of the test applies: a mapper with the demo's numbers, or no mapper and an
    // error text.
    bool usable;
    const char* reason; // part of the reason given for a refused file (which always has one)
};
LUMAGRID_PRINT_BY_NAME(WiringCase)

void WriteBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    // Binary mode writes the bytes unchanged. The stream closes when the function returns, so the
    // file is complete before the loader opens it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class LoadingWiring : public ::testing::TestWithParam<WiringCase> {
protected:
    // GoogleTest builds a new fixture for each row, so a file made by one case is not there for
    // the next.
    TempDir dir_;
};

TEST_P(LoadingWiring, GivesTheMappingOrSaysWhyNot) {
    const WiringCase& c = GetParam();
    const std::filesystem::path path = c.make(dir_);
    const MonitorWiring wiring = LoadMonitorWiring(path.string());
    if (!c.usable) {
        // A refused file must give both signs at once: a null mapper and a non-empty reason.
        EXPECT_EQ(wiring.mapper, nullptr);
        EXPECT_FALSE(wiring.error.empty());
        EXPECT_NE(wiring.error.find(c.reason), std::string::npos) << wiring.error;
        // The checks below dereference the mapper, which is null for a refused file.
        return;
    }
    // ASSERT ends the test here on a null mapper; an EXPECT would go on and dereference it. The
    // loader's own reason is printed with the failure.
    ASSERT_NE(wiring.mapper, nullptr) << wiring.error;
    EXPECT_TRUE(wiring.error.empty());
    // The demo: 64 x 32 cells, every one lit; controller 1's port 3 has no lights.
    EXPECT_EQ(wiring.mapper->width(), 64);
    EXPECT_EQ(wiring.mapper->height(), 32);
    // Counts the cells whose value is 1: 64 * 32 = 2048, the whole grid, so a single unlit cell
    // fails the test.
    EXPECT_EQ(std::count(wiring.mapper->litCells().begin(), wiring.mapper->litCells().end(), 1), 64 * 32);
    EXPECT_EQ(wiring.mapper->ExpectedLength(1, 0), 64u * 3u);
    EXPECT_EQ(wiring.mapper->ExpectedLength(4, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Files, LoadingWiring,
    ::testing::Values(WiringCase{"DemoFile",
                                 [](const TempDir& dir) {
                                     testing::WriteWiringFile(dir.File("demo.lpx"), testing::DemoLayout());
                                     return dir.File("demo.lpx");
                                 },
                                 true, ""},
                      WiringCase{"MissingFileNamesItsPath",
                                 [](const TempDir& dir) { return dir.File("missing.lpx"); }, false,
                                 "missing.lpx"},
                      WiringCase{"Directory",
                                 [](const TempDir& dir) {
                                     // The directory carries the same extension as a real wiring
                                     // file, so its name alone does not tell them apart.
                                     std::filesystem::create_directory(dir.File("folder.lpx"));
                                     return dir.File("folder.lpx");
                                 },
                                 false, "a directory"},
                      // Refused at once instead of waiting for a writer that never comes.
                      WiringCase{"NamedPipe",
                                 [](const TempDir& dir) {
                                     ::mkfifo(dir.File("pipe.lpx").c_str(), 0600);
                                     return dir.File("pipe.lpx");
                                 },
                                 false, "a named pipe"},
                      WiringCase{"NotAWiringFile",
                                 [](const TempDir& dir) {
                                     WriteBytes(dir.File("notes.lpx"), std::vector<std::uint8_t>(200, 'x'));
                                     return dir.File("notes.lpx");
                                 },
                                 false, "TBQWLAYOUT"},
                      WiringCase{"TruncatedWiringFile",
                                 [](const TempDir& dir) {
                                     auto bytes = testing::BuildWiringFile(testing::DemoLayout());
                                     // The first half stays as it was built, so the file begins
                                     // like a good one and what is wrong is only the missing rest.
                                     bytes.resize(bytes.size() / 2);
                                     WriteBytes(dir.File("half.lpx"), bytes);
                                     return dir.File("half.lpx");
                                 },
                                 false, ""}),
    testing::CaseName{});

} // namespace
} // namespace lumagrid::monitor

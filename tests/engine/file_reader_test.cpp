// Reading files whole: what is not a regular file, and what is far too large, is refused before it costs
// anything.
#include "engine/file_reader.h"
#include "engine/output_engine.h"
#include "engine/wiring_reader.h"
#include "wiring_builder.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lumagrid::engine {
namespace {

// Checks that reading a file whole refuses bad input with a telling reason. Each path case builds
// one file system entry, has an engine load it as a layout, and looks for its phrase in the load
// error. The remaining tests call the reader directly, covering its size limit and the callback
// that may refuse a file from its first bytes.
struct PathCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must capture nothing.
    void (*make)(const std::filesystem::path& path);
    const char* reasonContains;
};
LUMAGRID_PRINT_BY_NAME(PathCase)

// A sparse file of `size` bytes that begins with `head`: large on paper, nothing on the disk.
void Sparse(const std::filesystem::path& path, std::uint64_t size, const std::vector<std::uint8_t>& head) {
    // The temporary stream closes at the end of this statement, so the head is on file before the
    // size is changed.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Growing the file leaves a hole that reads as zeros; a size below the head's length would cut
    // the head off instead.
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(size)), 0);
}

class WiringPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(WiringPaths, AreRefusedWithoutWaitingOrReading) {
    testing::TempDir dir;
    const auto path = dir.File("layout.lpx");
    GetParam().make(path);
    OutputEngine engine{nullptr};
    // Held across the load and the reads of its error and width, so all three belong to the same
    // state.
    std::scoped_lock guard(engine.lock);
    EXPECT_FALSE(engine.LoadLayout(path.string()));
    EXPECT_NE(engine.LastLoadError().find(GetParam().reasonContains), std::string::npos)
        << engine.LastLoadError();
    EXPECT_EQ(engine.width(), 256) << "nothing of the engine changed";
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, WiringPaths,
    ::testing::Values(
        PathCase{"Directory", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); },
                 "layout.lpx is a directory, not a file"},
        // Nobody writes to the pipe: an open that waited for a writer would hang the test.
        PathCase{"NamedPipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); },
                 "layout.lpx is a named pipe, not a file"},
        PathCase{"HugeWithTheSignature",
                 [](const std::filesystem::path& p) {
                     auto head = testing::BuildWiringFile(testing::WiringSpec{});
                     // The 64-bit operand keeps the shift from overflowing an int: 2 << 30 is
                     // 2147483648, twice the limit named in the message.
                     Sparse(p, std::uint64_t{2} << 30, head);
                 },
                 "holds 2147483648 bytes; a wiring file within the limits holds at most 1073741824"},
        PathCase{"HugeWithoutTheSignature",
                 [](const std::filesystem::path& p) {
                     // Same size as the case above, but the expected reason is the signature, so
                     // that complaint must win over the one about size.
                     Sparse(p, std::uint64_t{2} << 30, {'M', 'Z'});
                 },
                 "TBQWLAYOUT"},
        PathCase{"HugeGridPromisedInTheHeader",
                 [](const std::filesystem::path& p) {
                     testing::WiringSpec spec;
                     // 100000 x 100000 is 10,000,000,000 cells, more than 32 bits can count.
                     spec.width = 100000;
                     spec.height = 100000;
                     Sparse(p, std::uint64_t{2} << 30, testing::BuildWiringFile(spec));
                 },
                 "too large"}),
    lumagrid::testing::CaseName{});

TEST(ReadRegularFile, ReadsARegularFileWhole) {
    testing::TempDir dir;
    std::ofstream(dir.File("a.raw"), std::ios::binary) << "0123456789";
    // The limit is inclusive: 10 bytes pass a limit of 10, while the next test refuses them at 9.
    const FileReadResult r = ReadRegularFile(dir.File("a.raw").string(), 10);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(std::string(r.bytes.begin(), r.bytes.end()), "0123456789");
}

TEST(ReadRegularFile, RefusesMoreThanTheLimitBeforeReading) {
    testing::TempDir dir;
    std::ofstream(dir.File("a.raw"), std::ios::binary) << "0123456789";
    const FileReadResult r = ReadRegularFile(dir.File("a.raw").string(), 9);
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find("holds 10 bytes, more than the 9"), std::string::npos) << r.error;
}

TEST(ReadRegularFile, HeadCheckSeesTheFirstBytesAndTheSize) {
    testing::TempDir dir;
    std::ofstream(dir.File("a.raw"), std::ios::binary) << "0123456789";
    // Static, so the lambda can write to it without a capture.
    static std::string seen;
    // The limit of 100 is well above the 10 bytes, so only the callback's non-empty answer can
    // refuse this file.
    const FileReadResult r = ReadRegularFile(
        dir.File("a.raw").string(), 100, 4, [](std::span<const std::uint8_t> head, std::uint64_t size) {
            seen = std::string(head.begin(), head.end()) + "/" + std::to_string(size);
            return std::string("refused by the head");
        });
    EXPECT_FALSE(r.ok);
    // Four head bytes as asked for, then the size of the whole file, not of the head.
    EXPECT_EQ(seen, "0123/10");
    EXPECT_EQ(r.error, "refused by the head");
}

} // namespace
} // namespace lumagrid::engine

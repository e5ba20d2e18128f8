/*
 * Encodes generated pixels and compares them with what the reader gets back, pins the CRC to a
 * known value, and checks that bad sizes and an unwritable path are refused.
 */
#include "png_reader.h"

#include <gtest/gtest.h>

namespace lumagrid::monitor {
namespace {

// The reader uses this same Crc32 for its chunk checks, so a value fixed from outside has to pin
// it.
TEST(Crc32, MatchesTheStandardCheckValue) {
    const std::string text = "123456789";
    EXPECT_EQ(Crc32({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}), 0xCBF43926u);
}

struct PngCase {
    const char* name;
    int width;
    int height;
};

class PngRoundTrip : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngRoundTrip, ReadsBackThePixels) {
    const PngCase& c = GetParam();
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(c.width * c.height * 3));
    // The i / 7 term stretches the pattern's period from 256 to 1792 bytes, which makes shifted
    // data easier to notice.
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = static_cast<std::uint8_t>(i * 13 + i / 7);
    std::string why;
    const auto back = test::ReadMonitorPng(EncodePng(c.width, c.height, rgb), why);
    ASSERT_TRUE(back.has_value()) << why;
    EXPECT_EQ(back->width, c.width);
    EXPECT_EQ(back->height, c.height);
    EXPECT_EQ(back->rgb, rgb);
}

// OneLongRow is 90001 bytes with its filter byte, more than the 65535 a stored block can hold, so
// one row spans blocks.
INSTANTIATE_TEST_SUITE_P(Sizes, PngRoundTrip,
                         ::testing::Values(PngCase{"OnePixel", 1, 1}, PngCase{"SmallGrid", 64, 32},
                                           // 1024 x 1024 x 3 + rows: many stored blocks, the last one short
                                           PngCase{"MillionCells", 1024, 1024},
                                           PngCase{"OneLongRow", 30000, 1}),
                         [](const auto& row) { return std::string(row.param.name); });

TEST(Png, RefusesPixelsThatDoNotMatchTheSize) {
    // 2 x 2 needs 12 bytes, so 11 is one short.
    EXPECT_TRUE(EncodePng(2, 2, std::vector<std::uint8_t>(11)).empty());
    EXPECT_TRUE(EncodePng(0, 2, {}).empty());
    std::string error;
    EXPECT_FALSE(WritePng("/nonexistent-dir/x.png", 1, 1, std::vector<std::uint8_t>(3), error));
    EXPECT_NE(error.find("/nonexistent-dir/x.png"), std::string::npos);
}

} // namespace
} // namespace lumagrid::monitor

// Frame conversion: channel bytes from the image, corrections, and the four-colour modes.
#include "engine/output_engine.h"
#include "wiring_builder.h"

#include "case_name.h"

#include <gtest/gtest.h>

namespace lumagrid::engine {
namespace {

using testing::ControllerSpec;
using testing::PortSpec;
using testing::WiringSpec;

class Conversion : public ::testing::Test {
protected:
    // Loading needs the engine's lock. The ASSERT ends only this helper and not the calling test,
    // which carries on after a failed load with the failure recorded.
    void Load(const WiringSpec& spec) {
        std::scoped_lock guard(engine.lock);
        ASSERT_TRUE(engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec))) << engine.LastLoadError();
    }
    // The image the engine converts: the submitted frame followed by the zero pixel past its end.
    std::vector<std::uint8_t> Convert(std::vector<std::uint8_t> image, std::size_t port = 0) {
        // A light outside the grid reads this extra pixel and so sends zeros. The image is taken
        // by value, so the caller's copy keeps its size.
        image.insert(image.end(), 4, 0);
        std::scoped_lock guard(engine.lock);
        // controllers() gives read-only access, while ConvertPort wants a port it may modify.
        auto& p = const_cast<PortLayout&>(engine.controllers()[0].ports[port]);
        auto out = engine.ConvertPort(image, p);
        // Copies the bytes into a vector of their own while the lock is still held, so the result
        // does not depend on the engine's buffer.
        return {out.begin(), out.end()};
    }
    static void SetPixel(std::vector<std::uint8_t>& img, int width, int x, int y,
                         std::array<std::uint8_t, 4> bgrw) {
        // Pixels are four bytes in the order B, G, R, W, stored row by row. With width 4, the
        // pixel at x 2, y 1 starts at byte (1 * 4 + 2) * 4 = 24.
        std::copy(bgrw.begin(), bgrw.end(), img.begin() + (y * width + x) * 4);
    }

    OutputEngine engine{nullptr};
};

TEST_F(Conversion, RgbwLightSendsRedGreenBlueWhiteOfItsPixel) {
    WiringSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.schemas = {"RGBW"};
    PortSpec port;
    port.lights = {{2, 1}};
    spec.controllers = {ControllerSpec{{}, {port}}};
    Load(spec);
    std::vector<std::uint8_t> img(32, 0);
    SetPixel(img, 4, 2, 1, {0x0B, 0x06, 0x0A, 0x0D});
    // The image holds blue first but the schema asks for red first, so 0B 06 0A 0D goes out as 0A
    // 06 0B 0D.
    EXPECT_EQ(Convert(img), (std::vector<std::uint8_t>{0x0A, 0x06, 0x0B, 0x0D}));
}

// RGBWN makes five channels per light. The light at x 5 lies outside the 2 wide grid and gives
// five zeros. The other reads 10, 20, 30, 40 and sends 30, 20, 10, 40 followed by the neutral
// channel.
TEST_F(Conversion, LightsOutsideTheGridSendZeroNeutralFollowsTheMode) {
    WiringSpec spec;
    spec.width = 2;
    spec.height = 1;
    spec.schemas = {"RGBWN"};
    PortSpec port;
    port.lights = {{5, 0}, {1, 0}};
    spec.controllers = {ControllerSpec{{}, {port}}};
    Load(spec);
    std::vector<std::uint8_t> img{1, 2, 3, 4, 10, 20, 30, 40};
    EXPECT_EQ(Convert(img), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 30, 20, 10, 40, 0}));
    // In this mode the neutral channel repeats the white byte, 40, instead of sending 0. The other
    // channels stay as they were, because ConvertPort does not apply the mode to the image;
    // SubmitFrame does that.
    engine.fourColourMode = FourColourMode::Basic;
    EXPECT_EQ(Convert(img), (std::vector<std::uint8_t>{0, 0, 0, 0, 0, 30, 20, 10, 40, 40}));
}

struct CorrectionCase {
    const char* name;
    std::uint8_t brightness;
    std::uint8_t curve;
    std::uint8_t value;
    std::uint8_t expected;
};
LUMAGRID_PRINT_BY_NAME(CorrectionCase)

class Corrections : public Conversion, public ::testing::WithParamInterface<CorrectionCase> {};

TEST_P(Corrections, ApplyCurveThenBrightness) {
    const CorrectionCase& c = GetParam();
    WiringSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.schemas = {"R"};
    PortSpec port;
    port.lights = {{0, 0}};
    port.brightness = {c.brightness};
    port.curves = {c.curve};
    std::array<std::uint8_t, 256> half{};
    for (int v = 0; v < 256; ++v)
        half[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(v / 2);
    // The only table in the file is reached as curve number 1. Number 0 leaves values as they are,
    // and number 3 uses a table the engine has from the start.
    spec.curveTables = {half};
    spec.controllers = {ControllerSpec{{}, {port}}};
    Load(spec);
    // Red is the third byte of a pixel, and the schema R sends one channel, so only the first
    // output byte matters.
    EXPECT_EQ(Convert({0, 0, c.value, 0})[0], c.expected);
}

// Brightness is a percentage and the result is cut off, not rounded: 255 * 50 / 100 = 127.5 gives
// 127. With curve 1 and brightness 50, the value 200 becomes 100 from the table and then 50.
INSTANTIATE_TEST_SUITE_P(
    Table, Corrections,
    ::testing::Values(CorrectionCase{"Half", 50, 0, 255, 127},
                      // 29 / 100 in double precision is slightly below 0.29.
                      CorrectionCase{"TwentyNineTruncates", 29, 0, 100, 28},
                      CorrectionCase{"Zero", 0, 0, 200, 0},
                      CorrectionCase{"HundredUnchanged", 100, 0, 77, 77},
                      // Above 100 the value saturates instead of wrapping to its low 8 bits (306 -> 50).
                      CorrectionCase{"AboveHundredSaturates", 120, 0, 255, 255},
                      CorrectionCase{"AboveHundredInRange", 120, 0, 100, 120},
                      CorrectionCase{"CurveFromTheFile", 100, 1, 200, 100},
                      CorrectionCase{"InitialTableThreeSendsTwo", 100, 3, 200, 2},
                      CorrectionCase{"CurveBeforeBrightness", 50, 1, 200, 50}),
    lumagrid::testing::CaseName{});

struct ModeCase {
    const char* name;
    int mode;                       // the number the colour panel stores: the names must keep these
    std::array<std::uint8_t, 4> in; // B, G, R, W
    std::array<std::uint8_t, 4> out;
};
LUMAGRID_PRINT_BY_NAME(ModeCase)

class FourColourModes : public Conversion, public ::testing::WithParamInterface<ModeCase> {};

TEST_P(FourColourModes, ConvertAPixel) {
    const ModeCase& c = GetParam();
    // Modes 5 and 11 write this level to the white byte whatever the pixel holds. 77 appears in no
    // input, so it is easy to recognise in the output.
    engine.whiteLevel = 77;
    std::vector<std::uint8_t> px(c.in.begin(), c.in.end());
    std::scoped_lock guard(engine.lock);
    // The mode is passed as an argument and no layout is loaded, so these modes must work from the
    // pixel bytes alone.
    engine.ConvertPixels(static_cast<FourColourMode>(c.mode), px);
    EXPECT_EQ(px, std::vector<std::uint8_t>(c.out.begin(), c.out.end()));
}

// Mode 1 takes the smallest colour out of all three and moves it to white: 10, 200, 50 becomes 0,
// 190, 40 with white 10. Mode 3 sets the same white but leaves the colours. Mode 4 averages, (1 +
// 1 + 2) / 3 = 1 after truncation, and blackens the colours. Numbers without a conversion, such as
// 42, must leave the pixel alone.
INSTANTIATE_TEST_SUITE_P(
    Modes, FourColourModes,
    ::testing::Values(ModeCase{"Off", 0, {1, 2, 3, 9}, {1, 2, 3, 9}},
                      ModeCase{"SavingMovesTheMinimumToWhite", 1, {10, 200, 50, 0}, {0, 190, 40, 10}},
                      ModeCase{"BrightWhiteIsJustBelow255", 2, {255, 255, 255, 0}, {255, 255, 255, 254}},
                      ModeCase{"BrightWeights", 2, {100, 0, 0, 0}, {100, 0, 0, 11}},
                      ModeCase{"BasicMinimum", 3, {10, 200, 50, 0}, {10, 200, 50, 10}},
                      ModeCase{"WhiteAnimationAverages", 4, {1, 1, 2, 9}, {0, 0, 0, 1}},
                      ModeCase{"LightingUsesTheWhiteLevel", 5, {9, 9, 9, 9}, {0, 0, 0, 77}},
                      ModeCase{"Basic2Grey", 6, {7, 7, 7, 1}, {0, 0, 0, 7}},
                      ModeCase{"Basic2Colour", 6, {7, 8, 7, 1}, {7, 8, 7, 0}},
                      ModeCase{"Special1White", 7, {255, 255, 255, 3}, {255, 255, 255, 255}},
                      ModeCase{"Special1AlmostWhite", 7, {255, 255, 254, 3}, {255, 255, 254, 3}},
                      ModeCase{"NineChangesNothing", 9, {1, 2, 3, 4}, {1, 2, 3, 4}},
                      ModeCase{"EqualGrey", 10, {5, 5, 5, 0}, {5, 5, 5, 5}},
                      ModeCase{"EqualGreyColour", 10, {5, 6, 5, 0}, {5, 6, 5, 0}},
                      ModeCase{"FixedWhite", 11, {1, 2, 3, 0}, {1, 2, 3, 77}},
                      ModeCase{"Unknown", 42, {1, 2, 3, 4}, {1, 2, 3, 4}}),
    lumagrid::testing::CaseName{});

// The port labelled RGBW marks the cell of its light, here x 1. Both pixels start out equal, but
// only the marked one has its minimum of 10 moved to white, giving 0, 10, 20, 10.
TEST_F(Conversion, WhiteMapModeConvertsOnlyMarkedCells) {
    WiringSpec spec;
    spec.width = 2;
    spec.height = 1;
    PortSpec w;
    w.typeLabel = "RGBW";
    w.lights = {{1, 0}};
    spec.controllers = {ControllerSpec{{}, {w}}};
    Load(spec);
    std::vector<std::uint8_t> img{10, 20, 30, 0, 10, 20, 30, 0};
    std::scoped_lock guard(engine.lock);
    engine.ConvertPixels(FourColourMode::Free, img);
    EXPECT_EQ(img, (std::vector<std::uint8_t>{10, 20, 30, 0, 0, 10, 20, 10}));
}

// The conversion happens in place, so the caller's buffer holds the converted pixels afterwards.
// Submitting it again finds a minimum of 0 and overwrites the white 10 with 0. A caller that wants
// the same output twice has to refill the image first.
TEST_F(Conversion, SubmitConvertsTheCallersImageAndASecondSubmitConvertsAgain) {
    WiringSpec spec;
    spec.width = 1;
    spec.height = 1;
    spec.controllers = {ControllerSpec{{}, {PortSpec{}}}};
    spec.controllers[0].ports[0].lights = {{0, 0}};
    Load(spec);
    engine.fourColourMode = FourColourMode::EnergySaving;
    std::vector<std::uint8_t> img{10, 200, 50, 0};
    engine.SubmitFrame(img);
    EXPECT_EQ(img, (std::vector<std::uint8_t>{0, 190, 40, 10}));
    EXPECT_EQ(engine.CopyFrame(), img);
    engine.SubmitFrame(img);
    EXPECT_EQ(img, (std::vector<std::uint8_t>{0, 190, 40, 0}));
}

// A 2 x 2 grid needs 2 * 2 * 4 = 16 bytes. The 12 byte and the empty image are both ignored, which
// leaves the frame at the 0xFF it has after a load, until an image of the right size replaces it.
TEST_F(Conversion, UnsuitableSubmitsAreIgnored) {
    std::vector<std::uint8_t> img(16, 1);
    engine.SubmitFrame(img); // no layout yet
    EXPECT_TRUE(engine.CopyFrame().empty());

    WiringSpec spec;
    spec.width = 2;
    spec.height = 2;
    Load(spec);
    std::vector<std::uint8_t> wrong(12, 1);
    engine.SubmitFrame(wrong);
    engine.SubmitFrame({});
    EXPECT_EQ(engine.CopyFrame(), std::vector<std::uint8_t>(16, 0xFF));
    engine.SubmitFrame(img);
    EXPECT_EQ(engine.CopyFrame(), img);
}

} // namespace
} // namespace lumagrid::engine

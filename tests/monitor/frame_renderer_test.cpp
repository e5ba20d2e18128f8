// The one renderer of lumagrid-cli monitor and lumagrid-monitor: which picture a frame gives, and what
// is in it, on frames the engine really sent.
#include "monitor/frame_renderer.h"

#include "case_name.h"
#include "engine_frames.h"

#include "engine/packetizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <span>

namespace lumagrid::monitor {
namespace {

using testing::LightSpec;
using testing::PortSpec;
using testing::WiringSpec;

// 8 x 4 cells: an RGB port on row 0, an RGBW port on row 1, rows 2 and 3 without lights.
WiringSpec TwoRows() {
    WiringSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.schemas = {"RGB", "RGBW"};
    PortSpec rgb;
    rgb.lights = testing::RowOfLights(8, 0, 0, 8);
    PortSpec rgbw;
    rgbw.typeLabel = "RGBW";
    rgbw.defaultSchema = 1;
    rgbw.lights = testing::RowOfLights(8, 0, 1, 8);
    spec.controllers.push_back({{'A'}, {rgb, rgbw}});
    return spec;
}

// A frame image whose bytes differ, and whose white bytes push some colours past 255.
std::vector<std::uint8_t> Image() {
    std::vector<std::uint8_t> image(8 * 4 * 4);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i % 4 == 3 ? 40 + i : 3 + i * 7);
    return image;
}

// The datagrams of a grey-level test frame for controller 1: the 512 bytes on each of its 16 ports, as
// the engine streams them.
std::vector<test::Datagram> GreyFrame(const std::array<std::uint8_t, 512>& levels) {
    testing::DatagramRecorder recorder;
    engine::Packetizer packetizer(recorder.Opener());
    EXPECT_EQ(packetizer.SetupEndpoint("127.0.0.1"), 0);
    std::array<std::uint32_t, 16> lengths{};
    std::array<std::span<const std::uint8_t>, 16> data{};
    lengths.fill(512);
    data.fill(levels);
    EXPECT_EQ(packetizer.PacketizeController(lengths, data, 1), 0);
    EXPECT_EQ(packetizer.SendTrailer(), 18);
    return recorder.Take();
}

std::array<std::uint8_t, 512> GreyLevels() {
    std::array<std::uint8_t, 512> levels{};
    levels[0] = 0xFF;       // channel 1: 0xFF00
    levels[2 * 17] = 0x80;  // channel 18: 0x8000
    levels[2 * 255] = 0x01; // channel 256: 0x0100
    return levels;
}

struct RenderCase {
    const char* name;
    bool wiring;
    bool grey; // the engine streams grey levels instead of the image
    PictureKind kind;
};
LUMAGRID_PRINT_BY_NAME(RenderCase)

class Rendering : public ::testing::TestWithParam<RenderCase> {
protected:
    void SetUp() override {
        ASSERT_TRUE(sender_.Load(TwoRows()));
        if (GetParam().grey) {
            frame_ = test::Decode(decoder_, GreyFrame(levels_));
        } else {
            std::vector<std::uint8_t> image = image_;
            frame_ = test::Decode(decoder_, sender_.SendImage(image));
            image_ = image; // as the engine sent it
        }
        ASSERT_TRUE(frame_.valid());
    }

    // Pixel (x, y) of a picture, as red, green, blue.
    static std::array<int, 3> Pixel(const RgbPicture& picture, int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                                static_cast<std::size_t>(x)) *
                               3;
        return {picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]};
    }
    // What the image's cell (x, y) looks like: white added where the light takes it.
    std::array<int, 3> Cell(int x, int y, bool white) const {
        const std::uint8_t* bgrw = &image_[static_cast<std::size_t>(y * 8 + x) * 4];
        const int w = white ? bgrw[3] : 0;
        return {std::min(255, bgrw[2] + w), std::min(255, bgrw[1] + w), std::min(255, bgrw[0] + w)};
    }

    test::EngineFrames sender_;
    FrameDecoder decoder_;
    DecodedFrame frame_;
    std::vector<std::uint8_t> image_ = Image();
    std::array<std::uint8_t, 512> levels_ = GreyLevels();
};

TEST_P(Rendering, ChoosesThePictureAndDrawsIt) {
    const RenderCase& c = GetParam();
    std::shared_ptr<const FrameMapper> mapper;
    if (c.wiring)
        mapper = std::make_shared<const FrameMapper>(sender_.Mapper());
    FrameRenderer renderer(mapper);
    EXPECT_EQ(renderer.kind(), PictureKind::kNone);
    ASSERT_EQ(renderer.Take(frame_), c.kind);
    EXPECT_EQ(renderer.grey() != nullptr, c.kind == PictureKind::kGreyLevels);
    EXPECT_EQ(renderer.mapped() != nullptr, c.kind == PictureKind::kInstallation);

    switch (c.kind) {
    case PictureKind::kInstallation: {
        const RgbPicture picture = renderer.Render(frame_, 16);
        ASSERT_EQ(picture.width, 8);
        ASSERT_EQ(picture.height, 4);
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(Pixel(picture, x, 0), Cell(x, 0, false)) << x;
            EXPECT_EQ(Pixel(picture, x, 1), Cell(x, 1, true)) << x;
            EXPECT_EQ(Pixel(picture, x, 3), (std::array<int, 3>{0, 0, 0})) << x;
        }
        EXPECT_EQ(renderer.mapped()->cellsWritten, 16u);
        break;
    }
    case PictureKind::kPortRows: {
        const RgbPicture picture = renderer.Render(frame_, 16);
        // Port 1: 24 bytes, port 2: 32 bytes, so 11 pixels a row; each light's channels in wire order.
        ASSERT_EQ(picture.width, 11);
        ASSERT_EQ(picture.height, 2);
        EXPECT_EQ(Pixel(picture, 0, 0), Cell(0, 0, false));
        EXPECT_EQ(Pixel(picture, 7, 0), Cell(7, 0, false));
        EXPECT_EQ(Pixel(picture, 8, 0), (std::array<int, 3>{0, 0, 0}));
        const std::uint8_t* first = &image_[8 * 4];
        EXPECT_EQ(Pixel(picture, 0, 1), (std::array<int, 3>{first[2], first[1], first[0]}));
        EXPECT_EQ(Pixel(picture, 1, 1)[0], first[3]); // the first light's white, then the next one's red
        break;
    }
    case PictureKind::kGreyLevels: {
        for (int tile : {1, 3}) {
            const RgbPicture picture = renderer.Render(frame_, tile);
            ASSERT_EQ(picture.width, 16 * tile);
            ASSERT_EQ(picture.height, 16 * tile);
            EXPECT_EQ(Pixel(picture, 0, 0), (std::array<int, 3>{0xFF, 0xFF, 0xFF}));
            EXPECT_EQ(Pixel(picture, tile, tile), (std::array<int, 3>{0x80, 0x80, 0x80})) << tile;
            EXPECT_EQ(Pixel(picture, 16 * tile - 1, 16 * tile - 1), (std::array<int, 3>{1, 1, 1}));
            EXPECT_EQ(Pixel(picture, 2 * tile, 0), (std::array<int, 3>{0, 0, 0}));
        }
        EXPECT_EQ(renderer.grey()->channels, 256);
        break;
    }
    case PictureKind::kNone:
        FAIL();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, Rendering,
    ::testing::Values(RenderCase{"ImageWithWiring", true, false, PictureKind::kInstallation},
                      RenderCase{"ImageWithoutWiring", false, false, PictureKind::kPortRows},
                      RenderCase{"GreyLevelsWithWiring", true, true, PictureKind::kGreyLevels},
                      RenderCase{"GreyLevelsWithoutWiring", false, true, PictureKind::kGreyLevels}),
    testing::CaseName{});

TEST(Renderer, FollowsTheWiringItIsGiven) {
    test::EngineFrames sender;
    ASSERT_TRUE(sender.Load(TwoRows()));
    std::vector<std::uint8_t> image = Image();
    FrameDecoder decoder;
    const DecodedFrame& frame = test::Decode(decoder, sender.SendImage(image));
    FrameRenderer renderer;
    EXPECT_EQ(renderer.Take(frame), PictureKind::kPortRows);
    renderer.SetMapper(std::make_shared<const FrameMapper>(sender.Mapper()));
    EXPECT_EQ(renderer.Take(frame), PictureKind::kInstallation);
    renderer.SetMapper(nullptr);
    EXPECT_EQ(renderer.Take(frame), PictureKind::kPortRows);
    EXPECT_EQ(renderer.mapped(), nullptr);
}

} // namespace
} // namespace lumagrid::monitor

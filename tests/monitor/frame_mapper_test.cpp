// Mapping received port data back into the frame image, on frames the engine really sent.
#include "engine_frames.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

namespace lumagrid::monitor {
namespace {

using test::Datagram;
using testing::LightSpec;
using testing::PortSpec;
using testing::WiringSpec;

PortSpec Port(const std::string& label, std::vector<LightSpec> lights, std::uint8_t schema = 0) {
    PortSpec p;
    p.typeLabel = label;
    p.defaultSchema = schema;
    p.lights = std::move(lights);
    return p;
}

// The grid is always 16 x 8, so the layouts and image sizes of these tests must fit it. A port's
// defaultSchema is an index from 0 into schemas.
WiringSpec OneController(std::vector<std::string> schemas, std::vector<PortSpec> ports) {
    WiringSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.schemas = std::move(schemas);
    spec.controllers.push_back({{'A'}, std::move(ports)});
    return spec;
}

// Cells the wiring lights, mirror copies included, each with whether its light takes the white byte
// (the ports of these tests name their schema in the type label).
std::map<std::pair<int, int>, bool> LitCells(const WiringSpec& spec) {
    // Keyed by cell, so two lights on one cell count once and size() is the number of distinct
    // cells. On a shared cell the later light decides the white flag.
    std::map<std::pair<int, int>, bool> cells;
    for (const auto& c : spec.controllers)
        for (const auto& p : c.ports) {
            // The label decides, not the schema string: a port labelled RGB counts as having no
            // white whatever its schema index points to. A new layout must keep label and schema
            // in step, or the expected image is wrong.
            const bool white = p.typeLabel.find_first_of("WN") != std::string::npos;
            for (const auto& l : p.lights) {
                cells[{l.x, l.y}] = white;
                // In a 16-wide grid, x = 3 is mirrored to 16 - 1 - 3 = 12.
                if (spec.mirror)
                    cells[{spec.width - 1 - l.x, l.y}] = white;
            }
        }
    return cells;
}

struct LayoutCase {
    const char* name;
    std::function<WiringSpec()> spec;
    int fourColourMode = 0;
};

// GoogleTest builds a new fixture for each layout, so engine settings and decoder state do not
// carry over from one case to the next.
class MappingBack : public ::testing::TestWithParam<LayoutCase> {
protected:
    test::EngineFrames sender_;
    FrameDecoder decoder_;
};

TEST_P(MappingBack, GivesBackTheSubmittedImage) {
    const LayoutCase& c = GetParam();
    const WiringSpec spec = c.spec();
    ASSERT_TRUE(sender_.Load(spec));
    sender_.engine.fourColourMode = static_cast<engine::FourColourMode>(c.fourColourMode);
    sender_.engine.whiteLevel = 77;
    // Comes after both settings and before the image is sent, so that the conversion runs with
    // this case's mode and white level.
    sender_.engine.RebuildConversionTables();

    const auto lit = LitCells(spec);
    const auto w = static_cast<std::size_t>(spec.width);
    std::vector<std::uint8_t> image(w * static_cast<std::size_t>(spec.height) * 4, 0);
    // A fixed seed gives the same image in every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (const auto& [cell, white] : lit) {
        const auto [x, y] = cell;
        const std::size_t at = (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
        // The values run from 1 to 255, never 0: a lit cell that the mapper leaves unwritten stays
        // 0 and cannot pass for a correct one.
        for (std::size_t b = 0; b < 4; ++b)
            image[at + b] = static_cast<std::uint8_t>(1 + random() % 255);
    }
    // The expected image below is built from this buffer after sending, because a four-colour mode
    // changes it. Comparing with the image before conversion would fail there.
    std::vector<std::uint8_t> submitted = image;
    const auto datagrams = sender_.SendImage(submitted); // converted in place by a four-colour mode
    // What the wire can carry: the cells of lights, and their white byte only where lights take it.
    std::vector<std::uint8_t> expected(submitted.size(), 0);
    for (const auto& [cell, white] : lit) {
        const auto [x, y] = cell;
        const std::size_t at = (static_cast<std::size_t>(y) * w + static_cast<std::size_t>(x)) * 4;
        // Cells are stored as blue, green, red, white. For a light without white only three bytes
        // are copied, so the expected fourth byte stays 0 although the submitted one is not.
        std::copy_n(submitted.begin() + static_cast<long>(at), white ? 4 : 3,
                    expected.begin() + static_cast<long>(at));
    }

    const DecodedFrame& frame = test::Decode(decoder_, datagrams);
    ASSERT_TRUE(frame.valid()) << frame.violations.front().message;
    const FrameMapper mapper = sender_.Mapper();
    MappedFrame mapped;
    mapper.Map(frame, mapped);
    EXPECT_EQ(mapped.width, spec.width);
    EXPECT_EQ(mapped.height, spec.height);
    EXPECT_EQ(mapped.image, expected);
    // Counts cells, not lights: the mirrored layout has 8 + 3 = 11 lights and must give 22 cells.
    EXPECT_EQ(mapped.cellsWritten, lit.size());
    EXPECT_EQ(mapped.conflictingCells, 0u);
    EXPECT_EQ(mapped.unexplainedChannels, 0u);
    EXPECT_EQ(mapped.missingChannels, 0u);
    EXPECT_FALSE(DetectGreyLevels(frame, &mapper).has_value());
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, MappingBack,
    ::testing::Values(
        LayoutCase{"Rgb",
                   [] {
                       return OneController({"RGB"}, {Port("RGB", testing::RowOfLights(40, 0, 0, 16)),
                                                      Port("RGB", testing::RowOfLights(20, 8, 4, 16))});
                   }},
        LayoutCase{"Grb",
                   [] { return OneController({"GRB"}, {Port("GRB", testing::RowOfLights(64, 0, 2, 16))}); }},
        LayoutCase{
            "Rgbw",
            [] { return OneController({"RGBW"}, {Port("RGBW", testing::RowOfLights(128, 0, 0, 16))}); }},
        LayoutCase{"NeutralWhiteWithFourColourMode",
                   [] { return OneController({"RGBN"}, {Port("RGBN", testing::RowOfLights(30, 3, 1, 16))}); },
                   11},
        LayoutCase{"GroupSchema",
                   [] {
                       // These schemas spread two lights over one group of channels, so both light
                       // counts are even: 32 lights make 16 groups and 24 make 12. The second
                       // schema sends the pair in reverse order, which catches a mapper that
                       // assumes light order equals wire order.
                       return OneController({"R1G1B1R2G2B2", "B2G2R2W2R1G1B1W1"},
                                            {Port("RGB", testing::RowOfLights(32, 0, 0, 16), 0),
                                             Port("RGBW", testing::RowOfLights(24, 0, 3, 16), 1)});
                   }},
        LayoutCase{"MirroredPorts",
                   [] {
                       // The lights stay in columns 0 to 7, so their mirror images fall in columns
                       // 8 to 15 and no cell is written twice.
                       WiringSpec spec =
                           OneController({"RGB"}, {Port("RGB", testing::RowOfLights(8, 0, 0, 8)),
                                                   Port("RGB", {{0, 5}, {3, 6}, {7, 7}})});
                       for (auto& l : spec.controllers[0].ports[0].lights)
                           l.y = 2; // eight cells of row 2 and their mirror images
                       spec.mirror = true;
                       return spec;
                   }},
        LayoutCase{"StartOffsetOverridesAndUnwiredPort",
                   [] {
                       PortSpec offset = Port("RGB", testing::RowOfLights(10, 0, 0, 16));
                       offset.startOffset = 5;
                       // Lights 0, 3, 6 and 9 get the override. It counts schemas from 1, while
                       // defaultSchema counts from 0: the last port below picks the same GRB with
                       // 1.
                       for (std::size_t i = 0; i < offset.lights.size(); i += 3)
                           offset.lights[i].schemaOverride = 2; // GRB
                       return OneController(
                           {"RGB", "GRB"},
                           {Port("RGB", {}), offset, Port("GRB", testing::RowOfLights(16, 0, 5, 16), 1)});
                   }},
        LayoutCase{"DemoInstallation", [] { return testing::DemoLayout(); }}),
    [](const auto& row) { return std::string(row.param.name); });

// --- What the counts catch -------------------------------------------------------------------------------

class MappingFaults : public ::testing::Test {
protected:
    // Two RGB ports; the first starts 3 bytes in. Port 2's first light shares cell (0, 0) with port 1's.
    void SetUp() override {
        PortSpec first = Port("RGB", testing::RowOfLights(4, 0, 0, 16));
        first.startOffset = 3;
        // RGBY gives each light four channels, of which Y belongs to no cell. Port 1 therefore has
        // 3 + 4 * 4 = 19 bytes and port 2 has 2 * 4 = 8; the counts expected below follow from
        // these lengths.
        spec_ = OneController({"RGBY"}, {first, Port("RGB", {{0, 0}, {5, 5}})});
        ASSERT_TRUE(sender_.Load(spec_));
        std::vector<std::uint8_t> image(16 * 8 * 4, 0);
        for (std::size_t i = 0; i < image.size(); ++i)
            image[i] = static_cast<std::uint8_t>(i % 200 + 1);
        // Kept as a member so that a test can damage the decoded bytes and then map them, without
        // sending again.
        frame_ = test::Decode(decoder_, sender_.SendImage(image));
        ASSERT_TRUE(frame_.valid());
    }

    // Starts from an empty MappedFrame on each call. Call it after the damage is done, since a
    // result taken earlier does not change with the frame.
    MappedFrame Map() {
        MappedFrame mapped;
        sender_.Mapper().Map(frame_, mapped);
        return mapped;
    }
    // Ports count from 0 here, so Bytes(1) is port 2. at() throws if the controller or port does
    // not exist.
    std::vector<std::uint8_t>& Bytes(int port) {
        return frame_.controllers.at(0).ports.at(static_cast<std::size_t>(port)).bytes;
    }

    WiringSpec spec_;
    test::EngineFrames sender_;
    FrameDecoder decoder_;
    DecodedFrame frame_;
};

TEST_F(MappingFaults, CleanFrameHasNoCounts) {
    const MappedFrame mapped = Map();
    // Four lights and two lights, with cell (0, 0) counted once. Both ports carry the same image
    // cell there, so sharing alone is no conflict.
    EXPECT_EQ(mapped.cellsWritten, 5u);
    EXPECT_EQ(mapped.conflictingCells + mapped.unexplainedChannels + mapped.missingChannels, 0u);
}

TEST_F(MappingFaults, SharedCellWithDifferentValuesIsAConflict) {
    // Flipping every bit is sure to change the byte, whatever value the image gave it.
    Bytes(1)[0] ^= 0xFF; // port 2's first light: red of cell (0, 0)
    const MappedFrame mapped = Map();
    EXPECT_EQ(mapped.conflictingCells, 1u);
    EXPECT_EQ(mapped.cellFlags[0], MappedFrame::kCellWritten | MappedFrame::kCellConflict);
}

TEST_F(MappingFaults, DataNoLightExplainsIsCounted) {
    // Bytes 0 to 2 lie before the first light, 3 to 5 are its red, green and blue, and 6 is its Y.
    // The undamaged frame has these bytes too and counts none, so here it is the new value that
    // counts.
    Bytes(0)[1] = 9;                       // before the start offset
    Bytes(0)[6] = 9;                       // the Y channel of the first light
    // Zeros on purpose: data beyond the wired length counts even when it is dark.
    Bytes(0).insert(Bytes(0).end(), 5, 0); // five bytes past the channel count
    ControllerFrame stranger;
    stranger.number = 7;
    // The wiring has only one controller, so all 100 bytes of this one are unexplained, zeros
    // included.
    stranger.ports[2].present = true;
    stranger.ports[2].bytes.assign(100, 0);
    frame_.controllers.push_back(std::move(stranger));
    EXPECT_EQ(Map().unexplainedChannels, 1u + 1u + 5u + 100u);
}

TEST_F(MappingFaults, ShortPortDataCountsMissingChannels) {
    // Leaves 16 of 19 bytes. The last light starts at 3 + 3 * 4 = 15, so its red survives and its
    // green, blue and Y are missing. One received colour is enough for the cell to count as
    // written.
    Bytes(0).resize(Bytes(0).size() - 3);
    // An empty port loses all 8 of its channels. Cell (0, 0) is still written by port 1.
    frame_.controllers.at(0).ports[1] = PortData{};
    const MappedFrame mapped = Map();
    EXPECT_EQ(mapped.missingChannels, 3u + 8u);
    EXPECT_EQ(mapped.cellsWritten, 4u); // port 1's last light kept only its red; (5, 5) got nothing
}

// --- Grey-level frames -----------------------------------------------------------------------------------

TEST(GreyFrames, AreRecognisedWithTheirLevels) {
    test::EngineFrames sender;
    ASSERT_TRUE(sender.Load(testing::DemoLayout()));
    // Two bytes per channel, high byte first: channel n starts at byte 2 * (n - 1).
    std::array<std::uint8_t, 512> levels{};
    levels[0] = 0xFF; // channel 1: 65535
    levels[1] = 0xFF;
    levels[2 * 16] = 0x80; // channel 17: 32768
    levels[511] = 3;       // channel 256: 3
    sender.engine.SetGreySource(levels);
    sender.engine.greyControllers = 2;
    sender.engine.outputMode = engine::OutputMode::GreyLevels;
    FrameDecoder decoder;
    const DecodedFrame& frame = test::Decode(decoder, sender.NextFrame());
    ASSERT_TRUE(frame.valid());
    const FrameMapper mapper = sender.Mapper();
    // Grey levels must be found both without wiring and with a wiring that the frame does not
    // follow.
    for (const FrameMapper* m : {static_cast<const FrameMapper*>(nullptr), &mapper}) {
        const auto grey = DetectGreyLevels(frame, m);
        ASSERT_TRUE(grey.has_value());
        EXPECT_EQ(grey->controllers, 2);
        EXPECT_EQ(grey->channels, 256);
        EXPECT_EQ(grey->levels[0], 65535);
        EXPECT_EQ(grey->levels[16], 32768);
        EXPECT_EQ(grey->levels[255], 3);
        EXPECT_EQ(grey->levels[1], 0);
    }
    // The 256 channels form 16 x 16 tiles of 2 x 2 pixels, hence 32 x 32 pixels. Each pixel shows
    // the high byte of its level, so 32768 gives 128.
    const auto picture = GreyPictureRgb(*DetectGreyLevels(frame, nullptr), 2);
    ASSERT_EQ(picture.size(), 32u * 32u * 3u);
    EXPECT_EQ(picture[0], 255);                // channel 1, top left
    EXPECT_EQ(picture[(2 * 32 + 0) * 3], 128); // channel 17, second row of tiles
    EXPECT_EQ(picture[(31 * 32 + 31) * 3], 0); // channel 256: 3 >> 8
}

TEST(GreyFrames, AnImageThatMatchesTheWiringIsNotTakenForGreyLevels) {
    // Sixteen equal ports of a dark picture carry identical bytes, as grey levels would.
    test::EngineFrames sender;
    ASSERT_TRUE(sender.Load(testing::LargeLayout(1, 8, 16)));
    std::vector<std::uint8_t> dark(16 * 16 * 4, 0);
    FrameDecoder decoder;
    const DecodedFrame& frame = test::Decode(decoder, sender.SendImage(dark));
    const FrameMapper mapper = sender.Mapper();
    // The mapper matters here: the wiring is what tells this dark picture from a grey-level frame.
    EXPECT_FALSE(DetectGreyLevels(frame, &mapper).has_value());
}

TEST(Pictures, WhiteIsAddedToEachColourAndSaturates) {
    MappedFrame frame;
    frame.width = 2;
    frame.height = 1;
    frame.image = {10, 20, 30, 0, /**/ 200, 100, 50, 100};
    // The input is blue, green, red, white and the output red, green, blue. The second cell gives
    // 50 + 100 = 150, 100 + 100 = 200, and 200 + 100 = 300 held at 255.
    EXPECT_EQ(PictureRgb(frame), (std::vector<std::uint8_t>{30, 20, 10, 150, 200, 255}));
}

} // namespace
} // namespace lumagrid::monitor

// Schema texts and the channel maps built from them.
#include "engine/layout_tables.h"
#include "engine/wiring_reader.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumagrid::engine {
namespace {

// A white item carries kWhite plus a number whose meaning depends on the stage. In a parsed schema
// it is the group the letter names, so W(2) is the second light of a pass. In a port's source map
// it is the byte offset of the light's pixel, so W(24) is the cell at x 2, y 1 on a grid 4 wide.
constexpr std::uint32_t W(std::uint32_t g) {
    return source::kWhite | g;
}
constexpr std::uint32_t N(std::uint32_t g) {
    return source::kNeutral | g;
}
constexpr std::uint32_t Y(std::uint32_t g) {
    return source::kZero | g;
}
constexpr std::uint32_t kNone = source::kNone;

// Items stand in output order. A colour item is a byte offset from the first light of the pass: R,
// G and B sit at 2, 1 and 0 of a four-byte pixel and group g adds 4 * (g - 1), so G2 is 1 + 4 = 5.
// groupSize is the number of lights one pass over the schema covers.
struct SchemaCase {
    const char* name;
    const char* text;
    std::int32_t groupSize;
    std::vector<std::uint32_t> items;
};
LUMAGRID_PRINT_BY_NAME(SchemaCase)

class SchemaParse : public ::testing::TestWithParam<SchemaCase> {};

TEST_P(SchemaParse, GivesItemsAndGroupSize) {
    const SchemaCase& c = GetParam();
    ChannelSchema s = ParseSchema(c.text);
    EXPECT_EQ(s.items, c.items);
    EXPECT_EQ(s.groupSize, c.groupSize);
}

// A colour letter without digits goes back to group 1, while a W without digits keeps the group of
// the letter before it. The group size is the highest group named, even by a W. An unknown
// character still takes up a channel, as kNone, so the letters after it keep their places. The
// long digit run stops at group 0x03FFFFFF, which puts red at 0x0FFFFFFA.
INSTANTIATE_TEST_SUITE_P(
    Texts, SchemaParse,
    ::testing::Values(SchemaCase{"Rgb", "RGB", 1, {2, 1, 0}}, SchemaCase{"Grb", "GRB", 1, {1, 2, 0}},
                      SchemaCase{"Rgbw", "RGBW", 1, {2, 1, 0, W(1)}},
                      SchemaCase{"LowerCase", "rgbw", 1, {2, 1, 0, W(1)}},
                      SchemaCase{"TwoLightGroup", "R1G1B1R2G2B2", 2, {2, 1, 0, 6, 5, 4}},
                      SchemaCase{"WhiteInheritsGroup", "R2G2B2W", 2, {6, 5, 4, W(2)}},
                      SchemaCase{"UnknownCharacter", "RG-B", 1, {2, 1, kNone, 0}},
                      SchemaCase{"NeutralAndZero", "RGBNY", 1, {2, 1, 0, N(1), Y(1)}},
                      SchemaCase{"WhiteWithDigits", "W3RGB", 3, {W(3), 2, 1, 0}},
                      SchemaCase{"LetterWithoutDigitsResetsGroup", "R2GW", 2, {6, 1, W(1)}},
                      // Group 0: the digit stays unconsumed (an item of its own) and a following W names
                      // group 0 too.
                      SchemaCase{"GroupZero", "R0W", 1, {kNone, kNone, W(0)}}, SchemaCase{"Empty", "", 1, {}},
                      // A digit run too long for any integer saturates instead of overflowing.
                      SchemaCase{
                          "HugeDigitRun", "R99999999999999999999", 0x03FFFFFF, {2 + 4u * (0x03FFFFFF - 1)}}),
    lumagrid::testing::CaseName{});

// Gives the same override to each light; 0 leaves the choice to the port's default schema.
std::vector<CLPoint> Lights(std::initializer_list<std::pair<int, int>> cells,
                            std::uint8_t overrideSchema = 0) {
    std::vector<CLPoint> out;
    for (auto [x, y] : cells)
        out.push_back({x, y, overrideSchema});
    return out;
}

TEST(PortMapping, StartOffsetLeavesLeadingChannelsZero) {
    std::vector<ChannelSchema> schemas{ParseSchema("RGB")};
    PortLayout port;
    // The last four arguments are the default schema index, the start offset, and the grid's width
    // and height. Two RGB lights after offset 3 give 3 + 2 * 3 = 9 channels.
    ASSERT_TRUE(BuildPortMapping(port, Lights({{0, 0}, {1, 0}}), schemas, 0, 3, 4, 4));
    EXPECT_EQ(port.channelCount, 9);
    EXPECT_EQ(port.lightCount, 2);
    EXPECT_EQ(std::vector<std::uint32_t>(port.sourceMap.begin() + 3, port.sourceMap.end()),
              (std::vector<std::uint32_t>{2, 1, 0, 6, 5, 4}));
    EXPECT_EQ(port.outputBytes, std::vector<std::uint8_t>(9, 0));
}

TEST(PortMapping, RgbwLightAtCellTwoOne) {
    std::vector<ChannelSchema> schemas{ParseSchema("RGBW")};
    PortLayout port;
    ASSERT_TRUE(BuildPortMapping(port, Lights({{2, 1}}), schemas, 0, 0, 4, 4));
    EXPECT_EQ(port.sourceMap, (std::vector<std::uint32_t>{26, 25, 24, W(24)}));
}

TEST(PortMapping, LightOutsideTheGridPointsOnePixelPastTheImage) {
    std::vector<ChannelSchema> schemas{ParseSchema("RGBW")};
    PortLayout port;
    ASSERT_TRUE(BuildPortMapping(port, Lights({{4, 0}, {0, -1}}), schemas, 0, 0, 4, 2));
    // A 4 x 2 image takes 32 bytes, so offset 32 is the first byte after it. Both x equal to the
    // width and a negative y land there, and the lights keep their full set of channels instead of
    // being dropped.
    const std::uint32_t past = 4 * 2 * 4;
    EXPECT_EQ(port.sourceMap, (std::vector<std::uint32_t>{past + 2, past + 1, past, W(past), past + 2,
                                                          past + 1, past, W(past)}));
}

TEST(PortMapping, GroupSchemaCoversTwoLightsPerPass) {
    // Light 0 takes the group schema (covering lights 0 and 1), light 2 starts the next pass with its own.
    std::vector<ChannelSchema> schemas{ParseSchema("RGB"), ParseSchema("R1G1B1R2G2B2")};
    // Overrides count from 1 because 0 means the default, so 2 picks schemas[1]. The default
    // schema argument counts from 0.
    std::vector<CLPoint> lights{{0, 0, 2}, {1, 0, 0}, {2, 0, 0}};
    PortLayout port;
    ASSERT_TRUE(BuildPortMapping(port, lights, schemas, 0, 0, 4, 1));
    EXPECT_EQ(port.sourceMap, (std::vector<std::uint32_t>{2, 1, 0, 6, 5, 4, 10, 9, 8}));
}

TEST(PortMapping, ItemsNamingLightsPastThePortGiveZero) {
    // Three lights with a two-light group: the second pass names light 4, which does not exist.
    std::vector<ChannelSchema> schemas{ParseSchema("R1R2W2"), ParseSchema("R0W")};
    PortLayout port;
    ASSERT_TRUE(BuildPortMapping(port, Lights({{0, 0}, {1, 0}, {2, 0}}), schemas, 0, 0, 4, 1));
    // The second pass starts at light 3, whose pixel is at offset 8, so R1 gives 8 + 2 = 10 and
    // the two items for the light after it become kNone.
    EXPECT_EQ(port.sourceMap, (std::vector<std::uint32_t>{2, 6, W(4), 10, kNone, kNone}));

    PortLayout zero;
    ASSERT_TRUE(BuildPortMapping(zero, Lights({{0, 0}}), schemas, 1, 0, 4, 1));
    // Group 0 names no light, so even the W item loses its white flag and becomes kNone.
    EXPECT_EQ(zero.sourceMap, (std::vector<std::uint32_t>{kNone, kNone, kNone}));
}

TEST(PortMapping, DefaultSchemaBeyondTheSchemasGivesNoChannels) {
    std::vector<ChannelSchema> schemas{ParseSchema("RGB")};
    PortLayout port;
    // Schema index 1 is one past the single schema. The call still succeeds and the lights are
    // counted, but the two channels left are just the start offset.
    ASSERT_TRUE(BuildPortMapping(port, Lights({{0, 0}, {1, 0}}), schemas, 1, 2, 4, 1));
    EXPECT_EQ(port.channelCount, 2);
    EXPECT_EQ(port.lightCount, 2);
}

// A port's tables are carved from memory an earlier layout may have written: what the map itself does
// not name (the channels before the start offset, the output buffer) starts at zero all the same.
TEST(PortMapping, TablesStartCleanOverMemoryAnEarlierLayoutWrote) {
    {
        LayoutStore earlier;
        std::uint8_t* bytes = earlier.Allocate<std::uint8_t>(std::size_t{64} * 1024);
        std::fill(bytes, bytes + 64 * 1024, std::uint8_t{0xAB});
    }
    std::vector<ChannelSchema> schemas{ParseSchema("RGB")};
    PortLayout port;
    ASSERT_TRUE(BuildPortMapping(port, Lights({{0, 0}, {1, 0}}), schemas, 0, 3, 4, 4));
    EXPECT_EQ(port.sourceMap, (std::vector<std::uint32_t>{0, 0, 0, 2, 1, 0, 6, 5, 4}));
    EXPECT_EQ(port.outputBytes, std::vector<std::uint8_t>(9, 0));
    BuildChannelLists(port, {}, {});
    EXPECT_TRUE(port.brightnessList.empty());
    EXPECT_TRUE(port.curveList.empty());
}

TEST(PortMapping, NoLightsIsRefused) {
    std::vector<ChannelSchema> schemas{ParseSchema("RGB")};
    PortLayout port;
    // A port with no lights makes the call return false, unlike a port whose schema is missing.
    EXPECT_FALSE(BuildPortMapping(port, {}, schemas, 0, 0, 4, 1));
}

TEST(ChannelLists, OnlyCorrectedChannelsAreListedAndTablesAreCutToThePort) {
    std::vector<ChannelSchema> schemas{ParseSchema("RGB")};
    PortLayout port;
    ASSERT_TRUE(BuildPortMapping(port, Lights({{0, 0}}), schemas, 0, 5, 4, 1)); // channels 5..7
    // Entry i of both tables belongs to channel startOffset + i. A brightness of 100 changes
    // nothing and is left out, so entry 1 gives channel 5 + 1 = 6.
    const std::vector<std::uint8_t> brightness{100, 50, 100, 7};                // entry 3 is past the port
    // Selector 0 means no curve and selector n means table n - 1, so the 3 in entry 2 is listed as
    // table 2 on channel 7. Entries 3 and 4 lie past the port's three channels.
    const std::vector<std::uint8_t> curves{0, 0, 3, 1, 5};
    BuildChannelLists(port, brightness, curves);
    ASSERT_EQ(port.brightnessList.size(), 1u);
    EXPECT_EQ(port.brightnessList[0].channel, 6);
    EXPECT_EQ(port.brightnessList[0].value, 50);
    ASSERT_EQ(port.curveList.size(), 1u);
    EXPECT_EQ(port.curveList[0].channel, 7);
    EXPECT_EQ(port.curveList[0].value, 2);
}

} // namespace
} // namespace lumagrid::engine

// Reading wiring files into the engine's layout tables.
#include "engine/output_engine.h"
#include "wiring_builder.h"

#include "case_name.h"

#include <gtest/gtest.h>

#include <fstream>

namespace lumagrid::engine {
namespace {

using testing::ControllerSpec;
using testing::LightSpec;
using testing::PortSpec;
using testing::WiringSpec;

// The label is the port's type text, which the white map looks at. It does not choose the channel
// order: that comes from the spec's schemas through defaultSchema and the overrides of the lights.
PortSpec Port(std::vector<LightSpec> lights, std::string label = "RGB") {
    PortSpec p;
    p.typeLabel = std::move(label);
    p.lights = std::move(lights);
    return p;
}

// Loads files through the engine as the document does: with the engine's lock held.
class WiringReader : public ::testing::Test {
protected:
    bool Load(const WiringSpec& spec) { return LoadBytes(testing::BuildWiringFile(spec)); }
    bool LoadBytes(const std::vector<std::uint8_t>& bytes) {
        // The guard ends with this function, so the checks a test makes after loading run without
        // the lock. Tests that call the engine's load methods directly have to take it themselves.
        std::scoped_lock guard(engine.lock);
        return engine.LoadLayoutFromMemory(bytes);
    }
    // Both indices count from 0, and p is the place in the list of wired ports, not the physical
    // port number. An index out of range throws and fails the test instead of reading past the
    // list.
    const PortLayout& PortAt(std::size_t c, std::size_t p) { return engine.controllers().at(c).ports.at(p); }

    // The engine never opens an endpoint in these tests.
    OutputEngine engine{nullptr};
};

TEST_F(WiringReader, StartsWithTheDefaultGridAndIdentityCurves) {
    EXPECT_EQ(engine.width(), 256);
    EXPECT_EQ(engine.height(), 128);
    EXPECT_TRUE(engine.controllers().empty());
    EXPECT_EQ(engine.frameSize(), 0);
    // Entry 200 of default table t is t itself, so the four tables read 0, 1, 2 and 3 there. The
    // curve block test counts on the same values at entry 10 to tell an untouched table from a
    // replaced one.
    for (int t = 0; t < 4; ++t)
        EXPECT_EQ(engine.curveTables()[static_cast<std::size_t>(t)][200], t);
}

TEST_F(WiringReader, ReadsGridControllersPortsAndFrame) {
    WiringSpec spec;
    spec.width = 10;
    spec.height = 3;
    spec.controllers = {ControllerSpec{{'X'}, {Port({{1, 2}, {3, 0}})}}};
    ASSERT_TRUE(Load(spec)) << engine.LastLoadError();
    EXPECT_EQ(engine.width(), 10);
    EXPECT_EQ(engine.height(), 3);
    EXPECT_EQ(engine.frameSize(), 10 * 3 * 4);
    // A successful load gives the frame its new size, 10 * 3 * 4 = 120 bytes, and fills it with
    // 0xFF.
    EXPECT_EQ(engine.CopyFrame(), std::vector<std::uint8_t>(120, 0xFF));
    const PortLayout& p = PortAt(0, 0);
    EXPECT_EQ(p.lightCount, 2);
    EXPECT_EQ(p.channelCount, 6);
    EXPECT_EQ(p.dataLength, 6);
    // The light at x 1, y 2 has its pixel at (2 * 10 + 1) * 4 = 84, so RGB reads bytes 86, 85 and
    // 84. The light at x 3, y 0 starts at 12 and reads 14, 13 and 12.
    EXPECT_EQ(p.sourceMap, (std::vector<std::uint32_t>{(2 * 10 + 1) * 4 + 2, (2 * 10 + 1) * 4 + 1,
                                                       (2 * 10 + 1) * 4, 3 * 4 + 2, 3 * 4 + 1, 3 * 4}));
    // Controller and port count from 0 here but the light counts from 1, so 2 is the second light.
    EXPECT_EQ(engine.GetLightPosition(0, 0, 2), (GridCell{3, 0}));
}

// Whoever copies the ports (the monitor's mapper does) keeps their tables, whatever the engine loads next.
TEST_F(WiringReader, CopiedPortsKeepTheirTablesAcrossTheNextLoad) {
    WiringSpec first;
    first.width = 10;
    first.height = 3;
    first.controllers = {ControllerSpec{{'X'}, {Port({{1, 2}, {3, 0}})}}};
    ASSERT_TRUE(Load(first)) << engine.LastLoadError();
    // This is a copy by value, so it must hold on to its tables once the engine has dropped the
    // layout it came from.
    const std::vector<ControllerLayout> copy = engine.controllers();

    WiringSpec second;
    // The new port has 500 lights against 2 in the first layout. Tables written into memory that
    // the copy still uses would therefore cover its few entries and show up in the comparison
    // below.
    second.controllers = {ControllerSpec{{'X'}, {Port(testing::RowOfLights(500, 0, 0, 64))}}};
    ASSERT_TRUE(Load(second)) << engine.LastLoadError();
    ASSERT_TRUE(Load(second)) << engine.LastLoadError();
    const PortLayout& p = copy.at(0).ports.at(0);
    EXPECT_EQ(p.sourceMap, (std::vector<std::uint32_t>{(2 * 10 + 1) * 4 + 2, (2 * 10 + 1) * 4 + 1,
                                                       (2 * 10 + 1) * 4, 3 * 4 + 2, 3 * 4 + 1, 3 * 4}));
    ASSERT_EQ(p.positions.size(), 2u);
    EXPECT_EQ(p.positions[1].x, 3);
    EXPECT_EQ(p.positions[1].y, 0);
}

TEST_F(WiringReader, KeyScramblesOnlyTheLowestByte) {
    // Key bytes 01 02 04 08 10 give K = 0x1F; a width of 64 is stored as 00 00 00 5F.
    WiringSpec spec;
    spec.width = 64;
    auto bytes = testing::BuildWiringFile(spec);
    // The width is stored at offsets 23 to 26 with the highest byte first, so the scrambled byte
    // is the last one: 0x40 ^ 0x1F = 0x5F.
    EXPECT_EQ((std::vector<std::uint8_t>(bytes.begin() + 23, bytes.begin() + 27)),
              (std::vector<std::uint8_t>{0, 0, 0, 0x5F}));
    spec.keyBytes = {0xAA, 0x13, 0x00, 0x77, 0x42};
    // 300 is 0x012C and the x of 299 is 0x012B, so both need a second byte. A reader that applied
    // the key to more than the lowest byte would get both wrong.
    spec.width = 300;
    spec.controllers = {ControllerSpec{{}, {Port({{299, 31}})}}};
    ASSERT_TRUE(Load(spec)) << engine.LastLoadError();
    EXPECT_EQ(engine.width(), 300);
    EXPECT_EQ(engine.GetLightPosition(0, 0, 1), (GridCell{299, 31}));
}

struct VersionCase {
    const char* name;
    std::uint8_t version;
};
LUMAGRID_PRINT_BY_NAME(VersionCase)

class WiringVersions : public WiringReader, public ::testing::WithParamInterface<VersionCase> {};

TEST_P(WiringVersions, EveryVersionConditionIsHonoured) {
    // Versions decide the controller-list label (> 10), the port name (> 9), two port bytes (>= 6, >= 7)
    // and two light bytes (> 4, > 7): a reader that gets one wrong loses the chain.
    WiringSpec spec;
    // The records follow one another through links, and the version decides how long some of them
    // are. The position checks on the second port and the second controller pass just when the
    // records before them were read at their right length.
    spec.version = GetParam().version;
    spec.schemas = {"RGB", "GRB"};
    spec.controllers = {ControllerSpec{{'L', 'O', 'N', 'G'}, {Port({{5, 1}, {6, 1}}), Port({{7, 2}}, "GRB")}},
                        ControllerSpec{{}, {Port({{8, 3}})}}};
    // The default schema counts from 0, so 1 selects GRB.
    spec.controllers[0].ports[1].defaultSchema = 1;
    ASSERT_TRUE(Load(spec)) << engine.LastLoadError();
    ASSERT_EQ(engine.controllers().size(), 2u);
    EXPECT_EQ(engine.GetLightPosition(0, 1, 1), (GridCell{7, 2}));
    EXPECT_EQ(PortAt(0, 1).sourceMap[0], (2u * 64 + 7) * 4 + 1); // GRB starts with green
    EXPECT_EQ(engine.GetLightPosition(1, 0, 1), (GridCell{8, 3}));
}

// Versions 4 to 11 put a case on both sides of each threshold: 4 and 5 for > 4, 5 and 6 for >= 6,
// 6 and 7 for >= 7, 7 and 8 for > 7, 9 and 10 for > 9, and 10 and 11 for > 10. A new condition in
// the format needs a case on both sides as well.
INSTANTIATE_TEST_SUITE_P(Versions, WiringVersions,
                         ::testing::Values(VersionCase{"V4", 4}, VersionCase{"V5", 5}, VersionCase{"V6", 6},
                                           VersionCase{"V7", 7}, VersionCase{"V8", 8}, VersionCase{"V9", 9},
                                           VersionCase{"V10", 10}, VersionCase{"V11", 11}),
                         lumagrid::testing::CaseName{});

TEST_F(WiringReader, PortsWithoutLightsAreSkippedButKeepTheirPhysicalNumber) {
    WiringSpec spec;
    spec.controllers = {ControllerSpec{
        {}, {Port({}), Port(testing::RowOfLights(5, 0, 0, 64)), Port(testing::RowOfLights(7, 0, 1, 64))}}};
    ASSERT_TRUE(Load(spec)) << engine.LastLoadError();
    const ControllerLayout& c = engine.controllers()[0];
    // The list closes up while the numbers do not. The empty first port had number 0, so ports[0]
    // is physical port 1 and ports[1] is physical port 2.
    EXPECT_EQ(c.portCount, 2);
    EXPECT_EQ(c.ports[0].physicalPort, 1);
    EXPECT_EQ(c.ports[1].physicalPort, 2);
    EXPECT_EQ(engine.GetLightPosition(0, 0, 1), (GridCell{0, 0}));
    // The port tree's records of the same file: tests/document/layout_nodes_test.cpp.
}

TEST_F(WiringReader, MirrorDoublesEachLightWithItsReflection) {
    WiringSpec spec;
    spec.width = 10;
    spec.height = 2;
    spec.mirror = true;
    spec.controllers = {ControllerSpec{{}, {Port({{0, 1}, {1, 1}, {2, 1}, {15, 0}})}}};
    ASSERT_TRUE(Load(spec)) << engine.LastLoadError();
    const PortLayout& p = PortAt(0, 0);
    // The four lights in the file become eight, so the light count and any light number passed to
    // the engine refer to the doubled list.
    ASSERT_EQ(p.lightCount, 8);
    std::vector<int> xs;
    for (const LightPoint& at : p.positions)
        xs.push_back(at.x);
    // x = 15 is beyond the grid and stored as the width; its reflection lands at -1.
    EXPECT_EQ(xs, (std::vector<int>{0, 9, 1, 8, 2, 7, 10, -1}));
    EXPECT_EQ(p.positions[1].y, 1);
}

TEST_F(WiringReader, CoordinatesBeyondTheGridAreClampedNegativesKept) {
    WiringSpec spec;
    spec.width = 8;
    spec.height = 4;
    spec.controllers = {ControllerSpec{{}, {Port({{13, 2}, {1, 9}, {-3, -7}})}}};
    ASSERT_TRUE(Load(spec));
    // Clamping stops at the width or height itself, one past the last cell, so the light stays off
    // the grid and does not move onto its edge. That is why x 13 becomes 8 on a grid whose last
    // column is 7.
    EXPECT_EQ(engine.GetLightPosition(0, 0, 1), (GridCell{8, 2}));
    EXPECT_EQ(engine.GetLightPosition(0, 0, 2), (GridCell{1, 4}));
    EXPECT_EQ(engine.GetLightPosition(0, 0, 3), (GridCell{-3, -7}));
}

TEST_F(WiringReader, SchemaOverridesAboveTheSchemaCountSelectTheDefault) {
    WiringSpec spec;
    spec.schemas = {"RGB", "GRB"};
    // The third number of a light is its schema override. Both schemas have three items, so the
    // first channel of the light at index n is map[3 * n].
    spec.controllers = {ControllerSpec{{}, {Port({{0, 0, 0}, {1, 0, 2}, {2, 0, 3}, {3, 0, 9}})}}};
    ASSERT_TRUE(Load(spec));
    const auto& map = PortAt(0, 0).sourceMap;
    EXPECT_EQ(map[0], 2u);  // override 0: default RGB
    EXPECT_EQ(map[3], 5u);  // override 2: GRB, green of light 2 at offset 4
    EXPECT_EQ(map[6], 10u); // override 3 > 2 schemas: default
    EXPECT_EQ(map[9], 14u); // override 9: default
}

TEST_F(WiringReader, WhiteMapMarksCellsOfPortsLabelledWOrN) {
    WiringSpec spec;
    spec.width = 4;
    spec.height = 2;
    spec.controllers = {
        ControllerSpec{{}, {Port({{0, 0}}, "rgbw"), Port({{1, 0}}, "RGB"), Port({{2, 1}, {9, 9}}, "xNx")}}};
    ASSERT_TRUE(Load(spec));
    // The white map has one byte for each image byte, 4 * 2 * 4 = 32, and a marked cell sets just
    // the first of its four.
    std::vector<std::uint8_t> expected(32, 0);
    expected[0] = 1;
    // The letter may stand anywhere in the label and in either case, which is why "rgbw" and "xNx"
    // both count. The light at 9, 9 lies outside the grid and marks nothing, although its port is
    // labelled with an N.
    expected[(1 * 4 + 2) * 4] = 1;
    EXPECT_EQ(engine.whiteMap(), expected);
}

TEST_F(WiringReader, CurveBlockReplacesOnlyTheTablesItCarries) {
    WiringSpec spec;
    std::array<std::uint8_t, 256> inverted{};
    for (int v = 0; v < 256; ++v)
        inverted[static_cast<std::size_t>(v)] = static_cast<std::uint8_t>(255 - v);
    spec.curveTables = {inverted, inverted};
    ASSERT_TRUE(Load(spec));
    // Two tables were carried, so tables 0 and 1 give 255 - 10 = 245, while tables 2 and 3 still
    // hold their default values.
    EXPECT_EQ(engine.curveTables()[0][10], 245);
    EXPECT_EQ(engine.curveTables()[1][10], 245);
    EXPECT_EQ(engine.curveTables()[2][10], 2);
    EXPECT_EQ(engine.curveTables()[3][10], 3);

    // More than four tables: the first four are used, the rest skipped.
    std::array<std::uint8_t, 256> sevens{};
    sevens.fill(7);
    spec.curveTables = {sevens, sevens, sevens, sevens, inverted};
    ASSERT_TRUE(Load(spec));
    // Had the fifth table replaced the fourth, this would read 245.
    EXPECT_EQ(engine.curveTables()[3][10], 7);
}

TEST_F(WiringReader, NoControllersLeavesNoNodes) {
    WiringSpec spec;
    // A file without controllers is a valid layout and not a refusal. The grid still counts, and
    // the frame gets 64 * 32 * 4 = 8192 bytes.
    ASSERT_TRUE(Load(spec)) << engine.LastLoadError();
    EXPECT_TRUE(engine.controllers().empty());
    EXPECT_EQ(engine.frameSize(), 64 * 32 * 4);
}

TEST_F(WiringReader, BrightnessAndCurveRecordsBecomeCorrectionLists) {
    WiringSpec spec;
    PortSpec p = Port({{0, 0}, {1, 0}});
    // The two RGB lights take channels 2 to 7. Entry i of the records belongs to channel 2 + i, so
    // the 50 in entry 1 lands on channel 3 and the 1 in entry 2 on channel 4.
    p.startOffset = 2;
    p.brightness = {100, 50, 100, 100, 100, 100, 20, 20}; // entries past the port's 6 channels unused
    p.curves = {0, 0, 1, 0, 0, 9};                        // selector 9 names no table
    spec.controllers = {ControllerSpec{{}, {p}}};
    ASSERT_TRUE(Load(spec));
    const PortLayout& port = PortAt(0, 0);
    ASSERT_EQ(port.brightnessList.size(), 1u);
    EXPECT_EQ(port.brightnessList[0].channel, 3);
    ASSERT_EQ(port.curveList.size(), 1u);
    EXPECT_EQ(port.curveList[0].channel, 4);
    // The list holds the table index, which is the selector less one. Selector 9 in the last entry
    // is dropped without refusing the file.
    EXPECT_EQ(port.curveList[0].value, 0);
}

TEST_F(WiringReader, GetLightPositionRefusesEveryOutOfRangeIndex) {
    WiringSpec spec;
    spec.controllers = {ControllerSpec{{}, {Port(testing::RowOfLights(3, 0, 0, 64))}}};
    ASSERT_TRUE(Load(spec));
    EXPECT_EQ(engine.GetLightPosition(0, 0, 3), (GridCell{2, 0}));
    // Light 0 is refused because lights count from 1, and light 4 is one past the last of three.
    // The other rows step just past the single port and controller, or below zero.
    for (auto [c, p, n] : {std::tuple{0, 0, 0}, std::tuple{0, 0, 4}, std::tuple{0, 1, 1}, std::tuple{1, 0, 1},
                           std::tuple{-1, 0, 1}, std::tuple{0, -1, 1}}) {
        EXPECT_EQ(engine.GetLightPosition(c, p, n), (GridCell{-1, -1})) << c << "," << p << "," << n;
    }
}

// ---- Refusals: the engine keeps its previous layout, and the reason names the place. ----

struct RefusalCase {
    const char* name;
    std::function<std::vector<std::uint8_t>()> file;
    const char* reasonContains;
};
LUMAGRID_PRINT_BY_NAME(RefusalCase)

WiringSpec Small() {
    WiringSpec spec;
    spec.controllers = {ControllerSpec{{}, {Port(testing::RowOfLights(4, 0, 0, 64))}}};
    return spec;
}

std::vector<std::uint8_t> Truncated(std::size_t keep) {
    auto bytes = testing::BuildWiringFile(Small());
    // resize would pad with zeros if keep were larger than the file, so it is capped at the file's
    // size.
    bytes.resize(std::min(keep, bytes.size()));
    return bytes;
}

class WiringRefusals : public WiringReader, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(WiringRefusals, LeaveThePreviousLayoutIntact) {
    WiringSpec previous;
    previous.width = 12;
    previous.height = 5;
    previous.controllers = {ControllerSpec{{}, {Port({{3, 4}})}}};
    ASSERT_TRUE(Load(previous));
    // A successful load fills the frame with 0xFF. A frame of 0x33 that survives therefore shows
    // that a refused load leaves the pixels alone as well as the layout.
    std::vector<std::uint8_t> frame(12 * 5 * 4, 0x33);
    engine.SubmitFrame(frame);

    // The refused file goes into an engine that already holds a layout, so a reader that wrote its
    // results before it had checked the whole file would fail the comparisons below.
    EXPECT_FALSE(LoadBytes(GetParam().file()));
    EXPECT_NE(engine.LastLoadError().find(GetParam().reasonContains), std::string::npos)
        << engine.LastLoadError();
    EXPECT_EQ(engine.width(), 12);
    EXPECT_EQ(engine.height(), 5);
    EXPECT_EQ(engine.GetLightPosition(0, 0, 1), (GridCell{3, 4}));
    EXPECT_EQ(engine.CopyFrame(), frame);
}

INSTANTIATE_TEST_SUITE_P(
    Files, WiringRefusals,
    ::testing::Values(
        RefusalCase{"WrongSignature",
                    [] {
                        auto b = testing::BuildWiringFile(Small());
                        b[0] = 'X';
                        return b;
                    },
                    "TBQWLAYOUT"},
        RefusalCase{"Empty", [] { return std::vector<std::uint8_t>{}; }, "TBQWLAYOUT"},
        RefusalCase{"EndsInTheHeader", [] { return Truncated(30); }, "grid height at offset 27"},
        RefusalCase{"EndsInTheSchemaList", [] { return Truncated(50); }, "past the end"},
        RefusalCase{"EndsInALightRecord",
                    [] {
                        auto b = testing::BuildWiringFile(Small());
                        // The file ends with four light records of 30 bytes and one more byte.
                        // Taking off 40 removes that byte, the fourth record and 9 bytes of the
                        // third. The reason counts controllers and ports from 1.
                        b.resize(b.size() - 40);
                        return b;
                    },
                    "controller 1, port 1"},
        RefusalCase{"LinkPointsOutsideTheFile",
                    [] {
                        auto b = testing::BuildWiringFile(Small());
                        // The link is two bytes with the high byte first, and the key touches just
                        // the low one, so changing this byte moves the target by thousands of
                        // bytes.
                        b[17] ^= 0x7F; // the first link now points far past the end
                        return b;
                    },
                    "past the end"},
        RefusalCase{"SeventeenPorts",
                    [] {
                        WiringSpec s;
                        s.controllers = {ControllerSpec{{}, std::vector<PortSpec>(17, Port({{0, 0}}))}};
                        return testing::BuildWiringFile(s);
                    },
                    "17 ports"},
        RefusalCase{"TooManyLights",
                    [] {
                        WiringSpec s;
                        // 4096 lights is the most a port may have: the long schema case below has
                        // exactly that many and is refused for its channels instead.
                        s.controllers = {ControllerSpec{{}, {Port(std::vector<LightSpec>(4097))}}};
                        return testing::BuildWiringFile(s);
                    },
                    "4097 lights"},
        RefusalCase{"TooManyLightsToMirror",
                    [] {
                        WiringSpec s;
                        s.mirror = true;
                        // Mirroring doubles the lights, and 2 * 2049 = 4098 is over 4096. The
                        // limit has to be checked against the doubled count.
                        s.controllers = {ControllerSpec{{}, {Port(std::vector<LightSpec>(2049))}}};
                        return testing::BuildWiringFile(s);
                    },
                    "at most 2048 when mirrored"},
        RefusalCase{"ChannelsBeyondThePortBuffer",
                    [] {
                        WiringSpec s;
                        s.controllers = {ControllerSpec{{}, {Port(std::vector<LightSpec>(10))}}};
                        // The start offset counts towards the total: 16380 + 10 * 3 = 16410
                        // channel bytes.
                        s.controllers[0].ports[0].startOffset = 16380;
                        return testing::BuildWiringFile(s);
                    },
                    "16410 channel bytes"},
        RefusalCase{"LongSchemaOnManyLights",
                    [] {
                        // 60000 channels per light on 4096 lights: refused before any map is built.
                        WiringSpec s;
                        s.schemas = {std::string(60000, 'R')};
                        s.controllers = {ControllerSpec{{}, {Port(std::vector<LightSpec>(4096))}}};
                        return testing::BuildWiringFile(s);
                    },
                    "245760000 channel bytes"},
        RefusalCase{"LightRecordReusedByItsLink",
                    [] {
                        // The first of the four light records links to itself: read as it stands, a few
                        // bytes would stand for any number of lights.
                        auto b = testing::BuildWiringFile(Small());
                        // Counting back from the end skips the one closing byte and the four
                        // records of 30 bytes.
                        const std::size_t firstLight = b.size() - 1 - 4 * 30;
                        // A link is measured from its own position, so 0 leads back to the same
                        // record. The low byte is stored scrambled, which makes a plain 0 equal to
                        // the key.
                        b[firstLight] = 0;
                        b[firstLight + 1] = Small().Key();
                        return b;
                    },
                    "light record link at offset"},
        RefusalCase{"BrightnessRecordOverlapsTheCurveRecord",
                    [] {
                        WiringSpec s = Small();
                        s.controllers[0].ports[0].brightness = {50, 60, 70};
                        auto b = testing::BuildWiringFile(s);
                        // The link at offset 17 is put together from its two bytes, cleared of the
                        // key and added to its own position.
                        const std::size_t port = 17 + std::size_t((b[17] << 8 | b[18]) ^ s.Key());
                        const std::size_t brightness = port + 26; // version 11: the port record's size
                        b[brightness] = 0;
                        // The brightness record starts with the link to the curve record. A link
                        // of 5 lands inside the 7 bytes that the brightness record takes up, so
                        // one byte would be read as part of both.
                        b[brightness + 1] = static_cast<std::uint8_t>(5 ^ s.Key()); // 4 + 3 bytes needed
                        return b;
                    },
                    "brightness record link at offset"},
        RefusalCase{"NegativeWidth",
                    [] {
                        WiringSpec s = Small();
                        s.width = -1;
                        return testing::BuildWiringFile(s);
                    },
                    "negative"},
        RefusalCase{"GridWhoseByteCountOverflows",
                    [] {
                        WiringSpec s = Small();
                        // The cell count is about 2^62 and still fits a signed 64-bit integer, but
                        // four bytes for each cell do not. The size has to be refused without
                        // trusting that product.
                        s.width = 0x7FFFFFFF;
                        s.height = 0x7FFFFFFF;
                        return testing::BuildWiringFile(s);
                    },
                    "2147483647 x 2147483647 cells is too large"},
        RefusalCase{"GridTooLarge",
                    [] {
                        WiringSpec s = Small();
                        // 8192 * 8192 * 4 is 268435456 bytes, which fits even a signed 32-bit
                        // integer, so this case tests the size limit and not an overflow.
                        s.width = 8192;
                        s.height = 8192;
                        return testing::BuildWiringFile(s);
                    },
                    "too large"}),
    lumagrid::testing::CaseName{});

TEST_F(WiringReader, MissingFileIsRefusedWithItsPath) {
    // LoadLayout is called directly here and not through the fixture's Load, so the test takes the
    // lock itself.
    std::scoped_lock guard(engine.lock);
    EXPECT_FALSE(engine.LoadLayout("/nonexistent/layout.lpx"));
    EXPECT_NE(engine.LastLoadError().find("/nonexistent/layout.lpx"), std::string::npos);
}

TEST_F(WiringReader, FileOnDiskLoadsLikeTheBytes) {
    testing::TempDir dir;
    testing::WriteWiringFile(dir.File("demo.lpx"), testing::DemoLayout());
    std::scoped_lock guard(engine.lock);
    ASSERT_TRUE(engine.LoadLayout(dir.File("demo.lpx").string())) << engine.LastLoadError();
    ASSERT_EQ(engine.controllers().size(), 3u);
    EXPECT_EQ(engine.controllers()[0].portCount, 3);
    // Physical numbers count from 0, so the fourth port on the controller is the third in the
    // list.
    EXPECT_EQ(engine.controllers()[0].ports[2].physicalPort, 3); // the unwired port 3 still counts
    EXPECT_EQ(engine.controllers()[2].ports[0].channelCount, 384 * 4);
}

TEST_F(WiringReader, EveryTruncationOfAValidFileIsRefusedCleanly) {
    // No prefix of a file may crash the reader or be half-applied.
    WiringSpec spec = testing::DemoLayout();
    // One controller keeps the file short, as the loop below reads it again for each prefix
    // length.
    spec.controllers.resize(1);
    spec.curveTables = {std::array<std::uint8_t, 256>{}};
    const auto bytes = testing::BuildWiringFile(spec);
    // The lengths go up in steps of 7 from an empty file and stop before the full length, so no
    // round sees the whole file.
    for (std::size_t keep = 0; keep < bytes.size(); keep += 7) {
        std::vector<std::uint8_t> prefix(bytes.begin(), bytes.begin() + static_cast<long>(keep));
        EXPECT_FALSE(LoadBytes(prefix)) << keep;
    }
    // The complete file loads in the same engine. This shows that the refusals came from the
    // missing bytes, and that a run of failed loads does not stop a later good one.
    EXPECT_TRUE(LoadBytes(bytes));
}

} // namespace
} // namespace lumagrid::engine

namespace lumagrid::engine {
namespace {

// The sizes are asserted before each loop because the loop indexes both sides by the first one's
// size. A failed assertion leaves just this function, and the calling test goes on to its next
// window. The correction lists are compared by length and not entry by entry.
void ExpectSameTables(const LayoutTables& a, const LayoutTables& b) {
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.whiteMap, b.whiteMap);
    EXPECT_EQ(a.curveTables, b.curveTables);
    ASSERT_EQ(a.controllers.size(), b.controllers.size());
    for (std::size_t c = 0; c < a.controllers.size(); ++c) {
        const auto& pa = a.controllers[c].ports;
        const auto& pb = b.controllers[c].ports;
        ASSERT_EQ(pa.size(), pb.size()) << "controller " << c;
        for (std::size_t p = 0; p < pa.size(); ++p) {
            SCOPED_TRACE("controller " + std::to_string(c) + " port " + std::to_string(p));
            EXPECT_EQ(pa[p].physicalPort, pb[p].physicalPort);
            EXPECT_EQ(pa[p].channelCount, pb[p].channelCount);
            EXPECT_EQ(pa[p].sourceMap, pb[p].sourceMap);
            EXPECT_EQ(pa[p].imageBytesOnly, pb[p].imageBytesOnly);
            ASSERT_EQ(pa[p].positions.size(), pb[p].positions.size());
            for (std::size_t i = 0; i < pa[p].positions.size(); ++i) {
                EXPECT_EQ(pa[p].positions[i].x, pb[p].positions[i].x);
                EXPECT_EQ(pa[p].positions[i].y, pb[p].positions[i].y);
            }
            EXPECT_EQ(pa[p].brightnessList.size(), pb[p].brightnessList.size());
            EXPECT_EQ(pa[p].curveList.size(), pb[p].curveList.size());
        }
    }
}

// A file read a window at a time is read as the same bytes in memory are, and refused with the same
// words, wherever the windows fall: the smallest windows put a window's end inside every record.
TEST(WiringFromAFile, AgreesWithTheBytesWhateverTheWindow) {
    WiringSpec spec = testing::DemoLayout();
    // Mirroring, a curve table, brightness values and a schema override bring the optional parts
    // of the format into the file, so window ends fall inside these too.
    spec.mirror = true;
    spec.curveTables = {std::array<std::uint8_t, 256>{}};
    spec.controllers[0].ports[0].brightness = {50, 60, 70};
    spec.controllers[0].ports[0].lights[1].schemaOverride = 2;
    const auto whole = testing::BuildWiringFile(spec);
    testing::TempDir dir;
    const auto path = dir.File("layout.lpx");
    // The full file is the one length that must load; one byte less is already refused. The
    // shorter lengths compare the error texts for files that break off at different places.
    for (std::size_t keep :
         {whole.size(), whole.size() - 1, whole.size() / 2, std::size_t{200}, std::size_t{45}}) {
        const std::vector<std::uint8_t> bytes(whole.begin(), whole.begin() + static_cast<long>(keep));
        // The stream is a temporary, so it is closed and its bytes are written out by the end of
        // this statement, before the file is opened for reading. Truncating drops the tail of the
        // longer prefix from the round before.
        std::ofstream(path, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        LayoutTables fromMemory;
        const WiringReadResult expected = ReadWiring(bytes, fromMemory);
        EXPECT_EQ(expected.ok, keep == whole.size()) << expected.error;
        // A window of one byte splits each field that is longer than a byte, while the largest is
        // the reader's own window size. 37 and 1000 make the ends fall at other places.
        for (std::size_t window : {std::size_t{1}, std::size_t{37}, std::size_t{1000}, kWiringWindowBytes}) {
            SCOPED_TRACE("keep " + std::to_string(keep) + ", window " + std::to_string(window));
            std::string error;
            const auto file = RegularFile::Open(path.string(), kMaxWiringFileBytes, error);
            ASSERT_TRUE(file) << error;
            // Each window starts with fresh tables, so nothing left from an earlier round can hide
            // a value that was not read.
            LayoutTables fromFile;
            const WiringReadResult result = ReadWiring(*file, fromFile, window);
            EXPECT_EQ(result.ok, expected.ok);
            EXPECT_EQ(result.error, expected.error);
            EXPECT_EQ(result.curveTables, expected.curveTables);
            // After a refusal the two reads have to agree on the result and its error, but the
            // contents of the tables are not compared.
            if (expected.ok)
                ExpectSameTables(fromFile, fromMemory);
        }
    }
}

} // namespace
} // namespace lumagrid::engine

// Loading a wiring file, choosing a port, and which window hears of it.
#include "document_fixture.h"

#include "document/texts.h"

#include <fstream>

namespace lumagrid::testing {
namespace {

using Events = std::vector<std::string>;

// Two controllers on a 16 x 8 grid: controller 0 has ports of 3, 0 and 2 lights in the file (the empty one
// gets no record), controller 1 one port of 1 light.
WiringSpec TwoControllers() {
    WiringSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.controllers = {
        ControllerSpec{{'A'},
                       {PortOf(RowOfLights(3, 0, 0, 16)), PortOf({}), PortOf(RowOfLights(2, 0, 1, 16))}},
        ControllerSpec{{'B'}, {PortOf(RowOfLights(1, 0, 2, 16))}},
    };
    return spec;
}

// A copy of a tree record's plain fields, so that whole trees compare by value. Controllers have
// kind 0, port index -1 and their number of recorded ports as count; ports have kind 1 and their
// number of lights.
struct Record {
    std::int32_t controllerIndex, portIndex, count, kind;
    bool operator==(const Record&) const = default;
};

// Lists each controller directly before its ports, in tree order. TwoControllers gives five
// records: a controller with two ports, then a controller with one.
std::vector<Record> Flatten(const CLumagridDoc& doc) {
    std::vector<Record> out;
    for (const auto& controller : doc.nodes()) {
        out.push_back(
            {controller->controllerIndex, controller->portIndex, controller->count, controller->kind});
        for (const auto& port : controller->children) {
            out.push_back({port->controllerIndex, port->portIndex, port->count, port->kind});
        }
    }
    return out;
}

using LoadTest = DocumentTest;

TEST_F(LoadTest, FreshDocumentStartsOnPortZeroWithoutImage) {
    EXPECT_EQ(doc.currentController(), 0);
    EXPECT_EQ(doc.currentPort(), 0);
    EXPECT_EQ(doc.lightCount(), 169);
    // The current indexes are 0 and 0 although no record exists yet, so valid indexes do not imply
    // a current node.
    EXPECT_EQ(doc.currentNode(), nullptr);
    EXPECT_EQ(doc.cellSize, 25);
    EXPECT_EQ(doc.columnCount, 16);
    EXPECT_EQ(doc.greyControllerCount, 1);
    EXPECT_EQ(doc.greyChannelCount, 8);
    EXPECT_EQ(doc.bitsPerPixel(), 32);
    EXPECT_EQ(doc.frameWidth(), 0);
    EXPECT_FALSE(doc.frameImage().HasPixels());
    EXPECT_TRUE(doc.nodes().empty());

    // Port 0 of controller 0 is current before any load, so lights can already be assigned to it.
    const std::int32_t five[] = {5};
    doc.SelectLights(five, false, false);
    ASSERT_NE(doc.FindLights(0), nullptr);
    EXPECT_EQ(*doc.FindLights(0), (LightList{{5, 0, 0}}));
    EXPECT_TRUE(views.Events().empty()) << "nothing is posted before the windows are attached";
}

// The events are compared in order: the tree is refilled before the canvas and the light list hear
// that the port changed.
TEST_F(LoadTest, LoadBuildsRecordsImageAndTellsTreeCanvasThenList) {
    AttachAll();
    EXPECT_TRUE(Load(TwoControllers()));

    EXPECT_EQ(Flatten(doc), (std::vector<Record>{
                                {0, -1, 2, 0},
                                {0, 0, 3, 1},
                                {0, 1, 2, 1}, // the file's empty port has no record
                                {1, -1, 1, 0},
                                {1, 0, 1, 1},
                            }));
    EXPECT_EQ(doc.frameWidth(), 16);
    EXPECT_EQ(doc.frameHeight(), 8);
    // Four bytes a pixel: 16 x 8 x 4 = 512, all zero until something is painted.
    EXPECT_EQ(doc.frameImage().bytes().size(), 16u * 8u * 4u);
    EXPECT_TRUE(std::all_of(doc.frameImage().bytes().begin(), doc.frameImage().bytes().end(),
                            [](std::uint8_t b) { return b == 0; }));
    // A load leaves no port current, unlike a fresh document, which starts on port 0. Until
    // SelectPort is called there is therefore no current light list, and the pointer is null.
    EXPECT_EQ(doc.currentController(), -1);
    EXPECT_EQ(doc.currentPort(), -1);
    EXPECT_EQ(doc.GetCurrentLights(), nullptr);
    EXPECT_EQ(views.Take(),
              (Events{"fill-tree 2", "post canvas UM_PORT_CHANGED", "post lightList UM_PORT_CHANGED"}));
}

TEST_F(LoadTest, LoadDropsTheWorkAndKeepsTheSettings) {
    Load(TwoControllers());
    // The index counts records, not ports in the file. The empty port has none, so index 1 is the
    // file's third port, with 2 lights, and that 2 is the light count expected after the reload.
    Choose(0, 1);
    const std::int32_t lights[] = {1, 2};
    doc.SelectLights(lights, true, false);
    // Gives the list real work to lose. The pointer belongs to the current list and is used at
    // once, because the next load empties the map.
    doc.GetCurrentLights()->at(0).colour = 0x00FF00FF;
    doc.cellSize = 40;
    doc.columnCount = 8;
    doc.greyChannelCount = 32;
    ASSERT_EQ(doc.SetGreyLevel(3, 0xBEEF), 0);

    Load(TwoControllers());

    EXPECT_TRUE(doc.lightMap().empty());
    EXPECT_EQ(doc.currentController(), -1);
    EXPECT_EQ(doc.currentPort(), -1);
    EXPECT_EQ(doc.currentNode(), nullptr);
    EXPECT_EQ(doc.lightCount(), 2) << "the canvas keeps the last chosen port's size until a port is chosen";
    EXPECT_EQ(doc.cellSize, 40);
    EXPECT_EQ(doc.columnCount, 8);
    EXPECT_EQ(doc.greyChannelCount, 32);
    EXPECT_EQ(GreyLevelOf(doc.greyLevelBuffer(), 3), 0xBEEF);
    EXPECT_EQ(Flatten(doc).size(), 5u) << "the same file gives the same records";
}

// One way for a load to fail, with the raw content of the file to be refused.
struct RefusedFile {
    const char* name;
    std::vector<std::uint8_t> bytes; // empty: no file at all
    friend void PrintTo(const RefusedFile& row, std::ostream* out) { *out << row.name; }
};

class RefusedLoadTest : public DocumentTest, public ::testing::WithParamInterface<RefusedFile> {};

// A good load, a chosen port and a light list come first, so that a refused load has something it
// could damage.
TEST_P(RefusedLoadTest, ChangesNothingAtAll) {
    Load(TwoControllers());
    Choose(1, 0);
    const std::int32_t one[] = {1};
    doc.SelectLights(one, false, false);
    // Attached only after the preparation, so whatever is recorded from here on comes from the
    // refused load.
    AttachAll();

    const auto path = dir.File("refused.lpx");
    // Without bytes no file is written, and LoadWiring is given a path that does not exist.
    if (!GetParam().bytes.empty()) {
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(GetParam().bytes.data()),
                   static_cast<std::streamsize>(GetParam().bytes.size()));
    }
    // Kept only to compare addresses and never dereferenced, since a rebuilt tree would have
    // destroyed the record it points to.
    const auto* recordsBefore = doc.nodes().front().get();
    EXPECT_FALSE(doc.LoadWiring(path.string()));
    EXPECT_FALSE(doc.engine.LastLoadError().empty());

    EXPECT_EQ(Flatten(doc).size(), 5u);
    EXPECT_EQ(doc.nodes().front().get(), recordsBefore) << "the records are the same, not rebuilt";
    EXPECT_EQ(doc.frameWidth(), 16);
    EXPECT_EQ(doc.frameHeight(), 8);
    EXPECT_EQ(doc.lightMap().size(), 1u) << "the light lists stay";
    EXPECT_EQ(doc.currentController(), 1);
    EXPECT_EQ(doc.currentPort(), 0);
    EXPECT_EQ(views.Take(), Events{}) << "nothing is told: the windows show the reason themselves";
}

// A complete file apart from its first byte, so the refusal must come from the signature and not
// from damaged content further on.
std::vector<std::uint8_t> WrongSignature() {
    auto bytes = BuildWiringFile(TwoControllers());
    bytes[0] = 'X';
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedLoadTest,
                         ::testing::Values(RefusedFile{"missing", {}},
                                           RefusedFile{"wrongSignature", WrongSignature()},
                                           RefusedFile{"tooShort", {'T', 'B', 'Q'}}),
                         CaseName{});

TEST_F(LoadTest, RefusedFirstLoadLeavesTheDocumentAsConstructed) {
    AttachAll();
    const std::int32_t width = doc.frameWidth();
    const std::int32_t height = doc.frameHeight();
    EXPECT_FALSE(doc.LoadWiring(dir.File("none.lpx").string()));
    EXPECT_EQ(doc.frameWidth(), width);
    EXPECT_EQ(doc.frameHeight(), height);
    EXPECT_TRUE(doc.nodes().empty());
    // Still 0 and not -1: the current port is reset only by a load that succeeds.
    EXPECT_EQ(doc.currentController(), 0);
    EXPECT_EQ(views.Take(), Events{});

    // Painting then has neither an image nor an engine frame to take it: nothing may break.
    doc.PaintCurrentPort();
    // Port 0 is still current, so no message box appears, and the canvas is told although there
    // was no image to paint.
    EXPECT_EQ(views.Take(), (Events{"post canvas UM_FRAME_CHANGED"}));
}

TEST_F(LoadTest, SelectPortMakesTheRecordCurrentAndTellsCanvasThenList) {
    Load(TwoControllers());
    AttachAll();
    // A reference into the document's own tree, valid until the next successful load. SelectPort
    // must keep this very record, as the address check below shows.
    const LayoutInfo& record = *doc.nodes()[0]->children[1];
    doc.SelectPort(record);
    EXPECT_EQ(doc.currentController(), 0);
    EXPECT_EQ(doc.currentPort(), 1);
    EXPECT_EQ(doc.currentNode(), &record);
    EXPECT_EQ(doc.lightCount(), 2);
    EXPECT_EQ(views.Take(), (Events{"post canvas UM_PORT_CHANGED", "post lightList UM_PORT_CHANGED"}));
}

TEST_F(LoadTest, SelectPortIgnoresARecordThatIsNotInTheTree) {
    Load(TwoControllers());
    AttachAll();
    // Controller, port and light count equal those of a real record in the tree. Only its address
    // differs, so SelectPort must go by identity and not by matching numbers.
    const LayoutInfo foreign{0, 0, 3, LayoutInfo::kPort, {}};
    doc.SelectPort(foreign);
    EXPECT_EQ(doc.currentController(), -1);
    EXPECT_EQ(doc.currentNode(), nullptr);
    EXPECT_TRUE(views.Take().empty());
}

// The flags in present stand for canvas, port tree, light list and main window, in that order.
struct AttachCase {
    const char* name;
    bool nullViews;
    AttachedViews present;
    Events expected; // attach, load, choose port 0 of controller 0, select light 1 (canvas told), paint all
    friend void PrintTo(const AttachCase& row, std::ostream* out) { *out << row.name; }
};

class AttachTest : public DocumentTest, public ::testing::WithParamInterface<AttachCase> {};

// Runs the same steps for each set of windows. An absent window must get nothing, and its absence
// must not stop the steps or the events for the others.
TEST_P(AttachTest, OnlyAttachedWindowsHear) {
    doc.AttachViews(GetParam().nullViews ? nullptr : &views, GetParam().present);
    Load(TwoControllers());
    Choose(0, 0);
    const std::int32_t one[] = {1};
    // The last argument asks for the canvas to be told, which gives the first of the two
    // UM_FRAME_CHANGED events; PaintAll gives the second.
    doc.SelectLights(one, true, true);
    doc.PaintAll();
    EXPECT_EQ(views.Take(), GetParam().expected);
}

// Load and Choose each post UM_PORT_CHANGED to the canvas and the light list, hence the pairs.
// Selecting lights and painting post nothing to the light list, so its row ends after two events.
INSTANTIATE_TEST_SUITE_P(
    Windows, AttachTest,
    ::testing::Values(AttachCase{"none", false, {}, {}}, AttachCase{"nullInterface", true, kAllViews, {}},
                      AttachCase{"mainWindowOnly", false, {false, false, false, true}, {"views-ready"}},
                      AttachCase{"portTreeOnly", false, {false, true, false, false}, {"fill-tree 2"}},
                      AttachCase{"lightListOnly",
                                 false,
                                 {false, false, true, false},
                                 {"post lightList UM_PORT_CHANGED", "post lightList UM_PORT_CHANGED"}},
                      AttachCase{"canvasOnly",
                                 false,
                                 {true, false, false, false},
                                 {"post canvas UM_PORT_CHANGED", "post canvas UM_PORT_CHANGED",
                                  "post canvas UM_FRAME_CHANGED", "post canvas UM_FRAME_CHANGED"}},
                      AttachCase{"all",
                                 false,
                                 kAllViews,
                                 {"views-ready", "fill-tree 2", "post canvas UM_PORT_CHANGED",
                                  "post lightList UM_PORT_CHANGED", "post canvas UM_PORT_CHANGED",
                                  "post lightList UM_PORT_CHANGED", "post canvas UM_FRAME_CHANGED",
                                  "post canvas UM_FRAME_CHANGED"}}),
    CaseName{});

} // namespace
} // namespace lumagrid::testing

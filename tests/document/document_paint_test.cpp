// The paint operations: which lists go into the frame image, on which controllers, into which cells,
// and what reaches the engine.
#include "document_fixture.h"

#include "document/texts.h"

#include <algorithm>
#include <map>
#include <utility>

namespace lumagrid::testing {
namespace {

using Events = std::vector<std::string>;
using Numbers = std::vector<std::int32_t>;
using Cells = std::map<std::pair<int, int>, LightColor>; // (x, y) -> colour; every other cell 0

constexpr int kWidth = 8;
constexpr int kHeight = 4;

LightSpec At(int x, int y) {
    return LightSpec{x, y, 0};
}

// Three controllers on an 8 x 4 grid; every light has its own cell unless said otherwise.
//   controller 0: port 0 (0,0) (1,0) (2,0)   port 1 (0,1) (1,1)   port 2 (7,2) (7,2) -- one cell twice
//   controller 1: port 0 (3,0) (4,0) (5,0) (6,0)   port 1 (3,1) (4,1) (5,1)
//   controller 2: port 0 (0,3) (1,3)   port 1 (2,3) (x = 13 is stored as x = 8, right of the grid)
WiringSpec ThreeControllers() {
    WiringSpec spec;
    spec.width = kWidth;
    spec.height = kHeight;
    spec.controllers = {
        ControllerSpec{{'A'},
                       {PortOf({At(0, 0), At(1, 0), At(2, 0)}), PortOf({At(0, 1), At(1, 1)}),
                        PortOf({At(7, 2), At(7, 2)})}},
        ControllerSpec{
            {'B'},
            {PortOf({At(3, 0), At(4, 0), At(5, 0), At(6, 0)}), PortOf({At(3, 1), At(4, 1), At(5, 1)})}},
        ControllerSpec{{'C'}, {PortOf({At(0, 3), At(1, 3)}), PortOf({At(2, 3), At(13, 2)})}},
    };
    return spec;
}

class PaintTest : public DocumentTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(Load(ThreeControllers()));
        AttachAll();
    }

    // Gives port (controller, port) a list: the lights in this order with these colours and flags.
    void Give(int controller, int port, LightList lights) {
        Choose(controller, port);
        *doc.GetCurrentLights() = std::move(lights);
    }

    // The whole image must hold exactly these cells, and the engine must have been handed it.
    void ExpectPicture(const Cells& cells) {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                auto it = cells.find({x, y});
                EXPECT_EQ(doc.frameImage().Pixel(x, y), it == cells.end() ? 0u : it->second)
                    << "cell (" << x << ", " << y << ")";
            }
        }
        const auto image = doc.frameImage().bytes();
        EXPECT_EQ(doc.engine.CopyFrame(), std::vector<std::uint8_t>(image.begin(), image.end()))
            << "the engine's frame is the painted image";
    }

    bool EngineFrameUntouched() {
        const auto frame = doc.engine.CopyFrame();
        return std::all_of(frame.begin(), frame.end(), [](std::uint8_t b) { return b == 0xFF; });
    }
};

TEST_F(PaintTest, CurrentPortPaintsOnlyItsOwnList) {
    Give(0, 0, {{1, 0x000001, 0}});
    Give(1, 1, {{1, 0x000002, 0}});
    Give(1, 0, {{4, 0x0000AA, 1}, {2, 0x00BB00, 0}, {1, 0xCC0000, 1}}); // the selected flag plays no part
    views.Take();

    doc.PaintCurrentPort();

    ExpectPicture({{{6, 0}, 0x0000AA}, {{4, 0}, 0x00BB00}, {{3, 0}, 0xCC0000}});
    EXPECT_EQ(views.Take(), Events{"post canvas UM_FRAME_CHANGED"});
}

TEST_F(PaintTest, CurrentControllerPaintsAllItsPortsAndNoOtherController) {
    Give(0, 0, {{1, 0x000001, 0}});
    Give(1, 1, {{3, 0x000022, 0}, {1, 0x000021, 0}});
    Give(1, 0, {{2, 0x000012, 0}});
    views.Take();

    doc.PaintCurrentController();

    ExpectPicture({{{4, 0}, 0x000012}, {{5, 1}, 0x000022}, {{3, 1}, 0x000021}});
    EXPECT_EQ(views.Take(), Events{"post canvas UM_FRAME_CHANGED"});
}

TEST_F(PaintTest, PaintAllRepeatsTheCurrentControllersListsOnEveryController) {
    // Controller 0's own list is not shown while controller 1 is current.
    Give(0, 0, {{1, 0xDEAD00, 0}});
    Give(1, 1, {{3, 0x000031, 0}});
    Give(1, 0, {{1, 0x000001, 0}, {2, 0x000002, 0}, {3, 0x000003, 0}, {4, 0x000004, 0}});
    views.Take();

    doc.PaintAll();

    ExpectPicture({
        // controller 0: port 0 has lights 1-3 (light 4 has no cell there); port 1 has no light 3
        {{0, 0}, 0x000001},
        {{1, 0}, 0x000002},
        {{2, 0}, 0x000003},
        // controller 1 itself
        {{3, 0}, 0x000001},
        {{4, 0}, 0x000002},
        {{5, 0}, 0x000003},
        {{6, 0}, 0x000004},
        {{5, 1}, 0x000031},
        // controller 2: port 0 has lights 1 and 2; port 1 has no light 3
        {{0, 3}, 0x000001},
        {{1, 3}, 0x000002},
    });
    EXPECT_EQ(views.Take(), Events{"post canvas UM_FRAME_CHANGED"});
}

TEST_F(PaintTest, LaterEntryOnTheSameCellWins) {
    // Lights 1 and 2 of controller 0's port 2 share cell (7, 2); the list order decides, not the number.
    Give(0, 2, {{2, 0x0000F2, 0}, {1, 0x0000F1, 0}});
    doc.PaintCurrentPort();
    ExpectPicture({{{7, 2}, 0x0000F1}});

    *doc.GetCurrentLights() = {{1, 0x0000F1, 0}, {2, 0x0000F2, 0}};
    doc.PaintAll();
    ExpectPicture({{{7, 2}, 0x0000F2}});
}

TEST_F(PaintTest, LightsWithoutACellInTheGridAreSkipped) {
    // Light 2 of controller 2's port 1 lies right of the grid; numbers 0, -1 and 3 name no light at all.
    Give(2, 1, {{0, 0x0000E0, 0}, {-1, 0x0000E1, 0}, {3, 0x0000E3, 0}, {2, 0x0000E2, 0}, {1, 0x0000E4, 0}});
    doc.PaintCurrentPort();
    ExpectPicture({{{2, 3}, 0x0000E4}}); // in particular nothing wraps into the next row at (0, 3)
}

TEST_F(PaintTest, EveryPaintStartsFromAClearedImage) {
    Give(1, 0, {{1, 0x000001, 0}, {2, 0x000002, 0}});
    doc.PaintAll();
    Give(1, 1, {{1, 0x000011, 0}});
    doc.PaintCurrentPort();
    ExpectPicture({{{3, 1}, 0x000011}});
}

struct WithoutPortCase {
    const char* name;
    void (CLumagridDoc::*paint)();
    Events expected;
    friend void PrintTo(const WithoutPortCase& row, std::ostream* out) { *out << row.name; }
};

class PaintWithoutPortTest : public PaintTest, public ::testing::WithParamInterface<WithoutPortCase> {};

TEST_P(PaintWithoutPortTest, ChangesNothing) {
    Load(ThreeControllers()); // no port is current after a load
    doc.SetFramePixel(1, 1, 0x123456);
    views.Take();

    (doc.*GetParam().paint)();

    EXPECT_EQ(views.Take(), GetParam().expected);
    EXPECT_EQ(doc.frameImage().Pixel(1, 1), 0x123456u) << "the image is not cleared";
    EXPECT_TRUE(EngineFrameUntouched()) << "nothing is submitted";
    EXPECT_TRUE(doc.lightMap().empty()) << "no list is made";
}

INSTANTIATE_TEST_SUITE_P(Operations, PaintWithoutPortTest,
                         ::testing::Values(WithoutPortCase{"currentPort",
                                                           &CLumagridDoc::PaintCurrentPort,
                                                           {"box " + std::string(kTextNoPortSelected)}},
                                           WithoutPortCase{"currentController",
                                                           &CLumagridDoc::PaintCurrentController,
                                                           {"box " + std::string(kTextNoPortSelected)}},
                                           WithoutPortCase{"all", &CLumagridDoc::PaintAll, {}}),
                         CaseName{});

TEST_F(PaintTest, OnlyPaintCurrentPortMakesAList) {
    Choose(2, 0);
    doc.PaintCurrentController();
    doc.PaintAll();
    EXPECT_TRUE(doc.lightMap().empty());
    doc.PaintCurrentPort();
    ASSERT_NE(doc.FindLights(MakePortKey(2, 0)), nullptr);
    EXPECT_TRUE(doc.FindLights(MakePortKey(2, 0))->empty());
}

TEST_F(PaintTest, FreshDocumentHasPortZeroButNoRecordSoOnlyPaintCurrentPortRuns) {
    CLumagridDoc fresh(datagrams.Opener());
    RecordingViews freshViews;
    fresh.AttachViews(&freshViews, kAllViews);
    freshViews.Take();

    fresh.PaintAll();
    fresh.PaintCurrentController();
    fresh.PaintCurrentPort(); // no image yet: nothing to write or submit, but the canvas is told
    EXPECT_EQ(freshViews.Take(),
              (Events{"box " + std::string(kTextNoPortSelected), "post canvas UM_FRAME_CHANGED"}));
    EXPECT_NE(fresh.FindLights(0), nullptr);
}

TEST_F(PaintTest, SetFramePixelWritesBlueGreenRedWhite) {
    doc.SetFramePixel(2, 1, 0x44332211); // white 0x44, blue 0x33, green 0x22, red 0x11
    const auto bytes = doc.frameImage().bytes();
    const std::size_t at = (1 * kWidth + 2) * 4;
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + at, bytes.begin() + at + 4),
              (std::vector<std::uint8_t>{0x33, 0x22, 0x11, 0x44}));
    EXPECT_EQ(std::count(bytes.begin(), bytes.end(), std::uint8_t{0}), static_cast<long>(bytes.size() - 4));
}

TEST_F(PaintTest, SetFramePixelOutsideTheGridWritesNothing) {
    for (auto [x, y] : {std::pair{-1, 0}, {0, -1}, {kWidth, 0}, {0, kHeight}, {kWidth, kHeight - 1}}) {
        doc.SetFramePixel(x, y, 0xFFFFFFFF);
    }
    const auto bytes = doc.frameImage().bytes();
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(PaintTest, ClearColoursPaintsAndSubmitsNothing) {
    Give(1, 0, {{1, 0x000001, 0}});
    doc.PaintCurrentPort();
    views.Take();
    doc.ClearColours();
    EXPECT_EQ(doc.frameImage().Pixel(3, 0), 0x000001u);
    EXPECT_EQ(doc.engine.CopyFrame()[(0 * kWidth + 3) * 4 + 2], 0x01);
    EXPECT_TRUE(views.Take().empty());
}

TEST_F(PaintTest, ClearFrameSubmitsABlackImageAndLeavesTheListsAndTheCanvasAlone) {
    Give(1, 0, {{1, 0x000001, 0}});
    doc.PaintCurrentPort();
    views.Take();

    EXPECT_TRUE(doc.ClearFrame());

    const auto isZero = [](std::uint8_t b) { return b == 0; };
    EXPECT_TRUE(std::ranges::all_of(doc.frameImage().bytes(), isZero));
    EXPECT_TRUE(std::ranges::all_of(doc.engine.CopyFrame(), isZero)) << "the cleared image is submitted";
    EXPECT_EQ(*doc.GetCurrentLights(), (LightList{{1, 0x000001, 0}}));
    EXPECT_TRUE(views.Take().empty()) << "the caller tells the canvas";
}

TEST_F(PaintTest, ClearFrameBeforeALoadSubmitsNothing) {
    CLumagridDoc fresh(datagrams.Opener());
    EXPECT_FALSE(fresh.ClearFrame());
    EXPECT_TRUE(fresh.engine.CopyFrame().empty());
}

// The paint operations find each light's cell as the engine's GetLightPosition does. Here every light of
// the demo installation (plus one light right of the grid, and mirrored, where that light's copy has
// x = -1) is listed with its own colour, with numbers past the ports' ends mixed in, and the painted image is
// compared with one made light by light through GetLightPosition.
class PaintMatchesEngineTest : public DocumentTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PaintMatchesEngineTest, EveryControllerOfTheDemo) {
    WiringSpec spec = DemoLayout();
    spec.mirror = GetParam();
    spec.controllers.at(0).ports.at(0).lights.push_back({spec.width + 5, 1, 0}); // kept at x = width
    ASSERT_TRUE(Load(spec));
    for (std::size_t c = 0; c < doc.nodes().size(); ++c) {
        const LayoutInfo& controller = *doc.nodes()[c];
        for (const auto& port : controller.children) {
            doc.SelectPort(*port);
            std::vector<std::int32_t> numbers;
            for (std::int32_t n = port->count + 2; n >= 0; --n) { // backwards, two past the end, and 0
                numbers.push_back(n);
            }
            doc.SelectLights(numbers, false, false);
            for (LightInfo& entry : *doc.GetCurrentLights()) {
                entry.colour =
                    static_cast<LightColor>(c << 24 | static_cast<std::size_t>(port->portIndex) << 16) |
                    static_cast<LightColor>(entry.lightNumber);
            }
        }
        doc.PaintCurrentController();

        FrameImage model;
        model.Reset(doc.engine.width(), doc.engine.height());
        const auto ci = static_cast<std::int32_t>(c);
        for (std::int32_t p = 0; p < 16; ++p) {
            if (const LightList* lights = doc.FindLights(MakePortKey(ci, p))) {
                for (const LightInfo& entry : *lights) {
                    const auto cell = doc.engine.GetLightPosition(ci, p, entry.lightNumber);
                    if (cell.x >= 0 && cell.y >= 0) {
                        model.SetPixel(cell.x, cell.y, entry.colour);
                    }
                }
            }
        }
        EXPECT_TRUE(std::ranges::equal(doc.frameImage().bytes(), model.bytes())) << "controller " << c;
    }
}

INSTANTIATE_TEST_SUITE_P(Demo, PaintMatchesEngineTest, ::testing::Values(false, true),
                         [](const auto& row) { return row.param ? "mirrored" : "plain"; });

} // namespace
} // namespace lumagrid::testing

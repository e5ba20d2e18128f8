// ctest-label: threaded
// The dot canvas: its geometry, its picture and the mouse gestures over the real pane.

#include "canvas/canvas.h"
#include "canvas/canvas_geometry.h"
#include "canvas/viewpanel.h"
#include "canvas_harness.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "recording_sink.h"
#include "ui/message_box.h"
#include "ui/qt_document_views.h"

#include <QPaintEvent>
#include <QSet>

#include <QTest>
#include <algorithm>

#include <mutex>

using namespace lumagrid;
using canvas::Box;
using canvas::CanvasGeometry;
using lumagrid::testing::ColoursIn;
using Numbers = std::vector<std::int32_t>;

// Lets a Box travel through a QVariant, which the bands in the table of bandNumbers_data depend
// on. The macro belongs at global scope, so it stands outside the unnamed namespace below.
Q_DECLARE_METATYPE(Box)

namespace {

// Written without alpha, so a pixel has to be masked with 0xFFFFFF before it is compared with one
// of these. ColoursIn already does that for the sets it returns.
constexpr QRgb kBlack = 0x000000, kWhite = 0xFFFFFF, kGrey = 0xC0C0C0, kRed = 0xFF0000, kGreen = 0x00FF00,
               kBlue = 0x0000FF;

} // namespace

// Qt Test calls init before and cleanup after each test function, and again for each row of a data
// table, so no test sees the document or pane of another. Gestures go to the pane, not to the
// canvas. Tests therefore name points in canvas coordinates and let OnPane add the canvas's
// present position. QObject has to stay the first base, because moc requires it.
class TestCanvas : public QObject, lumagrid::testing::CanvasHarness {
    Q_OBJECT

private:
    std::unique_ptr<lumagrid::testing::MessageSpy> listSpy_;

    // Presses, moves halfway, moves to the end and releases there. The modifiers go with the press
    // and the release, while the moves carry none.
    void Drag(QPoint from, QPoint to, Qt::MouseButton button = Qt::LeftButton,
              Qt::KeyboardModifiers modifiers = {}) {
        // Both ends are converted before the press. OnPane adds the canvas's current position, so
        // converting later would give another point if the gesture had moved the canvas.
        const QPoint start = OnPane(from);
        const QPoint end = OnPane(to);
        QTest::mousePress(pane_.get(), button, modifiers, start);
        QTest::mouseMove(pane_.get(), (start + end) / 2);
        QTest::mouseMove(pane_.get(), end);
        QTest::mouseRelease(pane_.get(), button, modifiers, end);
    }

    // Loads the two-controller layout and makes port 2 of controller 1 (64 lights) current; forgets the
    // messages the light list got for it.
    void LoadAndSelectPort() {
        // The qualified name reaches the harness function that this one hides. Without it the call
        // would recurse without end.
        CanvasHarness::LoadAndSelectPort();
        // The harness function has already run the event loop, so the messages posted by loading
        // and selecting have arrived and can be dropped here.
        listSpy_->Take();
    }

private slots:
    void init() {
        SetUpCanvasTest();
        listSpy_ = std::make_unique<lumagrid::testing::MessageSpy>(lightList_.get());
    }

    void cleanup() {
        // The spy's destructor takes its event filter off lightList_ through a plain pointer, so
        // it has to run before TearDownCanvasTest destroys that object.
        listSpy_.reset();
        TearDownCanvasTest();
    }

    // --- Geometry ---------------------------------------------------------------------------------

    void geometry_data() {
        QTest::addColumn<int>("cell");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rowCount");
        QTest::addColumn<int>("leftMargin");
        QTest::addColumn<QSize>("size");
        // The sizes in this table follow one pattern: leftMargin plus cols + 1 cells wide,
        // rowCount + 2 cells high. Here 169 lights in 16 columns need 11 rows, so the width is 37
        // + 17 * 25 = 462 and the height 13 * 25 = 325.
        QTest::newRow("defaults: 169 lights, 16 columns, cell 25")
            << 25 << 16 << 169 << 11 << 37 << QSize(462, 325);
        // With no rows the left margin does not vanish but is 12, half a cell rounded down. The
        // height is still two cells, 2 * 25 = 50.
        QTest::newRow("a port of 0 lights: the column header only")
            << 25 << 16 << 0 << 0 << 12 << QSize(437, 50);
        // Sixteen lights fill the row exactly, so the row count must be 1; rounding up must not
        // add an empty second row.
        QTest::newRow("one full row: 3 digits for 17") << 10 << 16 << 16 << 1 << 10 << QSize(180, 30);
        QTest::newRow("4096 lights, 128 columns") << 25 << 128 << 4096 << 32 << 50 << QSize(3275, 850);
    }

    void geometry() {
        QFETCH(int, cell);
        QFETCH(int, cols);
        QFETCH(int, count);
        const CanvasGeometry g = CanvasGeometry::Make(cell, cols, count);
        QTEST(g.rowCount, "rowCount");
        QTEST(g.leftMargin, "leftMargin");
        QTEST(QSize(g.width, g.height), "size");
    }

    void hitTest_data() {
        // Defaults: leftMargin 37, cell 25, 16 columns, 169 lights in 11 rows.
        QTest::addColumn<QPoint>("point");
        QTest::addColumn<int>("light");
        QTest::newRow("centre of the first cell") << QPoint(49, 37) << 1;
        QTest::newRow("first pixel column of the grid, first row") << QPoint(37, 37) << 1;
        QTest::newRow("first pixel column of the grid, second row") << QPoint(37, 60) << 17;
        // Cell 1 covers x from 37 to 61: (61 - 37) / 25 is 0 in whole numbers, while (62 - 37) /
        // 25 is 1 and so belongs to cell 2.
        QTest::newRow("last pixel column of cell 1") << QPoint(61, 37) << 1;
        QTest::newRow("first pixel column of cell 2") << QPoint(62, 37) << 2;
        QTest::newRow("first pixel row of the second row") << QPoint(49, 50) << 17;
        QTest::newRow("last pixel row of the first row") << QPoint(49, 49) << 1;
        // The grid ends at 37 + 16 * 25 = 437, which is already outside. The canvas itself is 462
        // wide, so this point is on the canvas but on no cell.
        QTest::newRow("last pixel column of the grid") << QPoint(436, 37) << 16;
        QTest::newRow("one past the grid's last column") << QPoint(437, 37) << -1;
        QTest::newRow("column header") << QPoint(49, 24) << -1;
        QTest::newRow("row header") << QPoint(36, 37) << -1;
        QTest::newRow("last light") << QPoint(37 + 8 * 25 + 12, 25 + 10 * 25 + 12) << 169;
        // Row 11, column 10 would be light 170. The cell lies within the grid's rectangle, yet it
        // gives -1 because the count ends at 169.
        QTest::newRow("cell after the last light") << QPoint(37 + 9 * 25 + 12, 25 + 10 * 25 + 12) << -1;
        QTest::newRow("last pixel row of the grid") << QPoint(49, 299) << 161;
        // Eleven rows below the 25 pixel header end at 25 + 11 * 25 = 300, so y = 299 is the last
        // line that hits a light.
        QTest::newRow("line below the last row") << QPoint(49, 300) << -1;
    }

    void hitTest() {
        QFETCH(QPoint, point);
        QTEST(CanvasGeometry::Make(25, 16, 169).HitTest(point.x(), point.y()), "light");
    }

    void bandNumbers_data() {
        QTest::addColumn<Box>("band");
        QTest::addColumn<Numbers>("numbers");
        QTest::newRow("two by two cells") << Box{40, 30, 80, 60} << Numbers{1, 2, 17, 18};
        QTest::newRow("from the headers: the cells it reaches") << Box{0, 0, 80, 60} << Numbers{1, 2, 17, 18};
        QTest::newRow("past the right edge: to the last column") << Box{400, 30, 500, 40} << Numbers{15, 16};
        // The top edge lies in row (260 - 25) / 25 + 1 = 10, which starts at light 145. The bottom
        // edge at 400 is beyond the canvas and is cut to row 11, which starts at 161.
        QTest::newRow("past the bottom: down to the last row")
            << Box{40, 260, 80, 400} << Numbers{145, 146, 161, 162};
        QTest::newRow("inside one cell") << Box{40, 30, 45, 35} << Numbers{1};
        QTest::newRow("from the left edge of 17 to the middle of 36")
            << Box{37, 50, 37 + 3 * 25 + 12, 75 + 12} << Numbers{17, 18, 19, 20, 33, 34, 35, 36};
        // The right edge of a band counts as inside it: x = 87 is 37 + 2 * 25, the first pixel of
        // cell 3, and that cell is taken. The right edge of a cell's box, in contrast, is the
        // first pixel of the next cell.
        QTest::newRow("ending on the first pixel column of cell 3")
            << Box{40, 30, 87, 35} << Numbers{1, 2, 3};
        QTest::newRow("only the row header") << Box{2, 30, 36, 80} << Numbers{};
        // The band covers columns 10 to 16 of row 11, which would be lights 170 to 176. All are
        // above 169, so the result is empty.
        QTest::newRow("over cells without lights") << Box{37 + 9 * 25, 280, 430, 299} << Numbers{};
    }

    void bandNumbers() {
        QFETCH(Box, band);
        // 462 by 325 is the canvas size that the geometry test expects for the same cell size,
        // columns and count.
        QTEST(CanvasGeometry::Make(25, 16, 169).BandNumbers(band, 462, 325), "numbers");
    }

    // --- Layout and picture ------------------------------------------------------------------------

    void theDefaultCanvasIsCentredInThePane() {
        // No wiring is loaded here, so the size is that of the default 169 lights. The position
        // works out at (119, 87).
        QCOMPARE(Canvas().size(), QSize(462, 325));
        QCOMPARE(Canvas().pos(), QPoint((700 - 462) / 2, (500 - 325) / 2));
        QCOMPARE(Canvas().backBuffer().size(), QSize(462, 325));
    }

    void aCanvasLargerThanThePaneStartsAtTheTopLeft() {
        // At 40 pixels a cell, 11 rows and two more cells need 13 * 40 = 520 of the pane's 500
        // pixels. Plain centring would give y = -10 and push the column header out of sight.
        doc_->cellSize = 40;
        ui::PostUm(pane_.get(), UM_PORT_CHANGED);
        QCoreApplication::processEvents();
        QCOMPARE(Canvas().pos(), QPoint(0, 0));
        QCOMPARE(Canvas().width(), Geometry().width);
    }

    void cellsShowTheirLights_data() {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<QRgb>("solid");
        QTest::addColumn<QRgb>("dotted");
        QTest::newRow("not selected: grey and red outlines") << false << kGrey << kRed;
        QTest::newRow("selected: green and blue outlines") << true << kGreen << kBlue;
    }

    void cellsShowTheirLights() {
        QFETCH(bool, selected);
        LoadAndSelectPort();
        {
            const std::lock_guard guard(doc_->stateLock);
            // The colour holds red in its lowest byte, then green, then blue, the reverse of QRgb.
            // 0xFF204060 is therefore red 0x60, green 0x40, blue 0x20 and shows as 0x604020. The
            // last field is the selection.
            doc_->GetCurrentLights()->push_back({5, 0xFF204060u, selected ? 1 : 0}); // white byte ignored
        }
        ui::PostUm(pane_.get(), UM_FRAME_CHANGED);
        QCoreApplication::processEvents();
        const QImage& picture = Canvas().backBuffer();
        QCOMPARE(picture.pixel(FillPointOf(5)) & 0xFFFFFFu, QRgb(0x604020));
        const QSet<QRgb> outline = ColoursIn(picture, Geometry().CellBox(5));
        QFETCH(QRgb, solid);
        QFETCH(QRgb, dotted);
        QVERIFY(outline.contains(solid));
        QVERIFY(outline.contains(dotted));
        QVERIFY(outline.contains(kBlack));
        // Light 6 is not assigned to the port, so its cell stays white and lacks the red outline
        // that marks an assigned, unselected light.
        QCOMPARE(picture.pixel(FillPointOf(6)) & 0xFFFFFFu, kWhite);
        QVERIFY(!ColoursIn(picture, Geometry().CellBox(6)).contains(kRed));
        // The headers are magenta on black (antialiased: look for the strongest pixels).
        const QSet<QRgb> header = ColoursIn(picture, Box{0, 0, Geometry().width, Geometry().cell});
        QVERIFY(std::any_of(header.begin(), header.end(),
                            [](QRgb c) { return qRed(c) > 200 && qBlue(c) > 200 && qGreen(c) < 60; }));
    }

    void aCellSizeBelowTwoLeavesTheCanvasBlack() {
        doc_->cellSize = 1;
        ui::PostUm(pane_.get(), UM_PORT_CHANGED);
        QCoreApplication::processEvents();
        const QImage& picture = Canvas().backBuffer();
        QCOMPARE(picture.size(), QSize(Geometry().width, Geometry().height));
        // The set must equal black alone, so a single drawn pixel fails the test. An empty picture
        // would fail too, as its set would have no colour.
        QCOMPARE(ColoursIn(picture, Box{0, 0, picture.width(), picture.height()}), QSet<QRgb>({kBlack}));
    }

    // Takes the picture through the changes a cell can have: lights assigned by click and by band,
    // one selected, their colours changed, one removed. The result is then compared with a buffer
    // drawn from scratch.
    void redrawingOnlyChangedCellsGivesTheFullPicture() {
        LoadAndSelectPort();
        Click(CentreOf(3));
        Drag(CentreOf(20), CentreOf(38));
        Click(CentreOf(20), Qt::ControlModifier);
        {
            const std::lock_guard guard(doc_->stateLock);
            for (LightInfo& light : *doc_->GetCurrentLights()) {
                // Gives each light a colour of its own, so a cell drawn with its neighbour's
                // colour would show up. The highest number here is 38, and 0xC0 + 38 stays within
                // the low byte.
                light.colour = 0x00A0B0C0u + static_cast<std::uint32_t>(light.lightNumber);
            }
        }
        ui::PostUm(pane_.get(), UM_FRAME_CHANGED);
        QCoreApplication::processEvents();
        Click(CentreOf(21), {}, Qt::RightButton);
        // Taken as a separate image, since RebuildBuffer draws the back buffer anew and the
        // earlier picture must survive for the comparison.
        const QImage incremental = Canvas().backBuffer().copy();
        Canvas().RebuildBuffer();
        QCOMPARE(incremental, Canvas().backBuffer());
    }

    void severalRedrawRequestsGiveOneRedraw() {
        LoadAndSelectPort();
        lumagrid::testing::MessageSpy spy(pane_.get());
        // The event loop does not run inside the loop, so the four requests are pending together.
        // The spy records messages as they are handled, and it must see one.
        for (int i = 0; i < 4; ++i) {
            ui::PostUm(pane_.get(), UM_FRAME_CHANGED);
        }
        QCoreApplication::processEvents();
        QCOMPARE(spy.Take(), std::vector<int>{UM_FRAME_CHANGED});
    }

    void aPortChangeBuildsTheBackBufferOnce_data() {
        QTest::addColumn<int>("controller");
        QTest::addColumn<int>("port");
        QTest::addColumn<int>("cellSize");
        QTest::addColumn<bool>("resized");
        // The starting port has 64 lights in 4 rows, a canvas 6 * 25 = 150 high. The port of 120
        // lights needs 8 rows and 250 pixels, the one of 40 lights 3 rows and 125.
        QTest::newRow("a port of more lights") << 0 << 0 << 25 << true;
        QTest::newRow("a port of fewer lights") << 1 << 0 << 25 << true;
        QTest::newRow("the same port again") << 0 << 1 << 25 << false;
        QTest::newRow("a smaller cell size") << 0 << 1 << 10 << true;
    }
    void aPortChangeBuildsTheBackBufferOnce() {
        QFETCH(int, controller);
        QFETCH(int, port);
        QFETCH(int, cellSize);
        QFETCH(bool, resized);
        LoadAndSelectPort();
        const QSize before = Canvas().size();
        // The count is taken after the first port has settled, so the difference belongs to the
        // change below. One rebuild is expected whether or not the canvas changes size: a resize
        // must not add a second, and an unchanged size must not skip it.
        const int rebuilds = Canvas().rebuildCount();
        {
            const std::lock_guard guard(doc_->stateLock);
            // Set under the same lock as the port selection, so the pane meets both changes
            // together. No message is posted by hand here; SelectPort brings about the update.
            doc_->cellSize = cellSize;
            doc_->SelectPort(*doc_->nodes()[static_cast<std::size_t>(controller)]
                                  ->children[static_cast<std::size_t>(port)]);
        }
        QCoreApplication::processEvents();
        QCOMPARE(Canvas().size() != before, resized);
        QCOMPARE(Canvas().rebuildCount() - rebuilds, 1);
        QCOMPARE(Canvas().backBuffer().size(), Canvas().size());
    }

    void aBandDragRepaintsOnlyTheBandsEdges() {
        LoadAndSelectPort();
        // Records the region of every paint the canvas receives.
        struct PaintRecorder : QObject {
            QRegion painted;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint) {
                    painted += static_cast<QPaintEvent*>(event)->region();
                }
                // Lets the paint event go on to the canvas; returning true would swallow it and
                // nothing would be drawn.
                return false;
            }
        } recorder;
        Canvas().installEventFilter(&recorder);
        QTest::mousePress(pane_.get(), Qt::LeftButton, {}, OnPane(CentreOf(2)));
        QTest::mouseMove(pane_.get(), OnPane(CentreOf(35)));
        // Delivers the paints caused by the first outline, so that the region cleared next records
        // the second move alone.
        QCoreApplication::processEvents();
        recorder.painted = {};
        QTest::mouseMove(pane_.get(), OnPane(CentreOf(53)));
        QCoreApplication::processEvents();
        Canvas().removeEventFilter(&recorder);

        const QRect band(Canvas().band().left, Canvas().band().top, Canvas().band().width(),
                         Canvas().band().height());
        // The new outline was painted, the inside of the band was not.
        QVERIFY(recorder.painted.contains(band.topLeft()));
        // QRect::bottomRight is left + width - 1 and top + height - 1, the last pixel inside the
        // band.
        QVERIFY(recorder.painted.contains(band.bottomRight()));
        QVERIFY(!recorder.painted.contains(band.center()));
        std::int64_t area = 0;
        // The rectangles of a QRegion do not overlap, so the sum counts no pixel twice.
        for (const QRect& rect : recorder.painted) {
            area += static_cast<std::int64_t>(rect.width()) * rect.height();
        }
        // Less than a fifth of the canvas may be painted. This limit catches a repaint of the
        // whole canvas. The band from light 2 to light 53 is about 75 by 75 pixels and would pass
        // by itself, which is why its centre is checked separately.
        QVERIFY2(area * 5 < static_cast<std::int64_t>(Canvas().width()) * Canvas().height(),
                 qPrintable(QStringLiteral("painted %1 pixels").arg(area)));
        // A full paint shows what Composed gives.
        QCOMPARE(Canvas().grab().toImage().convertToFormat(QImage::Format_RGB32),
                 Canvas().Composed().convertToFormat(QImage::Format_RGB32));
        // Released after the comparison, because the release empties the band and the outline
        // would be gone from the picture.
        QTest::mouseRelease(pane_.get(), Qt::LeftButton, {}, OnPane(CentreOf(53)));
    }

    // --- Gestures ------------------------------------------------------------------------------------

    void aClickAssignsTheLightAndDeselectsTheRest() {
        LoadAndSelectPort();
        // Leaves light 9 assigned and selected, so the plain click that follows has something to
        // deselect.
        Click(CentreOf(9), Qt::ControlModifier);
        Click(CentreOf(5));
        // The list keeps the order in which lights were assigned, not the order of their numbers.
        // A new light has colour 0, hence the black fill checked next.
        QCOMPARE(Lights(), (LightList{{9, 0, 0}, {5, 0, 0}}));
        QCOMPARE(Canvas().backBuffer().pixel(FillPointOf(5)) & 0xFFFFFFu, kBlack);
        QCOMPARE(Canvas().pressPoint(), QPoint(0, 0));
        QCoreApplication::processEvents();
        // One message for each click; those of loading the layout were dropped in
        // LoadAndSelectPort.
        QCOMPARE(listSpy_->Take(), (std::vector<int>{UM_PORT_CHANGED, UM_PORT_CHANGED}));
    }

    void ctrlClickTogglesTheSelection() {
        LoadAndSelectPort();
        // On a cell without a light, Ctrl+click assigns the light and selects it in one step. The
        // second Ctrl+click takes back the selection but leaves the light assigned.
        Click(CentreOf(5), Qt::ControlModifier);
        QCOMPARE(Lights(), (LightList{{5, 0, 1}}));
        const QSet<QRgb> outline = ColoursIn(Canvas().backBuffer(), Geometry().CellBox(5));
        QVERIFY(outline.contains(kGreen) && outline.contains(kBlue));
        Click(CentreOf(5), Qt::ControlModifier);
        QCOMPARE(Lights(), (LightList{{5, 0, 0}}));
    }

    void aClickOnTheFirstPixelOfACellHitsThatCell() {
        LoadAndSelectPort();
        const Box box = Geometry().CellBox(17); // second row, first column: beside the row numbers
        Click(QPoint(box.left, box.top + 5));
        QCOMPARE(Lights(), (LightList{{17, 0, 0}}));
        Click(QPoint(box.left - 1, box.top + 5)); // the row header
        QCOMPARE(Lights(), (LightList{{17, 0, 0}}));
        // The top pixel row still belongs to light 17. A hit one row too high would add light 1,
        // while clicking 17 again must not enter it twice.
        Click(QPoint(box.left + 1, box.top));
        QCOMPARE(Lights(), (LightList{{17, 0, 0}}));
        Click(QPoint(box.right, box.top)); // first pixel of cell 18
        QCOMPARE(Lights(), (LightList{{17, 0, 0}, {18, 0, 0}}));
    }

    void aBandSelectsTheRectangleOfCells() {
        LoadAndSelectPort();
        QTest::mousePress(pane_.get(), Qt::LeftButton, {}, OnPane(CentreOf(2)));
        QTest::mouseMove(pane_.get(), OnPane(CentreOf(19)));
        // The band is drawn on a copy: the back buffer never holds it.
        QVERIFY(!Canvas().band().IsEmpty());
        // No light is assigned in these cells yet, so red could come from the band's outline alone
        // and not from a light's.
        QVERIFY(!ColoursIn(Canvas().backBuffer(), Canvas().band()).contains(kRed));
        QVERIFY(ColoursIn(Canvas().Composed(), Canvas().band()).contains(kRed));
        // Ctrl is held at the release but not at the press, and the lights still come out
        // selected: the release decides.
        QTest::mouseRelease(pane_.get(), Qt::LeftButton, Qt::ControlModifier, OnPane(CentreOf(19)));
        QCOMPARE(Lights(), (LightList{{2, 0, 1}, {3, 0, 1}, {18, 0, 1}, {19, 0, 1}}));
        QVERIFY(Canvas().band().IsEmpty());
    }

    void aBandFromTheLeftEdgeOfARowTakesExactlyItsCells() {
        LoadAndSelectPort();
        const Box first = Geometry().CellBox(17);
        // Light 36 is column 4 of row 3, so the band covers columns 1 to 4 of rows 2 and 3.
        // Starting on the very first pixel of light 17 must not draw in row 1 or lose column 1.
        Drag(QPoint(first.left, first.top + 3), CentreOf(36), Qt::LeftButton, Qt::ControlModifier);
        QCOMPARE(Lights(), (LightList{{17, 0, 1},
                                      {18, 0, 1},
                                      {19, 0, 1},
                                      {20, 0, 1},
                                      {33, 0, 1},
                                      {34, 0, 1},
                                      {35, 0, 1},
                                      {36, 0, 1}}));
    }

    void aBandPastTheBottomOfTheGridReachesTheLastRow() {
        LoadAndSelectPort(); // 64 lights: rows 1, 17, 33, 49
        // The canvas is 150 high, so the drag ends at y = 147, below the grid's end at 25 + 4 * 25
        // = 125. Without Ctrl the lights are assigned but not selected.
        Drag(CentreOf(33), QPoint(CentreOf(34).x(), Geometry().height - 3));
        QCOMPARE(Lights(), (LightList{{33, 0, 0}, {34, 0, 0}, {49, 0, 0}, {50, 0, 0}}));
    }

    void withoutACurrentPortClicksAndBandsAskForAPort_data() {
        QTest::addColumn<bool>("band");
        QTest::newRow("click") << false;
        QTest::newRow("band") << true;
    }

    void withoutACurrentPortClicksAndBandsAskForAPort() {
        QFETCH(bool, band);
        // The wiring is loaded here without LoadAndSelectPort, because that would also make a port
        // current.
        lumagrid::testing::WriteWiringFile(dir_->File("layout.lpx"), lumagrid::testing::TwoControllers());
        {
            const std::lock_guard guard(doc_->stateLock);
            doc_->LoadWiring(dir_->File("layout.lpx").string());
        }
        QCoreApplication::processEvents();
        // Has to exist before the gesture, as the box opens during it and would otherwise wait for
        // a click.
        ui::MessageBoxInterceptor boxes;
        if (band) {
            Drag(CentreOf(1), CentreOf(20));
        } else {
            Click(CentreOf(1));
        }
        // Exactly one box, even for the band with its press, two moves and release.
        QCOMPARE(boxes.texts(), QStringList({"请选择操作端口!"}));
        QVERIFY(doc_->lightMap().empty());
        QVERIFY(Canvas().band().IsEmpty());
        Click(CentreOf(1), {}, Qt::RightButton);
        // Still the one box from before: a right click without a current port asks for nothing.
        QCOMPARE(boxes.texts().size(), 1);
    }

    void clicksOutsideTheGridDoNothing() {
        LoadAndSelectPort();
        ui::MessageBoxInterceptor boxes;
        // The corner where the two headers meet, above the first row and left of the first column.
        Click(QPoint(3, 3));
        Click(QPoint(3, 3), {}, Qt::RightButton);
        QVERIFY(Lights().empty());
        QVERIFY(boxes.texts().isEmpty());
    }

    void aRightClickRemovesTheLight() {
        LoadAndSelectPort();
        Click(CentreOf(5));
        Click(CentreOf(6));
        Click(CentreOf(7), {}, Qt::RightButton); // no light there
        QCOMPARE(Lights().size(), std::size_t{2});
        Click(CentreOf(5), {}, Qt::RightButton);
        QCOMPARE(Lights(), (LightList{{6, 0, 0}}));
        QCOMPARE(Canvas().backBuffer().pixel(FillPointOf(5)) & 0xFFFFFFu, kWhite);
    }

    void aRightDragPansTheCanvasAndKeepsTheLight() {
        LoadAndSelectPort();
        Click(CentreOf(5));
        const QPoint before = Canvas().pos();
        QTest::mousePress(pane_.get(), Qt::RightButton, {}, OnPane(CentreOf(5)));
        // Fixed before the canvas moves; calling OnPane again during the drag would add the
        // shifted position.
        const QPoint start = OnPane(CentreOf(5));
        QTest::mouseMove(pane_.get(), start + QPoint(-200, 10));
        QTest::mouseMove(pane_.get(), start + QPoint(-300, 30));
        QTest::mouseRelease(pane_.get(), Qt::RightButton, {}, start + QPoint(-300, 30));
        // The shift is measured from the press point, so the last move counts alone: (-300, 30),
        // not the sum of both moves.
        QCOMPARE(Canvas().pos(), before + QPoint(-300, 30));
        // The press was on light 5, which a right click would have removed. Once the button has
        // dragged, the release must leave it in place.
        QCOMPARE(Lights(), (LightList{{5, 0, 0}}));
        QVERIFY(!pane_->rightDrag());
        // The next layout centres it again.
        ui::PostUm(pane_.get(), UM_PORT_CHANGED);
        QCoreApplication::processEvents();
        QCOMPARE(Canvas().pos(), before);
    }
};

// Supplies main with the application object the widgets need. As the Q_OBJECT class lives in a
// .cpp file, its moc output has to be included after it.
QTEST_MAIN(TestCanvas)
#include "tst_canvas.moc"

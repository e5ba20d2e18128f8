// ctest-label: threaded
// The dot canvas from the keyboard: it takes the focus and offers the mouse's gestures on a cursor dot.

#include "canvas/canvas.h"
#include "canvas/canvas_geometry.h"
#include "canvas/viewpanel.h"
#include "canvas_harness.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "recording_sink.h"
#include "ui/message_box.h"
#include "ui/messages.h"
#include "ui/qt_document_views.h"

#include <QSet>
#include <QTest>

#include <mutex>

using namespace lumagrid;
using canvas::Box;
using canvas::CanvasGeometry;
using lumagrid::testing::ColoursIn;

namespace {

// The alpha byte is 0 here, so a pixel has to be masked with 0xFFFFFF before it is compared: an
// opaque black pixel reads 0xFF000000.
constexpr QRgb kBlack = 0x000000;

} // namespace

// Drives the canvas with simulated clicks and key presses and reads the outcome from
// cursorLight(), from the document's entries through Lights(), and from the drawn pictures.
// QObject stands first among the bases because moc requires it.
class TestCanvasKeyboard : public QObject, lumagrid::testing::CanvasHarness {
    Q_OBJECT

private slots:
    void init() { SetUpCanvasTest(); }
    void cleanup() { TearDownCanvasTest(); }

    void aPressOnTheCanvasGivesItTheFocusAndMovesTheCursor() {
        LoadAndSelectPort();
        pane_->activateWindow();
        // A widget has the keyboard focus only while its window is active, so hasFocus() below
        // depends on this wait.
        QVERIFY(QTest::qWaitForWindowActive(pane_.get()));
        QCOMPARE(Canvas().focusPolicy(), Qt::StrongFocus);
        Click(CentreOf(21));
        QVERIFY(Canvas().hasFocus());
        QCOMPARE(Canvas().cursorLight(), 21);
        // The cursor shows on the screen's picture only, in yellow.
        QVERIFY(ColoursIn(Canvas().Composed(), Geometry().CellBox(21)).contains(0xFFFF00));
        QVERIFY(!ColoursIn(Canvas().backBuffer(), Geometry().CellBox(21)).contains(0xFFFF00));
    }

    void theKeyboardAssignsTogglesAndRemovesAtTheCursor() {
        LoadAndSelectPort();
        Canvas().setFocus();
        QCOMPARE(Canvas().cursorLight(), 1);
        QTest::keyClick(&Canvas(), Qt::Key_Left); // stays on the first light
        QTest::keyClick(&Canvas(), Qt::Key_Right);
        QTest::keyClick(&Canvas(), Qt::Key_Right);
        QTest::keyClick(&Canvas(), Qt::Key_Down);
        // Two steps right lead from 1 to 3, and a row holds sixteen lights, so Down gives 3 + 16 =
        // 19.
        QCOMPARE(Canvas().cursorLight(), 19);
        QTest::keyClick(&Canvas(), Qt::Key_Space); // a click
        QCOMPARE(Lights(), (LightList{{19, 0, 0}}));
        QTest::keyClick(&Canvas(), Qt::Key_Up);
        // An entry is a light, its colour and a third value that Ctrl+Space flips: on the
        // unassigned light 3 it adds the entry with 1, and pressed again it sets 0 but keeps the
        // entry.
        QTest::keyClick(&Canvas(), Qt::Key_Space, Qt::ControlModifier); // a Ctrl+click
        QCOMPARE(Lights(), (LightList{{19, 0, 0}, {3, 0, 1}}));
        QTest::keyClick(&Canvas(), Qt::Key_Space, Qt::ControlModifier);
        QCOMPARE(Lights(), (LightList{{19, 0, 0}, {3, 0, 0}}));
        QTest::keyClick(&Canvas(), Qt::Key_Delete); // a right click
        QCOMPARE(Lights(), (LightList{{19, 0, 0}}));
        QTest::keyClick(&Canvas(), Qt::Key_End);
        QCOMPARE(Canvas().cursorLight(), 64);
        QTest::keyClick(&Canvas(), Qt::Key_Down); // no row below
        QCOMPARE(Canvas().cursorLight(), 64);
        QCOMPARE(Canvas().backBuffer().pixel(FillPointOf(19)) & 0xFFFFFFu, kBlack);
    }

    void spaceWithoutACurrentPortAsksForAPort() {
        lumagrid::testing::WriteWiringFile(dir_->File("layout.lpx"), lumagrid::testing::TwoControllers());
        {
            // The lock spans the load alone and is released before processEvents, so the handlers
            // start without it held.
            const std::lock_guard guard(doc_->stateLock);
            doc_->LoadWiring(dir_->File("layout.lpx").string());
        }
        QCoreApplication::processEvents();
        ui::MessageBoxInterceptor boxes;
        Canvas().setFocus();
        QTest::keyClick(&Canvas(), Qt::Key_Space);
        QCOMPARE(boxes.texts(), QStringList({"请选择操作端口!"}));
        // The map itself has to stay empty: a refused key may not even leave an empty list for a
        // port.
        QVERIFY(doc_->lightMap().empty());
    }

    void theCursorIsBroughtIntoViewOnACanvasLargerThanItsPane() {
        doc_->cellSize = 50;
        LoadAndSelectPort();
        pane_->resize(300, 200);
        // The message is queued, so the pane handles it in processEvents, before the first key
        // arrives.
        ui::PostUm(pane_.get(), UM_PORT_CHANGED);
        QCoreApplication::processEvents();
        Canvas().setFocus();
        QTest::keyClick(&Canvas(), Qt::Key_End);
        QCOMPARE(Canvas().cursorLight(), 64);
        // CellBox is in canvas coordinates; adding the canvas's position, which changes as the
        // pane scrolls, gives the place in the pane. contains() then asks for the whole cell, not
        // just a corner.
        const QRect cell = QRect(QPoint(Geometry().CellBox(64).left, Geometry().CellBox(64).top),
                                 QSize(Geometry().cell, Geometry().cell))
                               .translated(Canvas().pos());
        QVERIFY(pane_->rect().contains(cell));
        QTest::keyClick(&Canvas(), Qt::Key_Home);
        // The box is computed afresh because Home has to scroll the canvas back, which changes its
        // position.
        const QRect first = QRect(QPoint(Geometry().CellBox(1).left, Geometry().CellBox(1).top),
                                  QSize(Geometry().cell, Geometry().cell))
                                .translated(Canvas().pos());
        QVERIFY(pane_->rect().contains(first));
    }
};

QTEST_MAIN(TestCanvasKeyboard)
#include "tst_canvas_keyboard.moc"

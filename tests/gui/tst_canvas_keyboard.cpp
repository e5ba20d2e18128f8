// ctest-label: threaded
// The dot canvas from the keyboard: it takes the focus and offers the mouse's gestures on a cursor dot.

#include "canvas/canvas.h"
#include "canvas/canvas_geometry.h"
#include "canvas/viewpanel.h"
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

namespace {

QSet<QRgb> ColoursIn(const QImage& image, const Box& box) {
    QSet<QRgb> colours;
    for (int y = box.top; y < box.bottom; ++y) {
        for (int x = box.left; x < box.right; ++x) {
            colours.insert(image.pixel(x, y) & 0xFFFFFFu);
        }
    }
    return colours;
}

constexpr QRgb kBlack = 0x000000;

} // namespace

class TestCanvasKeyboard : public QObject {
    Q_OBJECT

private:
    lumagrid::testing::DatagramRecorder recorder_;
    std::unique_ptr<lumagrid::testing::TempDir> dir_;
    std::unique_ptr<CLumagridDoc> doc_;
    std::unique_ptr<ui::QtDocumentViews> views_;
    std::unique_ptr<CViewpanel> pane_;
    std::unique_ptr<QObject> lightList_;

    CCanvas& Canvas() const { return *pane_->canvas(); }
    CanvasGeometry Geometry() const { return Canvas().Geometry(); }
    QPoint OnPane(QPoint canvasPoint) const { return canvasPoint + Canvas().pos(); }
    QPoint CentreOf(int n) const {
        const Box box = Geometry().CellBox(n);
        return {box.left + box.width() / 2, box.top + box.height() / 2};
    }
    QPoint FillPointOf(int n) const {
        const Box box = Geometry().CellBox(n);
        return {box.left + box.width() / 2, box.top + box.height() * 3 / 4};
    }
    void Click(QPoint canvasPoint) {
        QTest::mouseClick(pane_.get(), Qt::LeftButton, {}, OnPane(canvasPoint));
    }
    LightList Lights() {
        const std::lock_guard guard(doc_->stateLock);
        const LightList* lights = doc_->GetCurrentLights();
        return lights != nullptr ? *lights : LightList{};
    }
    // Loads the two-controller layout and makes port 2 of controller 1 (64 lights) current.
    void LoadAndSelectPort() {
        lumagrid::testing::WriteWiringFile(dir_->File("layout.lpx"), lumagrid::testing::TwoControllers());
        {
            const std::lock_guard guard(doc_->stateLock);
            doc_->LoadWiring(dir_->File("layout.lpx").string());
            doc_->SelectPort(*doc_->nodes()[0]->children[1]);
        }
        QCoreApplication::processEvents();
    }

private slots:
    void init() {
        dir_ = std::make_unique<lumagrid::testing::TempDir>();
        doc_ = std::make_unique<CLumagridDoc>(recorder_.Opener());
        views_ = std::make_unique<ui::QtDocumentViews>();
        pane_ = std::make_unique<CViewpanel>(*doc_);
        lightList_ = std::make_unique<QObject>();
        pane_->resize(700, 500);
        pane_->show();
        QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
        views_->SetTarget(ViewId::Canvas, pane_.get());
        views_->SetTarget(ViewId::LightListPane, lightList_.get());
        pane_->OnInitialUpdate(views_.get(), {true, false, true, false});
    }

    void cleanup() {
        doc_->AttachViews(nullptr, {});
        pane_.reset();
        lightList_.reset();
        views_.reset();
        doc_.reset();
        dir_.reset();
    }

    void aPressOnTheCanvasGivesItTheFocusAndMovesTheCursor() {
        LoadAndSelectPort();
        pane_->activateWindow();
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
        QCOMPARE(Canvas().cursorLight(), 19);
        QTest::keyClick(&Canvas(), Qt::Key_Space); // a click
        QCOMPARE(Lights(), (LightList{{19, 0, 0}}));
        QTest::keyClick(&Canvas(), Qt::Key_Up);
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
            const std::lock_guard guard(doc_->stateLock);
            doc_->LoadWiring(dir_->File("layout.lpx").string());
        }
        QCoreApplication::processEvents();
        ui::MessageBoxInterceptor boxes;
        Canvas().setFocus();
        QTest::keyClick(&Canvas(), Qt::Key_Space);
        QCOMPARE(boxes.texts(), QStringList({"请选择操作端口!"}));
        QVERIFY(doc_->lightMap().empty());
    }

    void theCursorIsBroughtIntoViewOnACanvasLargerThanItsPane() {
        doc_->cellSize = 50;
        LoadAndSelectPort();
        pane_->resize(300, 200);
        ui::PostUm(pane_.get(), UM_PORT_CHANGED);
        QCoreApplication::processEvents();
        Canvas().setFocus();
        QTest::keyClick(&Canvas(), Qt::Key_End);
        QCOMPARE(Canvas().cursorLight(), 64);
        const QRect cell = QRect(QPoint(Geometry().CellBox(64).left, Geometry().CellBox(64).top),
                                 QSize(Geometry().cell, Geometry().cell))
                               .translated(Canvas().pos());
        QVERIFY(pane_->rect().contains(cell));
        QTest::keyClick(&Canvas(), Qt::Key_Home);
        const QRect first = QRect(QPoint(Geometry().CellBox(1).left, Geometry().CellBox(1).top),
                                  QSize(Geometry().cell, Geometry().cell))
                                .translated(Canvas().pos());
        QVERIFY(pane_->rect().contains(first));
    }
};

QTEST_MAIN(TestCanvasKeyboard)
#include "tst_canvas_keyboard.moc"

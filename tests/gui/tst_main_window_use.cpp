// ctest-label: threaded
// The whole main window as an installer drives it: the keyboard between the panes, a small window.

#include "app/main_frame.h"
#include "app/status_line.h"
#include "canvas/canvas.h"
#include "canvas/viewpanel.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "main_window_harness.h"
#include "panes/colour_panel.h"
#include "panes/dot_ctrl_view.h"
#include "panes/light_list_model.h"
#include "panes/port_info_view.h"
#include "recording_sink.h"
#include "ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTest>
#include <QTreeWidget>

#include <cstdlib>
#include <filesystem>
#include <mutex>

using namespace lumagrid;

// Works the main window with simulated keys, clicks and resizes, then checks what the panes, the
// status line and the document say. Each test calls Start before it uses frame_, and most go on to
// load the two-controller layout, either straight into the document or through the port tree's
// chooser. Edits to the document are made under doc_->stateLock, and events are processed once the
// lock is released, so the views catch up before the checks. The tests of kept work delete the
// window and replace the document halfway, which stands for closing and restarting the program.
class TestMainWindowUse : public QObject, lumagrid::testing::MainWindowHarness {
    Q_OBJECT

private:
    // The cast is unchecked: it relies on the frame's light list pane being a CDotCtrlView.
    CDotCtrlView* LightPane() const { return static_cast<CDotCtrlView*>(frame_->lightListPane()); }

    // Loads the two-controller layout, makes port 2 of controller 1 current and gives it three lights.
    void LoadWithLights() {
        lumagrid::testing::WriteWiringFile(dir_->File("two.lpx"), lumagrid::testing::TwoControllers());
        {
            // One lock covers both the load and the choice of port. The block ends before
            // processEvents, so handlers run from there find the lock free.
            const std::lock_guard guard(doc_->stateLock);
            doc_->LoadWiring(dir_->File("two.lpx").string());
            doc_->SelectPort(*doc_->nodes()[0]->children[1]);
        }
        QCoreApplication::processEvents();
        {
            const std::lock_guard guard(doc_->stateLock);
            const std::int32_t numbers[] = {1, 2, 3};
            doc_->SelectLights(numbers, false, false);
        }
        QCoreApplication::processEvents();
        // A failing QCOMPARE returns from this helper alone; the calling test is marked as failed
        // but runs on.
        QCOMPARE(LightPane()->model()->rowCount(), 3);
    }

    // Whether `widget` can be brought fully into the view of the scrolling pane that holds it.
    static bool Reachable(QScrollArea* pane, QWidget* widget) {
        pane->ensureWidgetVisible(widget, 0, 0);
        QCoreApplication::processEvents();
        // Moves the widget's rectangle into viewport coordinates, where the whole of it must fit.
        // In a viewport 300 high, a button 30 high at y 280 ends at 309 and does not count as
        // reachable.
        const QRect inViewport(widget->mapTo(pane->viewport(), QPoint(0, 0)), widget->size());
        return pane->viewport()->rect().contains(inViewport);
    }

    CCanvas* Canvas() const { return frame_->canvasPane()->canvas(); }
    // Opens a file of the test folder through the port tree's chooser.
    void ChooseFile(const std::string& name) {
        const QString path = lumagrid::testing::PathText(*dir_, name);
        // The path is captured by value because the chooser stays installed after this function
        // returns.
        frame_->portTree()->SetFileChooser([path](QWidget*) { return path; });
        QTest::mouseClick(frame_->portTree()->chooseButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    void ChooseTwo() {
        // A file already there is left alone, so a second call in the same test opens the very
        // same layout.
        if (!std::filesystem::exists(dir_->File("two.lpx"))) {
            lumagrid::testing::WriteWiringFile(dir_->File("two.lpx"), lumagrid::testing::TwoControllers());
        }
        ChooseFile("two.lpx");
    }
    void ClickPort(int controller, int port) {
        QTreeWidget* tree = frame_->portTree()->tree();
        // Both indexes count from 0, so ClickPort(0, 1) is port 2 of controller 1. visualItemRect
        // answers in viewport coordinates, which is why the click goes to the viewport and not to
        // the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(tree->topLevelItem(controller)->child(port)).center());
        QCoreApplication::processEvents();
    }

private slots:
    void init() { SetUpWindowTest(); }
    void cleanup() { TearDownWindowTest(); }

    void tabLeavesTheLightListAndReachesTheCanvas_data() {
        QTest::addColumn<bool>("backwards");
        QTest::newRow("Tab") << false;
        QTest::newRow("Shift+Tab") << true;
    }

    void tabLeavesTheLightListAndReachesTheCanvas() {
        QFETCH(bool, backwards);
        Start();
        LoadWithLights();
        QWidget* list = LightPane()->list();
        list->setFocus(Qt::OtherFocusReason);
        QVERIFY(list->hasFocus());
        const QModelIndex before = LightPane()->list()->currentIndex();
        bool canvasReached = false;
        // The limit of 80 steps turns a focus chain that misses the canvas into a failure instead
        // of an endless loop. The key goes to whichever widget has the focus at that step.
        for (int step = 0; step < 80 && !canvasReached; ++step) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            backwards ? Qt::ShiftModifier : Qt::NoModifier);
            if (step == 0) {
                QVERIFY2(!list->hasFocus(), "the first Tab leaves the list");
            }
            canvasReached = QApplication::focusWidget() == frame_->canvasPane()->canvas();
        }
        QVERIFY(canvasReached);
        // Tab selected nothing on its way out of the list.
        QCOMPARE(LightPane()->list()->currentIndex(), before);
    }

    void everyPaneIsReachableAt800x600() {
        Start();
        LoadWithLights();
        frame_->resize(800, 600);
        QCoreApplication::processEvents();
        // A minimum size above 800x600 would hold the window larger than asked, and the checks
        // below would then prove nothing about this size.
        QCOMPARE(frame_->size(), QSize(800, 600));
        CColourPanel* panel = LightPane()->panel();
        for (QWidget* control :
             std::initializer_list<QWidget*>{panel->slider(0), panel->slider(3), panel->startStop(),
                                             panel->clearButton(), panel->allButton()}) {
            QVERIFY2(Reachable(LightPane(), control), qPrintable(control->accessibleName()));
        }
        QVERIFY(Reachable(frame_->portTree(), frame_->portTree()->chooseButton()));
        QVERIFY(frame_->canvasPane()->isVisible());
        QVERIFY(frame_->canvasPane()->height() >= 40);
    }

    void theCanvasNeverDisappears() {
        Start();
        frame_->resize(800, 600);
        // Size 0 asks the splitter to collapse its first pane, as dragging the handle to the end
        // would; QSplitter scales the 10000 to the room there is.
        frame_->outerSplitter()->setSizes({0, 10000});
        QCoreApplication::processEvents();
        QVERIFY(frame_->canvasPane()->isVisible());
        QVERIFY(frame_->canvasPane()->height() >= 40);
        frame_->resize(400, 300);
        QCoreApplication::processEvents();
        QVERIFY(frame_->canvasPane()->height() >= 40);
        QVERIFY(frame_->canvasPane()->width() > 0);
    }

    // --- Status line -------------------------------------------------------------------------------

    void theStatusLineSaysFileOutputAndScope() {
        Start();
        StatusLine* line = frame_->statusLine();
        QCOMPARE(line->outputPart(), QString("输出：运行中（127.0.0.1）"));
        QCOMPARE(line->wiringPart(), QString("未加载布线"));
        lumagrid::testing::WriteWiringFile(dir_->File("two.lpx"), lumagrid::testing::TwoControllers());
        const QString path = lumagrid::testing::PathText(*dir_, "two.lpx");
        frame_->portTree()->SetFileChooser([path](QWidget*) { return path; });
        QTest::mouseClick(frame_->portTree()->chooseButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        // The totals come from the layout's ports: 120 + 64 on the first controller and 40 on the
        // second make 3 ports and 224 lights.
        QCOMPARE(line->wiringPart(), QString("布线 two.lpx：2 个控制器，3 个端口，224 个灯"));
        // Right after the load the engine sends every light at full white, and the line says so.
        QCOMPARE(line->scopePart(), QString("发送范围：所有灯全白（加载后的画面，满功率）"));
        QTreeWidget* tree = frame_->portTree()->tree();
        // Chooses a port first, so that the buttons for the current port and the current
        // controller have something to act on.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(tree->topLevelItem(0)->child(1)).center());
        QCoreApplication::processEvents();
        // The button for everything comes last, because the check of the whole text after the loop
        // expects that scope to be still in force.
        const std::pair<QPushButton*, QString> buttons[] = {
            {LightPane()->panel()->currentPortButton(), "发送范围：当前端口"},
            {LightPane()->panel()->currentControllerButton(), "发送范围：当前控制器"},
            {LightPane()->panel()->allButton(), "发送范围：所有"}};
        for (const auto& [button, scope] : buttons) {
            QTest::mouseClick(button, Qt::LeftButton);
            // The line follows the document's paint (the colour worker's too) by itself.
            QTRY_COMPARE(line->scopePart(), scope);
        }
        QVERIFY(line->text().contains("发送范围：所有"));
        // No events are processed before the next check, so the line has to change within the
        // trigger itself.
        frame_->startStopAction()->trigger();
        QCOMPARE(line->outputPart(), QString("输出：已停止"));
    }

    void aRefusedFileIsNamedWithItsReason() {
        Start();
        QFile bad(lumagrid::testing::PathText(*dir_, "bad.lpx"));
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write("not a wiring file");
        bad.close();
        const QString path = bad.fileName();
        frame_->portTree()->SetFileChooser([path](QWidget*) { return path; });
        // In place before the click, so the refusal is collected here and no modal box waits for
        // an operator.
        ui::MessageBoxInterceptor boxes;
        QTest::mouseClick(frame_->portTree()->chooseButton(), Qt::LeftButton);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts().size(), 1);
        const QString part = frame_->statusLine()->wiringPart();
        QVERIFY2(part.startsWith("布线文件 bad.lpx 被拒绝："), qPrintable(part));
        // Longer than the bare prefix means that some reason follows, without fixing its wording.
        QVERIFY(part.size() > QString("布线文件 bad.lpx 被拒绝：").size());
    }

    // --- Undo and redo -------------------------------------------------------------------------------

    void ctrlZUndoesAndCtrlShiftZRedoes() {
        Start();
        LoadWithLights();
        frame_->canvasPane()->canvas()->setFocus();
        // A single undo removes three lights, because one SelectLights call put them in.
        QTest::keyClick(frame_.data(), Qt::Key_Z, Qt::ControlModifier);
        QCoreApplication::processEvents();
        QCOMPARE(LightPane()->model()->rowCount(), 0);
        QCOMPARE(frame_->statusLine()->notePart(), QString("已撤销"));
        QTest::keyClick(frame_.data(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCoreApplication::processEvents();
        QCOMPARE(LightPane()->model()->rowCount(), 3);
        QCOMPARE(frame_->undoAction()->text(), QString("撤销(&U)"));
        QCOMPARE(frame_->redoAction()->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    }

    void aClickInTheListIsOneUndoStep() {
        Start();
        LoadWithLights();
        LightListTable* list = LightPane()->list();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(LightPane()->model()->index(1, LightListModel::kLight)).center());
        QCoreApplication::processEvents();
        {
            const std::lock_guard guard(doc_->stateLock);
            QCOMPARE(doc_->GetCurrentLights()->at(1).selected, 1);
        }
        frame_->undoAction()->trigger();
        QCoreApplication::processEvents();
        const std::lock_guard guard(doc_->stateLock);
        // The lights stay and none is selected. If the click had recorded no step, the undo would
        // have removed the lights; if it had recorded two, part of its effect would remain.
        QCOMPARE(*doc_->GetCurrentLights(), (LightList{{1, 0, 0}, {2, 0, 0}, {3, 0, 0}}));
    }

    // --- Work kept ---------------------------------------------------------------------------------

    void theWorkComesBackWhenTheSameFileIsOpenedAgain() {
        // Set before Start, so both windows of this test keep their data inside the test's own
        // folder.
        setenv("XDG_DATA_HOME", (dir_->path() / "data").c_str(), 1);
        Start();
        ChooseTwo();
        ClickPort(0, 1);
        Canvas()->setFocus();
        QTest::keyClick(Canvas(), Qt::Key_Space); // light 1
        QTest::keyClick(Canvas(), Qt::Key_Right);
        QTest::keyClick(Canvas(), Qt::Key_Space, Qt::ControlModifier); // light 2, selected
        QCoreApplication::processEvents();
        const LightList kept{{1, 0, 0}, {2, 0, 1}};
        // The window goes before the document it works on. The next line builds the new document
        // before the old one is destroyed, and neither it nor the new window is handed the earlier
        // lights, so these can come back only from what was stored.
        delete frame_.data();
        doc_ = std::make_unique<CLumagridDoc>(recorder_->Opener());

        Start();
        ChooseTwo();
        QCOMPARE(frame_->statusLine()->notePart(), QString("已恢复之前的工作：1 个端口"));
        // Lights belong to a port, so the same port is made current again before the list is
        // compared.
        ClickPort(0, 1);
        QCOMPARE(LightPane()->model()->rowCount(), 2);
        const std::lock_guard guard(doc_->stateLock);
        QCOMPARE(*doc_->GetCurrentLights(), kept);
    }

    void aChangedFileRestoresNothingAndSaysSo() {
        setenv("XDG_DATA_HOME", (dir_->path() / "data").c_str(), 1);
        Start();
        ChooseTwo();
        ClickPort(0, 0);
        {
            const std::lock_guard guard(doc_->stateLock);
            const std::int32_t numbers[] = {5};
            doc_->SelectLights(numbers, false, false);
        }
        QCoreApplication::processEvents();
        delete frame_.data();
        doc_ = std::make_unique<CLumagridDoc>(recorder_->Opener());

        lumagrid::testing::WiringSpec changed = lumagrid::testing::TwoControllers();
        // Shortens the second controller's port from 40 lights to 39, while the stored light is on
        // the first controller. A change elsewhere in the file is thus enough to give up the
        // stored work.
        changed.controllers[1].ports[0].lights.pop_back();
        lumagrid::testing::WriteWiringFile(dir_->File("two.lpx"), changed);
        Start();
        ChooseFile("two.lpx");
        QCOMPARE(frame_->statusLine()->notePart(), QString("布线文件已改变，未恢复之前的工作"));
        QVERIFY(doc_->lightMap().empty());
    }
};

// QTEST_MAIN supplies the application object that widgets need. The .moc is included after it
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestMainWindowUse)
#include "tst_main_window_use.moc"

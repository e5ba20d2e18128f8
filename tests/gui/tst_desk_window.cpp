// ctest-label: threaded
// The commissioning desk in the whole window as an installer meets it: its keys wherever the focus is
// (not in a text box), the desk following the port however it is chosen, the wheel over controls of
// scrolling panes, what goes out after a load and after leaving the desk, the window's layout at a large
// and a small size, the full-screen readout, the canvas following the walk, and the small things (the
// stop button's words, the fault dialog's port, the Tab order, notes that go away).

#include "app/status_line.h"
#include "canvas/canvas.h"
#include "canvas/viewpanel.h"
#include "commissioning/current.h"
#include "desk_window_harness.h"
#include "panes/colour_panel.h"
#include "panes/dot_ctrl_view.h"
#include "panes/port_info_view.h"
#include "panes/readout_window.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QWheelEvent>
#include <QtTest/qtestspontaneevent.h>

#include <cmath>
#include <mutex>

using namespace lumagrid;
namespace cm = lumagrid::commissioning;
using lumagrid::testing::DeskWindowHarness;

namespace {

// Turns the wheel one notch towards the user over the middle of `widget`, as the window system would.
bool TurnWheel(QWidget* widget) {
    // The event needs the point twice, in the widget's own coordinates and in the screen's, so
    // `at` is kept in floating point and mapped once for the second.
    const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
    // Qt counts the wheel in eighths of a degree and a usual notch is 15 degrees, so 120 is one
    // notch. The negative sign turns it towards the user, which raises a scroll bar's value. The
    // pixel delta stays null, as with a plain mouse wheel.
    QWheelEvent wheel(at, widget->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // As the window system sends it: only such a wheel event goes on to the parents when not taken.
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // The event is sent, not posted: it lives on this stack frame, and the callers read the
    // control's value directly after the call without running the event loop.
    return qApp->notify(widget, &wheel);
}

// Brings `widget` into view in every scrolling pane that holds it, the innermost first; true when all of
// it can then be seen in each of them.
bool Reachable(QWidget* widget) {
    // The walk starts at the parent, so the innermost pane comes first. The scrolling below relies
    // on that order: the position of `widget` inside an outer pane's content depends on how far
    // the inner panes are already scrolled.
    std::vector<QScrollArea*> panes;
    for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        if (auto* pane = qobject_cast<QScrollArea*>(up)) {
            panes.push_back(pane);
        }
    }
    QCoreApplication::processEvents(); // the layouts settle first
    for (QScrollArea* pane : panes) {
        // The whole widget (ensureWidgetVisible shows only the text cursor of an input box).
        const QRect rect(widget->mapTo(pane->widget(), QPoint(0, 0)), widget->size());
        const QSize view = pane->viewport()->size();
        // QRect::right() is the last pixel inside, hence the + 1. A widget at 300, 100 wide, in a
        // view of 250 gives min(300, 150) = 150, which puts its right edge at the view's edge. One
        // 400 wide gives min(300, 450) = 300, so its left edge is shown. A negative result, for a
        // widget near the start, is clamped to the bar's minimum.
        pane->horizontalScrollBar()->setValue(std::min(rect.left(), rect.right() + 1 - view.width()));
        pane->verticalScrollBar()->setValue(std::min(rect.top(), rect.bottom() + 1 - view.height()));
        if (rect.left() < pane->horizontalScrollBar()->value()) {
            pane->horizontalScrollBar()->setValue(rect.left());
        }
        if (rect.top() < pane->verticalScrollBar()->value()) {
            pane->verticalScrollBar()->setValue(rect.top());
        }
    }
    // The check is a second pass because it needs the final position of every pane. Mapping to the
    // viewport takes the scrolling into account, so a widget larger than any one of the viewports
    // fails here whatever the bars were set to.
    for (QScrollArea* pane : panes) {
        const QRect inViewport(widget->mapTo(pane->viewport(), QPoint(0, 0)), widget->size());
        if (!pane->viewport()->rect().contains(inViewport)) {
            qWarning() << widget->objectName() << "cut off by" << pane->objectName() << inViewport
                       << pane->viewport()->rect();
            return false;
        }
    }
    return true;
}

// One port of `lights` lights on a 64-wide grid.
lumagrid::testing::WiringSpec OnePort(int lights) {
    lumagrid::testing::WiringSpec spec;
    spec.width = 64;
    // Rounds up to whole rows: 512 lights give 575 / 64 = 8 rows, and 65 lights would give 2.
    spec.height = (lights + 63) / 64;
    lumagrid::testing::ControllerSpec controller;
    controller.ports = {lumagrid::testing::PortOf(lights, 0)};
    spec.controllers = {controller};
    return spec;
}

// Controllers are the tree's top-level items and ports their children, both counted from 0. The
// controller must exist, since topLevelItem() returns null for an index out of range and the
// result is used at once.
QTreeWidgetItem* PortRow(CMainFrame* frame, int controller, int port) {
    return frame->portTree()->tree()->topLevelItem(controller)->child(port);
}

} // namespace

// Each test, and each row of a test with a data table, gets its own window from init(). A test
// calls Start() first, then Load() where it needs wiring, then ChoosePort() before it uses the
// desk on a port. Input goes in as synthesised events or direct calls, and the results are read
// from the widgets, the desk's records, the engine's frame and the recorder.
class TestDeskWindow : public QObject {
    Q_OBJECT

private:
    // Owns the window under test. Pointers got through the helpers below are good only until
    // cleanup() resets it, so nothing may be kept from one test to the next.
    std::unique_ptr<DeskWindowHarness> w_;

    CMainFrame* frame() const { return w_->frame(); }
    CommissioningPane* desk() const { return w_->desk(); }
    // The cast is unchecked, so it relies on the frame's light list pane being a CDotCtrlView.
    CDotCtrlView* lightPane() const { return static_cast<CDotCtrlView*>(frame()->lightListPane()); }

    // An empty result means that the port has no record at all, which the tests tell apart from a
    // record with some status. Both indices count from 0.
    std::optional<cm::PortStatus> StatusOf(int controller, int physicalPort) const {
        const auto record = desk()->RecordOf(controller, physicalPort);
        return record ? std::optional(record->status) : std::nullopt;
    }

private slots:
    // Runs once, ahead of the first init(), so the settings are dealt with before any window is
    // constructed.
    void initTestCase() { DeskWindowHarness::IsolateSettings(); }
    void init() { w_ = std::make_unique<DeskWindowHarness>(); }
    void cleanup() { w_.reset(); }

    // --- The desk's keys ---------------------------------------------------------------------------

    void ctrlEnterMarksWhereverTheFocusIsButInATextBox_data() {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("marks");
        QTest::newRow("port tree") << "tree" << true;
        QTest::newRow("light list") << "lightList" << true;
        QTest::newRow("canvas") << "canvas" << true;
        QTest::newRow("desk") << "desk" << true;
        // The names in this row and the next two are object names of children of the desk; the
        // test finds them by its last branch. The boxes take typed text, so there the same keys
        // must leave the port without a record.
        QTest::newRow("desk's note box") << "note" << false;
        QTest::newRow("desk's operator box") << "operatorName" << false;
        QTest::newRow("desk's counted lights") << "countedLights" << false;
        QTest::newRow("port tree's path box") << "path" << false;
    }
    void ctrlEnterMarksWhereverTheFocusIsButInATextBox() {
        QFETCH(QString, focus);
        QFETCH(bool, marks);
        w_->Start();
        w_->Load();
        w_->ChoosePort(0, 1);
        QCoreApplication::processEvents();
        // The casts give the branches of the conditional one common type. A word that no branch
        // knows is taken as the object name of a child of the desk, and a misspelt one ends in the
        // null check below.
        QWidget* target = focus == "tree" ? static_cast<QWidget*>(frame()->portTree()->tree())
                          : focus == "lightList"
                              ? static_cast<QWidget*>(lightPane()->findChild<QAbstractItemView*>())
                          : focus == "canvas" ? static_cast<QWidget*>(frame()->canvasPane()->canvas())
                          : focus == "desk"   ? static_cast<QWidget*>(desk())
                          : focus == "path"   ? static_cast<QWidget*>(frame()->portTree()->pathEdit())
                                              : desk()->findChild<QWidget*>(focus);
        QVERIFY(target != nullptr);
        target->setFocus(Qt::OtherFocusReason);
        // keyClick delivers to the widget it is given whether or not that widget has the focus.
        // Without this check a refused focus would go unnoticed and the row would not test the
        // place it names.
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Return, Qt::ControlModifier);
        // Qt reports the main key as Key_Return and the one on the number pad as Key_Enter with
        // the keypad modifier. Both are pressed before the status is read, so in a text box
        // neither of them may mark.
        QTest::keyClick(target, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
        QCOMPARE(StatusOf(0, 1).has_value(), marks);
        // The optional may be read only when a record is expected; in the other rows it is empty.
        if (marks) {
            QCOMPARE(*StatusOf(0, 1), cm::PortStatus::Ok);
        }
    }

    void escLeavesTheWalkFromThePortTree() {
        w_->Start();
        w_->Load();
        w_->ChoosePort(0, 0);
        QVERIFY(desk()->StartWalk(false));
        frame()->portTree()->tree()->setFocus();
        // The key goes to the tree, which has the focus, and not to the desk: leaving the walk
        // must not depend on the desk receiving the key itself.
        QTest::keyClick(frame()->portTree()->tree(), Qt::Key_Escape);
        QCOMPARE(desk()->session().mode(), cm::Session::Mode::Idle);
    }

    void theDeskFollowsTheArrowKeysInThePortTree() {
        w_->Start();
        w_->Load();
        w_->ChoosePort(0, 0);
        QVERIFY(desk()->StartWalk(false));
        // Moves the walk off the first light. The readout further down shows light 1 of the new
        // port, which proves that the position 30 was not carried over.
        desk()->JumpTo(30);
        QTreeWidget* tree = frame()->portTree()->tree();
        tree->setFocus();
        tree->setCurrentItem(PortRow(frame(), 0, 0));
        QTest::keyClick(tree, Qt::Key_Down);
        // The retrying compare runs the event loop, so the desk may follow the tree a little later
        // than the key. The session counts ports from 0, while the readout below counts from 1:
        // physicalPort 1 reads as 端口 2.
        QTRY_COMPARE(desk()->session().port().physicalPort, 1);
        QCOMPARE(desk()->session().port().controller, 0);
        QCOMPARE(desk()->readout()->text(), QString("控制器 1 · 端口 2 · 灯 1 / 64"));
        // The next mark goes to the port the installer is looking at.
        QTest::keyClick(tree, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(StatusOf(0, 1), std::optional(cm::PortStatus::Ok));
        // The port where the walk began must stay without a record. A mark that went to the old
        // port would be seen here.
        QVERIFY(!StatusOf(0, 0).has_value());
    }

    // --- The wheel -------------------------------------------------------------------------------

    void theWheelMovesOnlyAControlWithTheFocus_data() {
        QTest::addColumn<QString>("control");
        QTest::newRow("colour panel's W slider") << "W";
        QTest::newRow("colour panel's speed slider") << "speed";
        QTest::newRow("colour panel's mode list") << "modes";
        QTest::newRow("desk's pattern scope") << "patternScope";
        QTest::newRow("desk's dim level") << "dimLevel";
    }
    void theWheelMovesOnlyAControlWithTheFocus() {
        QFETCH(QString, control);
        w_->Start();
        w_->Load();
        CColourPanel* panel = lightPane()->panel();
        // Slider 3 is the panel's W channel. The speed slider and the mode list carry their
        // numeric id, written as decimal text, as object name; the two desk controls are found by
        // the word in the table itself.
        QWidget* widget =
            control == "W"       ? static_cast<QWidget*>(panel->slider(3))
            : control == "speed" ? panel->findChild<QWidget*>(QString::number(CColourPanel::kIdSpeed))
            : control == "modes" ? panel->findChild<QWidget*>(QString::number(CColourPanel::kIdModeList))
                                 : desk()->findChild<QWidget*>(control);
        QVERIFY(widget != nullptr);
        // A disabled control takes neither the focus nor the wheel. The first half of the test
        // would then pass for the wrong reason and the second half could not pass.
        widget->setEnabled(true);
        // Reads whichever of the three kinds of control the row names. The last return takes
        // everything else for a spin box without a check, so a row with a fourth kind of control
        // needs its own branch here.
        const auto value = [widget]() {
            if (auto* slider = qobject_cast<QSlider*>(widget)) {
                return slider->value();
            }
            if (auto* box = qobject_cast<QComboBox*>(widget)) {
                return box->currentIndex();
            }
            return qobject_cast<QSpinBox*>(widget)->value();
        };
        // The start value is set away from the end of the range. A slider already at its end would
        // stay put even if it took the wheel, and the check for an unchanged value would prove
        // nothing.
        if (auto* slider = qobject_cast<QSlider*>(widget)) {
            slider->setValue((slider->minimum() + slider->maximum()) / 2);
        }
        if (auto* box = qobject_cast<QComboBox*>(widget)) {
            box->setCurrentIndex(1);
        }
        if (auto* box = qobject_cast<QSpinBox*>(widget)) {
            box->setValue((box->minimum() + box->maximum()) / 2);
        }
        frame()->portTree()->tree()->setFocus();
        const int before = value();
        TurnWheel(widget);
        QCOMPARE(value(), before);
        QVERIFY(!widget->hasFocus()); // the wheel gave it no focus either
        // The counterpart to the first turn: the same event must move the same control once it has
        // the focus. This shows that the unchanged value above was due to the missing focus and
        // not to an event that does nothing.
        widget->setFocus();
        TurnWheel(widget);
        QVERIFY(value() != before);
    }

    void theWheelOverAnUnfocusedSliderScrollsThePane() {
        w_->Start();
        w_->Load();
        // Made small after the load so that the light list pane is likely to be shorter than its
        // content; the wheel can only scroll a pane that has somewhere to go.
        frame()->resize(800, 600);
        QCoreApplication::processEvents();
        QScrollBar* bar = lightPane()->verticalScrollBar();
        if (bar->maximum() == 0) {
            QSKIP("the light list pane does not scroll at this size");
        }
        // From the top, one notch towards the user has room to scroll down, so any value above 0
        // afterwards comes from the wheel.
        bar->setValue(0);
        QSlider* w = lightPane()->panel()->slider(3);
        const int before = w->value();
        // The event is handed to the slider, not to the pane. The bar can move only if the slider
        // leaves the event untaken and it travels up through the parents.
        TurnWheel(w);
        QCOMPARE(w->value(), before);
        QVERIFY(bar->value() > 0);
    }

    // --- What goes out ---------------------------------------------------------------------------

    void afterLoadingTheLineAndTheEstimateSayFullWhite() {
        w_->Start();
        w_->Load();
        QTRY_COMPARE(frame()->statusLine()->scopePart(),
                     QString("发送范围：所有灯全白（加载后的画面，满功率）"));
        // Every byte of the frame at 255, as the engine sends it after a load.
        const cm::CurrentEstimate full = cm::EstimateCurrent(
            w_->doc().engine,
            std::vector<std::uint8_t>(static_cast<std::size_t>(w_->doc().engine.frameSize()), 0xFF),
            desk()->desk().currentSettings());
        // With an estimate of 0 the text searched for would be "全部：0 mA", which a label that
        // estimated nothing could show as well.
        QVERIFY(full.totalMilliamps > 0.0);
        // llround takes halves away from zero, so 1234.5 mA is looked for as 1235. The label has
        // to round in the same way for the text to be found.
        const QString total = QString("全部：%1 mA").arg(std::llround(full.totalMilliamps));
        QTRY_VERIFY2(desk()->findChild<QLabel*>("currentEstimate")->text().contains(total),
                     qPrintable(desk()->findChild<QLabel*>("currentEstimate")->text() + " / " + total));
        // Cleared, the line no longer claims white.
        {
            // The frame is cleared under the document's lock, and the inner scope gives the lock
            // back before RefreshStatus() is called.
            const std::lock_guard guard(w_->doc().stateLock);
            QVERIFY(w_->doc().ClearFrame());
        }
        // The refresh is called directly, so the line below can be compared at once instead of
        // being waited for.
        frame()->RefreshStatus();
        QCOMPARE(frame()->statusLine()->scopePart(), QString("发送范围：无"));
    }

    void leavingTheDeskRestoresExactlyWhatWasSent_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<bool>("walk");
        // "load" matches neither branch of the setup below, so these two rows keep the frame
        // exactly as the load left it.
        QTest::newRow("walk after the load") << "load" << true;
        QTest::newRow("pattern after the load") << "load" << false;
        QTest::newRow("walk after a cleared frame") << "clear" << true;
        QTest::newRow("pattern after a painted port") << "paint" << false;
        QTest::newRow("walk after a painted port") << "paint" << true;
    }
    void leavingTheDeskRestoresExactlyWhatWasSent() {
        QFETCH(QString, before);
        QFETCH(bool, walk);
        w_->Start();
        w_->Load();
        w_->ChoosePort(0, 1);
        if (before == "clear") {
            const std::lock_guard guard(w_->doc().stateLock);
            QVERIFY(w_->doc().ClearFrame());
        } else if (before == "paint") {
            const std::lock_guard guard(w_->doc().stateLock);
            const std::int32_t numbers[] = {1, 2, 3, 10};
            w_->doc().SelectLights(numbers, false, false);
            // Every light in the current list gets a mixed colour. The port is then neither full
            // white nor dark, so a desk that filled the frame with one value on leaving, instead
            // of putting back the old bytes, would fail the comparison.
            for (LightInfo& light : *w_->doc().GetCurrentLights()) {
                light.colour = cm::Rgbw(10, 200, 30, 5);
            }
            w_->doc().PaintCurrentPort();
        }
        // Events still waiting from the setup run now, so that what they do is already in the
        // frame when the copy is taken.
        QCoreApplication::processEvents();
        const std::vector<std::uint8_t> sent = w_->doc().engine.CopyFrame();
        // The state is kept at two levels: the engine's frame above, and here the next frame the
        // recorder sees. The second catches a difference that arises only between the engine's
        // frame and what is sent.
        const auto wire = w_->recorder().NextFrame(w_->doc().engine);
        // Two empty captures would compare equal at the end, so the first must hold something.
        QVERIFY(!wire.empty());
        // The desk works on another port than the one set up above. Leaving must therefore bring
        // back what was overwritten on port 0 and keep what stood on port 1.
        w_->ChoosePort(0, 0);
        QVERIFY(walk ? desk()->StartWalk(false) : desk()->ShowPattern(cm::Pattern::CountBands));
        if (walk) {
            desk()->JumpTo(7);
        }
        // The desk must really have changed the frame; otherwise the equality after Leave() would
        // hold without anything being restored.
        QVERIFY(w_->doc().engine.CopyFrame() != sent);
        desk()->Leave();
        QCOMPARE(w_->doc().engine.CopyFrame(), sent);
        QCOMPARE(w_->recorder().NextFrame(w_->doc().engine), wire);
    }

    // --- Layout ----------------------------------------------------------------------------------

    void theColourPanelsButtonsAreNotCutOffAt1600x1000() {
        w_->Start(QSize(1600, 1000));
        w_->Load();
        // A layout whose minimum is larger than the size asked for would make the window grow, and
        // the checks below would then speak of another size.
        QCOMPARE(frame()->size(), QSize(1600, 1000));
        QVERIFY(frame()->findChild<QDockWidget*>("commissioningDock")->isVisible());
        CColourPanel* panel = lightPane()->panel();
        const QList<QAbstractButton*> buttons = panel->findChildren<QAbstractButton*>();
        // Keeps the loop below from passing because it found few or no buttons.
        QVERIFY(buttons.size() > 10);
        for (QAbstractButton* button : buttons) {
            if (!button->isVisible() || button->text().isEmpty()) {
                continue;
            }
            // The size hint is the width the style wants for the whole text, so a button narrower
            // than its hint is taken as cutting its text off.
            QVERIFY2(button->sizeHint().width() <= button->width(),
                     qPrintable(button->text() +
                                QString(" %1 > %2").arg(button->sizeHint().width()).arg(button->width())));
            QVERIFY2(panel->rect().contains(QRect(button->mapTo(panel, QPoint(0, 0)), button->size())),
                     qPrintable(button->text()));
            // Reachable() has to run first, as it scrolls the button into view. The visible region
            // is then clipped by the parents, and it spans the button's whole rectangle only if no
            // edge is hidden.
            QVERIFY2(Reachable(button) && button->visibleRegion().boundingRect() == button->rect(),
                     qPrintable(button->text() + " is not wholly shown"));
        }
        // And the pane shows the whole panel without scrolling sideways.
        QCOMPARE(lightPane()->horizontalScrollBar()->value(), 0);
        // The containment test works in both directions, so the panel must also fit the pane's
        // height here and not just its width.
        const QRect shown(panel->mapTo(lightPane()->viewport(), QPoint(0, 0)), panel->size());
        QVERIFY2(lightPane()->viewport()->rect().contains(shown), "the colour panel is cut off by its pane");
    }

    void everyPaneAndTheDeskAreReachableAt800x600_data() {
        QTest::addColumn<QSize>("size");
        // The second row runs the same checks in a large window, so a change to the layout made
        // for one size is held to the other too.
        QTest::newRow("800 x 600") << QSize(800, 600);
        QTest::newRow("1600 x 1000") << QSize(1600, 1000);
    }
    void everyPaneAndTheDeskAreReachableAt800x600() {
        QFETCH(QSize, size);
        w_->Start(size);
        w_->Load();
        QCoreApplication::processEvents();
        QCOMPARE(frame()->size(), size);
        auto* dock = frame()->findChild<QDockWidget*>("commissioningDock");
        QVERIFY(dock->isVisible()); // no width hides it
        CColourPanel* panel = lightPane()->panel();
        const QList<QWidget*> controls{panel->slider(0), panel->slider(3), panel->startStop(),
                                       panel->allButton(), frame()->portTree()->chooseButton()};
        for (QWidget* control : controls) {
            QVERIFY2(Reachable(control), qPrintable(control->accessibleName()));
        }
        for (const char* name : {"markOkButton", "leaveButton", "controllerLimit", "walkColour", "readout"}) {
            QWidget* control = desk()->findChild<QWidget*>(name);
            // Reachable() uses the widget at once, so a name that finds nothing has to stop the
            // test here.
            QVERIFY2(control != nullptr, name);
            QVERIFY2(Reachable(control), name);
        }
        // A splitter could squeeze a pane to nothing while the controls elsewhere stay reachable;
        // 40 pixels is the least accepted for the canvas's height and the tree's width.
        QVERIFY(frame()->canvasPane()->height() >= 40);
        QVERIFY(frame()->portTree()->width() >= 40);
    }

    void theDeskCommandsAndTheViewMenuShowTheDock() {
        w_->Start(QSize(1200, 800));
        auto* dock = frame()->findChild<QDockWidget*>("commissioningDock");
        // The dock is hidden first so that its being visible afterwards can only come from the
        // command.
        dock->hide();
        QAction* entry = nullptr;
        for (QAction* a : desk()->menu()->actions()) {
            if (a->objectName() == "nextUntested") {
                entry = a;
            }
        }
        QVERIFY(entry != nullptr);
        // Nothing has been loaded in this test: the command must bring up the dock even when there
        // is no port to go to.
        entry->trigger();
        QVERIFY(dock->isVisible());
        bool inViewMenu = false;
        for (QAction* menu : frame()->menuBar()->actions()) {
            // A menu bar entry without a submenu returns null from menu(), hence the first half.
            // The toggle action is matched by pointer, so another action with the same words would
            // not count.
            if (menu->menu() != nullptr && menu->menu()->actions().contains(dock->toggleViewAction())) {
                inViewMenu = menu->text() == "视图(&V)";
            }
        }
        QVERIFY(inViewMenu);
    }

    // --- The full-screen readout -------------------------------------------------------------------

    void theReadoutFillsTheScreenAndSaysHowToLeave() {
        w_->Start();
        w_->Load(OnePort(512));
        w_->ChoosePort(0, 0);
        QVERIFY(desk()->StartWalk(false));
        desk()->JumpTo(217);
        desk()->SetFullScreenReadout(true);
        ReadoutWindow* big = desk()->readoutWindow();
        // The sizes compared below are meaningful only once the window is on the screen and its
        // layout has been applied.
        QVERIFY(QTest::qWaitForWindowExposed(big));
        QCoreApplication::processEvents();
        QCOMPARE(big->numberLabel()->text(), QString("217"));
        QCOMPARE(big->whereLabel()->text(), QString("控制器 1 · 端口 1 · 共 512 灯"));
        QVERIFY(big->hintLabel()->text().contains("Esc"));
        QVERIFY(big->hintLabel()->text().contains("F11"));
        // The number is at least a third of the screen's height and fits its width.
        const QFontMetrics number(big->numberLabel()->font());
        // Multiplying avoids the rounding of a third: on a screen 1080 pixels high the font must
        // be at least 360 pixels high.
        QVERIFY2(number.height() * 3 >= big->height(),
                 qPrintable(QString("%1 of %2").arg(number.height()).arg(big->height())));
        QVERIFY(number.horizontalAdvance("217") <= big->width());
        // The controller and port above it.
        QVERIFY(big->whereLabel()->geometry().bottom() <= big->numberLabel()->geometry().top());
        // What a screen reader is given follows the readout.
        QCOMPARE(big->text(), QString("控制器 1 · 端口 1 · 灯 217 / 512"));
        QCOMPARE(big->accessibleDescription(), big->text());
        QCOMPARE(big->numberLabel()->accessibleDescription(), big->text());
        // The key goes to the readout window, which has to pass the step on to the walk. The big
        // number, its description and the desk's own readout are compared without waiting, so all
        // of them must be updated within the key press.
        QTest::keyClick(big, Qt::Key_Right);
        QCOMPARE(big->numberLabel()->text(), QString("218"));
        QCOMPARE(big->accessibleDescription(), QString("控制器 1 · 端口 1 · 灯 218 / 512"));
        QCOMPARE(desk()->readout()->accessibleDescription(), QString("控制器 1 · 端口 1 · 灯 218 / 512"));
        QTest::keyClick(big, Qt::Key_Escape);
        QVERIFY(!big->isVisible());
    }

    // --- The canvas follows the walk ---------------------------------------------------------------

    void theCanvasScrollsToTheWalkedLight_data() {
        QTest::addColumn<int>("light");
        QTest::newRow("217") << 217;
        QTest::newRow("last") << 512;
        QTest::newRow("first after the last") << 1;
    }
    void theCanvasScrollsToTheWalkedLight() {
        QFETCH(int, light);
        w_->Start();
        w_->Load(OnePort(512));
        w_->ChoosePort(0, 0);
        QCoreApplication::processEvents();
        QVERIFY(desk()->StartWalk(false));
        QCoreApplication::processEvents();
        // Each row first goes to the far end of the port. Light 217 and light 1 then need a scroll
        // back, and the row for 512 asks for the light already shown, which must stay in view.
        desk()->JumpTo(512);
        QCoreApplication::processEvents();
        desk()->JumpTo(light);
        QCoreApplication::processEvents();
        CViewpanel* pane = frame()->canvasPane();
        CCanvas* canvas = pane->canvas();
        // If the whole canvas fitted the pane, every cell would be visible without any scrolling
        // and the test would prove nothing.
        QVERIFY2(canvas->height() > pane->height(), "the port must not fit the pane for this test");
        const canvas::Box box = canvas->Geometry().CellBox(light);
        // The box's right and bottom lie just outside the cell while QRect's corners lie inside
        // it, hence the - 1: 10 to 26 becomes 10 to 25, which is 16 wide. The canvas's position
        // turns canvas coordinates into the pane's, so a cell at 700 on a canvas moved to -600 is
        // at 100.
        const QRect cell =
            QRect(QPoint(box.left, box.top), QPoint(box.right - 1, box.bottom - 1)).translated(canvas->pos());
        QVERIFY2(pane->rect().contains(cell), qPrintable(QString("cell at %1,%2 in a pane of %3 x %4")
                                                             .arg(cell.x())
                                                             .arg(cell.y())
                                                             .arg(pane->width())
                                                             .arg(pane->height())));
    }

    // --- Small things ----------------------------------------------------------------------------

    void theStopButtonSaysItStopsSending() {
        w_->Start();
        QAction* button = frame()->startStopAction();
        // Sending already runs after Start(), so the button offers to stop; one trigger has to
        // turn its text round.
        QVERIFY(frame()->startStopShowsStop());
        QCOMPARE(button->text(), QString("停止发送"));
        QVERIFY(button->toolTip().contains("发送"));
        button->trigger();
        QCOMPARE(button->text(), QString("开始发送"));
    }

    void theFaultDialogNamesThePort() {
        w_->Start();
        w_->Load();
        w_->ChoosePort(1, 0);
        QString label;
        // The fault dialog is modal and runs its own event loop inside MarkFault(), so code after
        // that call cannot reach it. The timer is set beforehand and fires in that loop, where it
        // copies the text and closes the dialog.
        QTimer::singleShot(0, [&label]() {
            auto* dialog = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
            if (dialog != nullptr) {
                label = dialog->labelText();
                dialog->reject();
            }
        });
        // The dialog was rejected, so no fault may be reported as marked.
        QVERIFY(!desk()->MarkFault());
        // ChoosePort(1, 0) counts from 0 and the dialog from 1, hence controller 2 and port 1. An
        // empty label, when the dialog was not found, fails as well.
        QVERIFY2(label.contains("控制器 2") && label.contains("端口 1"), qPrintable(label));
    }

    void theDesksButtonsAreInTheTabOrder() {
        w_->Start();
        w_->Load();
        for (const char* name : {"walkButton", "markOkButton", "markFaultButton", "leaveButton"}) {
            auto* button = desk()->findChild<QAbstractButton*>(name);
            QVERIFY2(button != nullptr, name);
            // The policy is a set of bits, so the test is for the Tab bit alone; a policy that
            // also accepts clicks would pass here.
            QVERIFY2((button->focusPolicy() & Qt::TabFocus) != 0, name);
        }
        // Tab from the desk reaches them.
        desk()->setFocus();
        bool found = false;
        // The Tab order is a ring, so the count ends the loop if the button is not in it. Each key
        // goes to the widget that has the focus at that moment.
        for (int i = 0; i < 80 && !found; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            found = QApplication::focusWidget()->objectName() == "markOkButton";
        }
        QVERIFY(found);
        // A click gives the keys to the desk, not to the button: the walk keys work on.
        frame()->portTree()->tree()->setFocus();
        // The focus was moved to the port tree first, so finding it on the desk afterwards shows
        // that the click itself brought it there.
        QTest::mouseClick(desk()->findChild<QAbstractButton*>("nextUntestedButton"), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(desk()));
    }

    void aNoteGoesAwayByItself() {
        w_->Start();
        StatusLine* line = frame()->statusLine();
        // The normal lifetime is checked before the test shortens it: at least 2000 ms leaves time
        // to read a note.
        QVERIFY(line->noteLifetime() >= 2000);
        line->SetNoteLifetime(30);
        // Nothing has been done in this fresh window, so redo has nothing to repeat and answers
        // with a note.
        frame()->redoAction()->trigger();
        QVERIFY(!line->notePart().isEmpty());
        QTRY_VERIFY(line->notePart().isEmpty());
        QVERIFY(!line->text().contains("没有可重做的操作"));
    }
};

QTEST_MAIN(TestDeskWindow)
#include "tst_desk_window.moc"

// ctest-label: threaded
// The commissioning desk in the main window: its menu and keys, the walk driven from the keyboard on the
// desk, the canvas and the full-screen readout, marks in the record with the progress and the port tree's
// icons, the over-limit marks, a refused record, and the report export.

#include "app/main_frame.h"
#include "canvas/viewpanel.h"
#include "commissioning/instance_lock.h"
#include "commissioning/record_db.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "main_window_harness.h"
#include "panes/commissioning_pane.h"
#include "panes/port_info_view.h"
#include "panes/readout_window.h"
#include "recording_sink.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>

#include <fstream>
#include <iterator>
#include <mutex>

using namespace lumagrid;
namespace cm = lumagrid::commissioning;

namespace {

// Reads in binary mode so that a comparison sees the exact bytes on disk. A file that cannot be
// opened gives an empty string, so a missing file shows up as a failed comparison in the calling
// test.
std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Matches the exact action text, mnemonic included, so a title like "帮助(&H)" would have to be
// passed with its ampersand. Returns null when no top-level menu has that title.
QMenu* MenuNamed(QMenuBar* bar, const QString& title) {
    for (QAction* action : bar->actions()) {
        if (action->menu() != nullptr && action->text() == title) {
            return action->menu();
        }
    }
    return nullptr;
}

// Submenus are actions too, so this also finds the entry that opens one; the caller then takes
// menu() from it. Only the given menu is searched, not the menus below it.
QAction* EntryNamed(QMenu* menu, const QString& text) {
    for (QAction* action : menu->actions()) {
        if (action->text() == text) {
            return action;
        }
    }
    return nullptr;
}

} // namespace

// Qt Test runs the private slots in order, with init() and cleanup() around each test, so a test
// builds its own window with Start() and, where it needs ports, calls Load(). The wiring has three
// ports: controller 0 with 120 and 64 lights, controller 1 with 40. Indexes in the code count from
// 0, the texts on screen from 1. QObject has to stay the first base for moc.
class TestCommissioningPane : public QObject, lumagrid::testing::MainWindowHarness {
    Q_OBJECT

private:
    // Asks the window each time instead of keeping a pointer, so it is still right after a test
    // deletes the window and starts another.
    CommissioningPane* desk() const { return frame_->commissioningPane(); }

    // The colour panel's "清空": every light dark.
    void ClearFrame() {
        // The document is changed under its state lock. A failing QVERIFY here returns from this
        // helper only; the calling test records the failure but runs on.
        const std::lock_guard guard(doc_->stateLock);
        QVERIFY(doc_->ClearFrame());
    }

private slots:
    void initTestCase() { KeepSettingsApart(); }
    void init() { SetUpWindowTest(); }
    void cleanup() { TearDownWindowTest(); }

    void theMenuHoldsEveryEntryWithItsKeys() {
        Start();
        QMenu* menu = MenuNamed(frame_->menuBar(), "调试");
        QVERIFY(menu != nullptr);
        for (const char* entry : {"逐灯走查", "填充走查", "标记为正常", "标记为故障…", "下一个未测端口",
                                  "导出报告…", "退出调试"}) {
            QVERIFY2(EntryNamed(menu, QString::fromUtf8(entry)) != nullptr, entry);
        }
        // The patterns sit in a submenu, reached through the action that opens it.
        QMenu* patterns = MenuNamed(frame_->menuBar(), "调试") ? EntryNamed(menu, "图案")->menu() : nullptr;
        QVERIFY(patterns != nullptr);
        QStringList names;
        for (QAction* a : patterns->actions()) {
            names << a->text();
        }
        // Comparing the whole list pins the order as well, and an extra entry or a separator,
        // which has an empty text, would fail it.
        QCOMPARE(names, QStringList({"端口颜色", "首尾标记", "计数色带", "色序检查", "全白测试"}));
        QCOMPARE(EntryNamed(menu, "退出调试")->shortcut(), QKeySequence(Qt::Key_Escape));
        QCOMPARE(EntryNamed(menu, "标记为正常")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Return));
        QCOMPARE(EntryNamed(menu, "标记为故障…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F));
        // The help menu stays last.
        QCOMPARE(frame_->menuBar()->actions().back()->text(), QString("帮助(&H)"));
    }

    void everyNewControlHasAnAccessibleName() {
        Start();
        int checked = 0;
        for (QWidget* w : desk()->findChildren<QWidget*>()) {
            // A spin box holds a line edit of its own as a child, which the recursive search also
            // returns; the name belongs on the spin box around it.
            if (qobject_cast<QAbstractSpinBox*>(w->parentWidget()) != nullptr) {
                continue; // the spin box's own editor
            }
            // Labels count only when they have an object name; a label without one is passed over.
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSpinBox*>(w) ||
                                 qobject_cast<QComboBox*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 (qobject_cast<QLabel*>(w) && !w->objectName().isEmpty());
            if (control) {
                ++checked;
                QVERIFY2(!w->accessibleName().isEmpty(),
                         qPrintable(w->objectName() + " " + w->metaObject()->className()));
            }
        }
        // Guards against an empty pass: if the search found no controls, the loop above would
        // succeed without having checked anything.
        QVERIFY(checked > 20);
        QVERIFY(!desk()->readoutWindow()->accessibleName().isEmpty());
    }

    void walkKeysOnTheDeskAndOnTheCanvas() {
        Start();
        Load();
        ChoosePort(0, 0);
        QVERIFY(desk()->StartWalk(false));
        // keyClick hands the key straight to the widget it is given, so the tests below would pass
        // without focus; this line checks that real keys would reach the desk as well.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(desk()));
        const auto light = [this]() { return desk()->session().light(); };
        QTest::keyClick(desk(), Qt::Key_Right);
        QCOMPARE(light(), 2);
        // A page is ten lights: 2 + 10 = 12.
        QTest::keyClick(desk(), Qt::Key_PageDown);
        QCOMPARE(light(), 12);
        QTest::keyClick(desk(), Qt::Key_End);
        QCOMPARE(light(), 120);
        // At the last light a further step stays put instead of wrapping round to 1.
        QTest::keyClick(desk(), Qt::Key_Right);
        QCOMPARE(light(), 120);
        // Digits are only collected while typing; the walk stays at 120 until Return takes the
        // number and goes to 57.
        QTest::keyClicks(desk(), "57");
        QCOMPARE(light(), 120);
        QTest::keyClick(desk(), Qt::Key_Return);
        QCOMPARE(light(), 57);
        // A number past the end lands on the last light: 999 becomes 120. Enter on the keypad
        // works like Return.
        QTest::keyClicks(desk(), "999");
        QTest::keyClick(desk(), Qt::Key_Enter);
        QCOMPARE(light(), 120);
        QTest::keyClick(desk(), Qt::Key_Home);
        QCOMPARE(light(), 1);
        // A page back from light 1 would fall below the range, so it stays at 1.
        QTest::keyClick(desk(), Qt::Key_PageUp);
        QCOMPARE(light(), 1);
        QCOMPARE(desk()->readout()->text(), QString("控制器 1 · 端口 1 · 灯 1 / 120"));

        // The canvas takes the same keys.
        frame_->canvasPane()->setFocus();
        QTest::keyClick(frame_->canvasPane(), Qt::Key_Right);
        QCOMPARE(light(), 2);
        QTest::keyClick(frame_->canvasPane(), Qt::Key_Space);
        QVERIFY(desk()->autoStepping());
        // Stepping runs by itself after Space, so the test waits for it. The comparison is >=
        // because more than one step may pass between two polls.
        QTRY_VERIFY_WITH_TIMEOUT(light() >= 3, 3000);
        QTest::keyClick(frame_->canvasPane(), Qt::Key_Space);
        QVERIFY(!desk()->autoStepping());

        // Esc leaves and puts back what was painted: nothing.
        QTest::keyClick(frame_->canvasPane(), Qt::Key_Escape);
        QCOMPARE(desk()->session().mode(), cm::Session::Mode::Idle);
        const std::lock_guard guard(doc_->stateLock);
        QVERIFY(doc_->GetCurrentLights()->empty());
    }

    void clickingAnotherPortInTheTreeMovesTheWalkThere() {
        Start();
        Load();
        ChoosePort(0, 0);
        QVERIFY(desk()->StartWalk(false));
        // Moves off light 1 first, so that finding light 1 on the other port proves the walk
        // starts afresh there and does not carry 30 over.
        desk()->JumpTo(30);
        QTreeWidget* tree = frame_->portTree()->tree();
        QTreeWidgetItem* row = tree->topLevelItem(1)->child(0);
        // visualItemRect gives viewport coordinates, so the click has to go to the viewport and
        // not to the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(row).center());
        QTRY_COMPARE(desk()->session().port().controller, 1);
        QCOMPARE(desk()->session().light(), 1);
        QCOMPARE(desk()->readout()->text(), QString("控制器 2 · 端口 1 · 灯 1 / 40"));
        // The first port has its own list back: nothing of the walk is left there.
        const std::lock_guard guard(doc_->stateLock);
        // A port with nothing painted may have no list at all or an empty one; both count as
        // restored.
        QVERIFY(doc_->FindLights(MakePortKey(0, 0)) == nullptr ||
                doc_->FindLights(MakePortKey(0, 0))->empty());
    }

    void fullScreenReadoutShowsTheLightAndTakesTheKeys() {
        Start();
        Load();
        ChoosePort(0, 1);
        QVERIFY(desk()->StartWalk(true));
        desk()->SetFullScreenReadout(true);
        ReadoutWindow* big = desk()->readoutWindow();
        QVERIFY(big->isVisible());
        QVERIFY(big->isFullScreen());
        QCOMPARE(big->text(), QString("控制器 1 · 端口 2 · 灯 1 / 64"));
        QTest::keyClick(big, Qt::Key_PageDown);
        QCOMPARE(big->text(), QString("控制器 1 · 端口 2 · 灯 11 / 64"));
        // F11 closes the big readout only; the walk behind it goes on, as the mode check shows.
        QTest::keyClick(big, Qt::Key_F11);
        QVERIFY(!big->isVisible());
        QCOMPARE(desk()->session().mode(), cm::Session::Mode::Walk);
    }

    void marksAreRecordedCountedAndShownInTheTree() {
        Start();
        Load();
        QVERIFY(desk()->database() != nullptr);
        QCOMPARE(desk()->ProgressText(), QString("正常 0 · 故障 0 · 未测 3"));
        ChoosePort(0, 0);
        desk()->StartWalk(false);
        desk()->findChild<QLineEdit*>("operatorName")->setText("Li Wei");
        // The count differs from the 120 lights of the wiring on purpose: it is stored as entered
        // and does not keep the port from being marked ok.
        desk()->findChild<QSpinBox*>("countedLights")->setValue(118);
        QTest::keyClick(desk(), Qt::Key_Return, Qt::ControlModifier);
        // Marked ok, and the walk moved on to the next port.
        const auto first = desk()->RecordOf(0, 0);
        QVERIFY(first.has_value());
        QCOMPARE(first->status, cm::PortStatus::Ok);
        QCOMPARE(first->countedLights, std::optional<std::int32_t>(118));
        QCOMPARE(first->operatorName, std::string("Li Wei"));
        QCOMPARE(doc_->currentPort(), 1);
        QCOMPARE(desk()->session().port().portIndex, 1);
        QCOMPARE(desk()->ProgressText(), QString("正常 1 · 故障 0 · 未测 2"));

        QVERIFY(desk()->MarkFault(QString("light 7 dark")));
        QCOMPARE(desk()->RecordOf(0, 1)->status, cm::PortStatus::Fault);
        // With (0, 0) ok and (0, 1) faulty, the only port without a mark is (1, 0), so the search
        // has to cross to the second controller.
        QVERIFY(desk()->NextUntested());
        QCOMPARE(doc_->currentController(), 1);

        // The tree shows the statuses as icons: ok, fault, untested all differ.
        QTreeWidget* tree = frame_->portTree()->tree();
        const qint64 ok = tree->topLevelItem(0)->child(0)->icon(0).cacheKey();
        QVERIFY(!tree->topLevelItem(0)->child(0)->icon(0).isNull());
        QVERIFY(!tree->topLevelItem(1)->child(0)->icon(0).isNull());
        // The icons are compared as drawn pixels, because a cache key tells icon objects apart,
        // not what they look like.
        const QImage okImage = tree->topLevelItem(0)->child(0)->icon(0).pixmap(14).toImage();
        const QImage faultImage = tree->topLevelItem(0)->child(1)->icon(0).pixmap(14).toImage();
        const QImage untestedImage = tree->topLevelItem(1)->child(0)->icon(0).pixmap(14).toImage();
        QVERIFY(okImage != faultImage);
        QVERIFY(okImage != untestedImage);
        Q_UNUSED(ok);

        // A new session reads the same record.
        const std::string path = desk()->database()->path();
        // The tree and its items belong to this window, so the pointers taken above must not be
        // used from here on. What the new desk shows can then only come from the file.
        delete frame_.data();
        Start();
        Load();
        QCOMPARE(desk()->database()->path(), path);
        QCOMPARE(desk()->ProgressText(), QString("正常 1 · 故障 1 · 未测 1"));
        QCOMPARE(desk()->RecordOf(0, 1)->note, std::string("light 7 dark"));

        // A fault is tested, not done; once every port has a mark the desk says so.
        ChoosePort(1, 0);
        QVERIFY(desk()->MarkOk());
        QCOMPARE(desk()->ProgressText(), QString("全部 3 个端口已测：正常 2 · 故障 1"));
        // A second mark of a port is kept beside the first; the port shows the latest.
        ChoosePort(0, 1);
        QVERIFY(desk()->MarkOk());
        QCOMPARE(desk()->RecordOf(0, 1)->status, cm::PortStatus::Ok);
        cm::PortRecordTable table(*desk()->database());
        // The history runs from oldest to newest: the fault with its note comes first, the later
        // ok second.
        const auto history = table.History(0, 1);
        QCOMPARE(history.size(), std::size_t{2});
        QCOMPARE(history[0].note, std::string("light 7 dark"));
        QCOMPARE(history[1].status, cm::PortStatus::Ok);
    }

    // Another program on the same wiring file: its marks show here, and both say that it is there.
    void marksMadeElsewhereShowAndTheOtherProgramIsNamed() {
        Start();
        Load();
        QVERIFY(desk()->database() != nullptr);
        auto* status = desk()->findChild<QLabel*>("recordStatus");
        QVERIFY(status != nullptr);
        QVERIFY(!status->text().contains("另一个 Lumagrid"));
        const std::string wiring = dir_->File("hall.lpx").string();
        // Plays the second program from within this process. The lock is held until the end of the
        // test, so it is still there when the desk looks for it.
        cm::InstanceLock other(wiring);
        cm::RecordDatabase::OpenError error;
        auto otherRecord = cm::RecordDatabase::Open(wiring, error);
        QVERIFY(otherRecord != nullptr);
        cm::PortRecordTable(*otherRecord)
            .Put({0, 1, cm::PortStatus::Fault, "from the other", std::nullopt, 5, "B"});
        // Nothing tells the desk about the new mark; it has to notice it by itself, hence the long
        // wait.
        QTRY_VERIFY_WITH_TIMEOUT(desk()->RecordOf(0, 1).has_value(), 10000);
        QCOMPARE(desk()->RecordOf(0, 1)->note, std::string("from the other"));
        QTRY_VERIFY_WITH_TIMEOUT(status->text().contains("另一个 Lumagrid"), 10000);
        QCOMPARE(desk()->ProgressText(), QString("正常 0 · 故障 1 · 未测 2"));
    }

    void aRefusedRecordLeavesTheFileAndTheDeskGoesOn() {
        // Has to exist before Load(), which brings up the message about the record.
        ui::MessageBoxInterceptor boxes;
        Start();
        // The record lies beside the wiring file, under its full name plus a suffix. The bad
        // content must be in place before Load() opens it.
        const auto dbPath = dir_->File("hall.lpx.commissioning.sqlite");
        { std::ofstream(dbPath, std::ios::binary) << "not a database at all"; }
        Load();
        QCoreApplication::processEvents();
        QVERIFY(desk()->database() == nullptr);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts()[0].contains(QString::fromStdString(dbPath.string())));
        QVERIFY(boxes.texts()[0].contains("不是 Lumagrid 调试记录"));
        QCOMPARE(Slurp(dbPath), std::string("not a database at all"));
        // The walk works without a record; a mark says why it is not kept.
        ChoosePort(0, 0);
        QVERIFY(desk()->StartWalk(false));
        QTest::keyClick(desk(), Qt::Key_Right);
        QCOMPARE(desk()->session().light(), 2);
        // Empties the collected texts, so the count below covers the message from MarkOk() alone.
        boxes.Take();
        QVERIFY(!desk()->MarkOk());
        QCOMPARE(boxes.texts().size(), 1);
        QCOMPARE(Slurp(dbPath), std::string("not a database at all"));
    }

    void theEstimateFollowsWhatIsPainted() {
        Start();
        Load();
        // 7200 mA over 120 lights is 60 mA for each light at full white, so a limit of 5000 is
        // clearly passed.
        desk()->findChild<QDoubleSpinBox*>("portLimit")->setValue(5000.0); // 120 lights draw 7200 mA
        ClearFrame(); // the full white of the load is over every limit: start from a dark installation
        ChoosePort(0, 0);
        // No call to refresh it: the document says when it painted, the estimate follows.
        QVERIFY(desk()->ShowPattern(cm::Pattern::FullWhite));
        QTreeWidgetItem* over = frame_->portTree()->tree()->topLevelItem(0)->child(0);
        QTRY_VERIFY2(over->toolTip(0).contains("7200 mA"), qPrintable(over->toolTip(0)));
        QTRY_VERIFY(desk()->findChild<QLabel*>("currentEstimate")->text().contains("7200 mA"));
        // Leaving puts the dark frame back, and the mark on the port has to go without a refresh
        // call too.
        desk()->Leave();
        QTRY_VERIFY(over->toolTip(0).isEmpty());
    }

    void aPortOverItsLimitIsRedWithTheFigure() {
        Start();
        Load();
        desk()->findChild<QDoubleSpinBox*>("portLimit")->setValue(5000.0); // 120 lights draw 7200 mA
        ClearFrame(); // the full white of the load is over every limit: start from a dark installation
        ChoosePort(0, 0);
        QVERIFY(desk()->ShowPattern(cm::Pattern::FullWhite));
        // Refreshing by hand brings the figures up to date at once, so the checks below need no
        // waiting.
        desk()->RefreshEstimate();
        QTreeWidget* tree = frame_->portTree()->tree();
        QTreeWidgetItem* over = tree->topLevelItem(0)->child(0);
        QCOMPARE(over->foreground(0).color(), QColor(220, 0, 0));
        QVERIFY2(over->toolTip(0).contains("7200 mA"), qPrintable(over->toolTip(0)));
        // Only the first port was painted; its neighbour is still dark and must carry no warning.
        QVERIFY(tree->topLevelItem(0)->child(1)->toolTip(0).isEmpty());
        desk()->Leave();
        desk()->RefreshEstimate();
        QVERIFY(over->toolTip(0).isEmpty());
    }

    void exportWritesHtmlAndCsv() {
        ui::MessageBoxInterceptor boxes; // the confirmation
        Start();
        Load();
        ChoosePort(0, 0);
        QVERIFY(desk()->MarkFault(QString("dark")));
        const auto html = dir_->File("out.html");
        QVERIFY(desk()->ExportReport(QString::fromStdString(html.string())));
        QVERIFY(Slurp(html).find("data-status=\"fault\"") != std::string::npos);
        // One export writes both files: the CSV goes beside the HTML under the same base name.
        const std::string csv = Slurp(dir_->File("out.csv"));
        // The row gives controller and port counted from 1, the 120 lights, the status, an empty
        // field and the note. The search stops at the comma after the note, so later fields may
        // change freely.
        QVERIFY(csv.find("1,1,120,fault,,dark,") != std::string::npos);
    }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(TestCommissioningPane)
#include "tst_commissioning_pane.moc"

// ctest-label: threaded
// The main window: tool bar boxes, adapter addresses, opening and closing the output, and the panes.

#include "app/adapters.h"
#include "app/m_panel.h"
#include "app/main_frame.h"
#include "canvas/canvas.h"
#include "canvas/viewpanel.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/port_info_view.h"
#include "recording_sink.h"
#include "ui/message_box.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

using namespace lumagrid;

namespace {

// Drives a real CMainFrame on a document whose outputs open through a recorder, so a test can read
// which addresses were opened and make the next open fail. For every test, init builds the
// recorder and the document and cleanup takes them down after the window. Tests that need a window
// call Start, which hands it a callback reading adapters_; changing that field and triggering
// refresh is how a test makes the machine's addresses change. Choices in the boxes are made by key
// press, and spies on the panes show which messages followed.
std::vector<ReportedAdapter> Adapters(const QStringList& addresses, int loopbackAt = -1) {
    std::vector<ReportedAdapter> adapters;
    for (int i = 0; i < addresses.size(); ++i) {
        // With the default loopbackAt of -1 no index matches, so no adapter is flagged as
        // loopback; the flag comes from the position, not from the address text.
        adapters.push_back({"eth" + std::to_string(i), addresses[i].toStdString(), i == loopbackAt});
    }
    return adapters;
}

// Makes the operator's choice of `entry` in a drop-down box: the keyboard moves the selection onto it.
void Choose(QComboBox* box, int entry) {
    box->setFocus();
    // Parks the selection one entry above, so that a single Down lands on the wanted one.
    // QComboBox emits activated for the key press but not for setCurrentIndex, so only the last
    // step counts as a user's choice. Needs entry >= 1; entry 0 has nothing above it and is
    // reached with Up instead.
    box->setCurrentIndex(entry - 1);
    QTest::keyClick(box, Qt::Key_Down);
    QCOMPARE(box->currentIndex(), entry);
}

QStringList Entries(const QComboBox* box) {
    QStringList entries;
    for (int i = 0; i < box->count(); ++i) {
        entries << box->itemText(i);
    }
    return entries;
}

} // namespace

class TestMainFrame : public QObject {
    Q_OBJECT

private:
    // Must outlive doc_, which is built with this recorder's opener.
    std::unique_ptr<lumagrid::testing::DatagramRecorder> recorderOwner_;
    // Borrowed from recorderOwner_: set in init and valid until cleanup resets the owner.
    lumagrid::testing::DatagramRecorder* recorder_ = nullptr;
    std::unique_ptr<CLumagridDoc> doc_;
    // Turns null by itself when the window is deleted, so a test may let the window delete itself
    // and still ask whether it is gone.
    QPointer<CMainFrame> frame_;
    // What the window's adapter callback returns, read afresh at each call.
    QStringList adapters_;

    // Builds, initialises and shows the window, and returns once it is exposed. The window opens
    // an output on the way, so whatever should influence that first open, such as FailOpens or a
    // message box interceptor, must be in place before the call.
    void Start(const QStringList& adapters) {
        adapters_ = adapters;
        frame_ = new CMainFrame(*doc_, [this]() { return adapters_; });
        frame_->InitialUpdate();
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.data()));
    }

private slots:
    // Qt Test runs this before each test function and each data row, so addresses recorded by one
    // row never show up in the next.
    void init() {
        recorderOwner_ = std::make_unique<lumagrid::testing::DatagramRecorder>();
        recorder_ = recorderOwner_.get();
        doc_ = std::make_unique<CLumagridDoc>(recorder_->Opener());
    }

    // The order matters: the window holds a reference to the document, and the document was given
    // the recorder's opener. If the window has already deleted itself, frame_ is null and the
    // delete does nothing.
    void cleanup() {
        delete frame_.data();
        doc_.reset();
        recorderOwner_.reset();
    }

    void adapterAddresses_data() {
        QTest::addColumn<QStringList>("reported");
        QTest::addColumn<int>("loopbackAt");
        QTest::addColumn<QStringList>("listed");
        QTest::newRow("an adapter without address is skipped")
            << QStringList{"192.168.1.10", "0.0.0.0", "10.0.0.5"} << -1
            << QStringList{"192.168.1.10", "10.0.0.5"};
        QStringList nine;
        for (int i = 1; i <= 9; ++i) {
            nine << QStringLiteral("10.0.0.%1").arg(i);
        }
        QTest::newRow("only the first eight") << nine << -1 << nine.mid(0, 8);
        // The loopback flag is on index 0, yet the expected list has that address behind the
        // ordinary one.
        QTest::newRow("loopback comes last")
            << QStringList{"127.0.0.1", "192.168.1.10"} << 0 << QStringList{"192.168.1.10", "127.0.0.1"};
        QTest::newRow("none") << QStringList{} << -1 << QStringList{};
    }

    void adapterAddresses() {
        QFETCH(QStringList, reported);
        QFETCH(int, loopbackAt);
        QTEST(PickAdapterAddresses(Adapters(reported, loopbackAt)), "listed");
    }

    void theSystemsAdaptersIncludeLoopback() {
        // The tests run in a namespace with loopback only.
        QVERIFY(EnumerateAdapters().contains("127.0.0.1"));
    }

    void startUpOpensTheFirstAddress() {
        Start({"192.168.1.10", "10.0.0.5"});
        QCOMPARE(Entries(frame_->addressBox()), QStringList({"192.168.1.10", "10.0.0.5"}));
        QCOMPARE(frame_->addressBox()->currentIndex(), 0);
        // A single entry: the second address is listed in the box but not opened.
        QCOMPARE(recorder_->Addresses(), std::vector<std::string>{"192.168.1.10"});
        QCOMPARE(frame_->lastAddress(), QString("192.168.1.10"));
        QCOMPARE(frame_->statusPane()->text(), QString("192.168.1.10"));
        QVERIFY(doc_->engine.networkOpen);
        QVERIFY(frame_->startStopShowsStop());
    }

    void withoutAdaptersTheOpenFailsAndIsReported() {
        ui::MessageBoxInterceptor boxes;
        recorder_->FailOpens(1);
        Start({});
        // Gives posted events a turn before the boxes are read, so a report that is delivered
        // through the event loop is counted too.
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts(), QStringList({"网络错误,端口占用！"}));
        // No open has succeeded yet, so there is no address to show and the pane keeps its plain
        // caption.
        QCOMPARE(frame_->statusPane()->text(), QString("IP"));
        QVERIFY(frame_->lastAddress().isEmpty());
    }

    void theWindowAsBuilt() {
        Start({"127.0.0.1"});
        QCOMPARE(frame_->windowTitle(), QString("Lumagrid V2002"));
        QStringList menus;
        for (QAction* menu : frame_->menuBar()->actions()) {
            menus << menu->text();
        }
        QCOMPARE(menus, QStringList({"系统(&S)", "视图(&V)", "调试", "帮助(&H)"}));
        QCOMPARE(Entries(frame_->sizeBox()), QStringList({"01", "05", "10", "15", "20", "25"}));
        QCOMPARE(frame_->sizeBox()->currentText(), QString("25"));
        QCOMPARE(Entries(frame_->columnsBox()), QStringList({"8", "16", "32", "64", "128"}));
        QCOMPARE(frame_->columnsBox()->currentText(), QString("16"));
        QCOMPARE(frame_->sizePanel()->caption()->text(), QString("大小:"));
        QCOMPARE(frame_->columnsPanel()->caption()->text(), QString("列数:"));
        QCOMPARE(frame_->refreshAction()->toolTip(), QString("刷新地址"));
        // Accessible names, as screen readers and interface tests find the controls.
        QCOMPARE(frame_->addressBox()->accessibleName(), QString("IP"));
        QCOMPARE(frame_->sizeBox()->accessibleName(), QString("大小:"));
        QCOMPARE(frame_->columnsBox()->accessibleName(), QString("列数:"));
        QCOMPARE(frame_->canvasPane()->canvas()->accessibleName(), QString("canvas"));
        QCOMPARE(frame_->toolBar()->widgetForAction(frame_->refreshAction())->accessibleName(),
                 QString("刷新"));
        QVERIFY(!frame_->toolBar()->widgetForAction(frame_->startStopAction())->accessibleName().isEmpty());
    }

    void theInitialBoxSelectionsSendNothing() {
        Start({"127.0.0.1"});
        lumagrid::testing::MessageSpy canvasSpy(frame_->canvasPane());
        QCoreApplication::processEvents();
        QVERIFY(canvasSpy.Take().empty());
        // The document holds the same numbers that the boxes show at first, 25 and 16.
        QCOMPARE(doc_->cellSize, 25);
        QCOMPARE(doc_->columnCount, 16);
    }

    // The entry column is the index in the box and value is the number expected in the document.
    // Index 1 of the sizes is the text "05", which must arrive as 5; index 4 of the columns is
    // 128.
    void choosingSizeOrColumnsTellsTheCanvasAlone_data() {
        QTest::addColumn<bool>("size");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("value");
        QTest::newRow("size 05 gives 5") << true << 1 << 5;
        QTest::newRow("size 20") << true << 4 << 20;
        QTest::newRow("columns 128") << false << 4 << 128;
        QTest::newRow("columns 8") << false << 0 << 8;
    }

    void choosingSizeOrColumnsTellsTheCanvasAlone() {
        QFETCH(bool, size);
        QFETCH(int, entry);
        QFETCH(int, value);
        Start({"127.0.0.1"});
        lumagrid::testing::MessageSpy canvasSpy(frame_->canvasPane());
        lumagrid::testing::MessageSpy listSpy(frame_->lightListPane());
        QComboBox* box = size ? frame_->sizeBox() : frame_->columnsBox();
        // The top entry cannot be reached with Down, so the selection starts at index 1 and moves
        // up.
        if (entry == 0) {
            box->setFocus();
            box->setCurrentIndex(1);
            QTest::keyClick(box, Qt::Key_Up);
        } else {
            Choose(box, entry);
        }
        // Checked before the events below are processed: the document must already hold the new
        // value when the canvas gets its message.
        QCOMPARE(size ? doc_->cellSize : doc_->columnCount, value);
        QCoreApplication::processEvents();
        // Exactly one message. For 128 columns Choose first sets index 3, which is 64, and then
        // steps to index 4; the intermediate 64 must not send a message of its own.
        QCOMPARE(canvasSpy.Take(), std::vector<int>{UM_PORT_CHANGED});
        QVERIFY(listSpy.Take().empty());
        const canvas::CanvasGeometry g = frame_->canvasPane()->canvas()->Geometry();
        QCOMPARE(frame_->canvasPane()->canvas()->size(), QSize(g.width, g.height));
    }

    void choosingAnAddressOpensOnIt() {
        Start({"192.168.1.10", "10.0.0.5"});
        // The box takes a choice while the output opened at start-up is running; after a start by
        // the button it is expected to be disabled.
        Choose(frame_->addressBox(), 1);
        QCOMPARE(recorder_->Addresses(), (std::vector<std::string>{"192.168.1.10", "10.0.0.5"}));
        QCOMPARE(frame_->lastAddress(), QString("10.0.0.5"));
        QCOMPARE(frame_->statusPane()->text(), QString("10.0.0.5"));
    }

    void aFailedOpenKeepsTheLastAddress() {
        Start({"192.168.1.10", "10.0.0.5"});
        ui::MessageBoxInterceptor boxes;
        // Armed after Start, so the start-up open succeeds and the refusal hits the address chosen
        // next.
        recorder_->FailOpens(1);
        Choose(frame_->addressBox(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(boxes.texts(), QStringList({"网络错误,端口占用！"}));
        QCOMPARE(frame_->lastAddress(), QString("192.168.1.10"));
        QCOMPARE(frame_->statusPane()->text(), QString("192.168.1.10"));
        // The earlier output does not carry on after the refusal: the last address and the status
        // text stay, but nothing is open.
        QVERIFY(!doc_->engine.networkOpen);
        QVERIFY(!frame_->startStopShowsStop());
    }

    void refreshSelectsTheLastAddressAndOpensNothing_data() {
        QTest::addColumn<QStringList>("newList");
        QTest::addColumn<int>("selected");
        QTest::newRow("first entry begins with the last address")
            << QStringList{"192.168.1.10", "192.168.1.1"} << 0;
        QTest::newRow("found further down") << QStringList{"10.0.0.1", "192.168.1.1"} << 1;
        QTest::newRow("gone: no selection") << QStringList{"10.0.0.1"} << -1;
        QTest::newRow("empty list") << QStringList{} << -1;
    }

    void refreshSelectsTheLastAddressAndOpensNothing() {
        QFETCH(QStringList, newList);
        Start({"192.168.1.1"});
        adapters_ = newList;
        frame_->refreshAction()->trigger();
        QCOMPARE(Entries(frame_->addressBox()), newList);
        QTEST(frame_->addressBox()->currentIndex(), "selected");
        // Still only the open from start-up: refresh may move or clear the selection without
        // opening anything, and the last address survives even when it has left the list.
        QCOMPARE(recorder_->Addresses(), std::vector<std::string>{"192.168.1.1"});
        QCOMPARE(frame_->lastAddress(), QString("192.168.1.1"));
    }

    void startStopStopsAndRestartsTheOutput() {
        Start({"127.0.0.1"});
        QVERIFY(frame_->startStopShowsStop());
        frame_->startStopAction()->trigger();
        QVERIFY(!doc_->engine.networkOpen);
        QVERIFY(!frame_->startStopShowsStop());
        // The action's object name changes with its state: 32774 while stopped, 1 once restarted.
        // Code that finds the action by name has to allow for both.
        QCOMPARE(frame_->startStopAction()->objectName(), QString("32774"));
        QVERIFY(frame_->addressBox()->isEnabled());
        frame_->startStopAction()->trigger();
        QVERIFY(doc_->engine.networkOpen);
        QVERIFY(frame_->startStopShowsStop());
        QCOMPARE(frame_->startStopAction()->objectName(), QString("1"));
        QVERIFY(!frame_->addressBox()->isEnabled());
        // One entry from start-up and one from the restart, both on the same address; stopping
        // adds none.
        QCOMPARE(recorder_->Addresses(), (std::vector<std::string>{"127.0.0.1", "127.0.0.1"}));
        frame_->startStopAction()->trigger();
        QVERIFY(!doc_->engine.networkOpen);
        QVERIFY(frame_->addressBox()->isEnabled());
    }

    // The enabled column holds for the button and the address box alike. Both are disabled only in
    // the row without any address; after a refusal with an address in the list they stay usable
    // for another try.
    void afterAFailedOpenTheButtonAndTheBoxAgree_data() {
        QTest::addColumn<QStringList>("adapters");
        QTest::addColumn<bool>("byTheButton");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no address to open on") << QStringList{} << false << false;
        QTest::newRow("refused at start-up") << QStringList{"192.168.1.10"} << false << true;
        QTest::newRow("refused by the start button") << QStringList{"192.168.1.10"} << true << true;
    }
    void afterAFailedOpenTheButtonAndTheBoxAgree() {
        QFETCH(QStringList, adapters);
        QFETCH(bool, byTheButton);
        QFETCH(bool, enabled);
        ui::MessageBoxInterceptor boxes;
        // To have the start-up refused, the failure must be armed before Start. In the button row
        // it is armed only after the stop, so that the window first comes up with a running
        // output.
        if (!byTheButton) {
            recorder_->FailOpens(1);
        }
        Start(adapters);
        QCoreApplication::processEvents();
        if (byTheButton) {
            frame_->startStopAction()->trigger(); // stop
            recorder_->FailOpens(1);
            frame_->startStopAction()->trigger(); // start, refused
            QCoreApplication::processEvents();
        }
        QCOMPARE(boxes.texts(), QStringList({"网络错误,端口占用！"}));
        QVERIFY(!doc_->engine.networkOpen);
        QVERIFY(!frame_->startStopShowsStop());
        QCOMPARE(frame_->startStopAction()->isEnabled(), enabled);
        QCOMPARE(frame_->addressBox()->isEnabled(), enabled);

        // An address found by refresh can be opened again, from the box or the button.
        adapters_ = QStringList{"192.168.1.10"};
        // FailOpens(1) was used up by the refusal above, so the open after this refresh can
        // succeed.
        frame_->refreshAction()->trigger();
        QCOMPARE(frame_->addressBox()->currentText(), QString("192.168.1.10"));
        QVERIFY(frame_->startStopAction()->isEnabled());
        QVERIFY(frame_->addressBox()->isEnabled());
        frame_->startStopAction()->trigger();
        QVERIFY(doc_->engine.networkOpen);
        QVERIFY(frame_->startStopAction()->isEnabled());
        QVERIFY(!frame_->addressBox()->isEnabled());
    }

    void hidingTheToolBarFromTheContextMenuUnchecksTheViewMenu() {
        Start({"127.0.0.1"});
        // createPopupMenu hands the menu over to the caller, hence the unique_ptr.
        const std::unique_ptr<QMenu> menu(frame_->createPopupMenu());
        // The tool bar's own toggle action, distinct from the view menu's action; each must follow
        // when the other is triggered.
        QAction* entry = frame_->toolBar()->toggleViewAction();
        QVERIFY(menu->actions().contains(entry));
        entry->trigger();
        QVERIFY(frame_->toolBar()->isHidden());
        QVERIFY(!frame_->showToolBarAction()->isChecked());
        entry->trigger();
        QVERIFY(frame_->toolBar()->isVisible());
        QVERIFY(frame_->showToolBarAction()->isChecked());
        // The view menu hides it and the context menu's entry follows as well.
        frame_->showToolBarAction()->trigger();
        QVERIFY(frame_->toolBar()->isHidden());
        QVERIFY(!entry->isChecked());
        // The status bar is shown and hidden only through the view menu.
        frame_->showStatusBarAction()->trigger();
        QVERIFY(frame_->statusBar()->isHidden());
        frame_->showStatusBarAction()->trigger();
        QVERIFY(frame_->statusBar()->isVisible());
    }

    void closingWithOutputRunningClosesTheEndpointFirst() {
        Start({"127.0.0.1"});
        QVERIFY(doc_->engine.networkOpen);
        frame_->setAttribute(Qt::WA_DeleteOnClose);
        // Starts as true, so the final check also fails if the canvas pane is never destroyed.
        bool openWhenPanesWent = true;
        connect(frame_->canvasPane(), &QObject::destroyed, this,
                [&]() { openWhenPanesWent = doc_->engine.networkOpen.load(); });
        QVERIFY(frame_->close());
        QVERIFY(!doc_->engine.networkOpen);
        // Deleting on close goes through a deferred delete event, which is sent explicitly here.
        // The pane's destroyed handler therefore runs inside this function, while the local it
        // writes to still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frame_.isNull());
        QVERIFY(!openWhenPanesWent);
    }

    void aPortClickedInTheTreeLaysOutTheCanvas() {
        Start({"127.0.0.1"});
        lumagrid::testing::TempDir dir;
        lumagrid::testing::WriteWiringFile(dir.File("two.lpx"), lumagrid::testing::TwoControllers());
        const QString path = lumagrid::testing::PathText(dir, "two.lpx");
        frame_->portTree()->SetFileChooser([path](QWidget*) { return path; });
        QTest::mouseClick(frame_->portTree()->chooseButton(), Qt::LeftButton);
        QTreeWidget* tree = frame_->portTree()->tree();
        QCoreApplication::processEvents();
        // Installed after the file is loaded and its events are processed, so only messages caused
        // by the click are counted.
        lumagrid::testing::MessageSpy canvasSpy(frame_->canvasPane());
        // visualItemRect gives viewport coordinates, so the click goes to the viewport and not to
        // the tree itself.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                          tree->visualItemRect(tree->topLevelItem(0)->child(1)).center());
        QCoreApplication::processEvents();
        QCOMPARE(canvasSpy.Take(), std::vector<int>{UM_PORT_CHANGED});
        // 64 lights in 4 rows of 16, labels of 2 digits: 450 x 150, centred in the pane.
        CViewpanel* pane = frame_->canvasPane();
        QCOMPARE(pane->canvas()->size(), QSize(450, 150));
        // The lower bound of 0 keeps the canvas's top-left corner in view in a small pane: a width
        // of 850 gives x = 200, while 400 would give -25 and is held at 0.
        QCOMPARE(pane->canvas()->pos(),
                 QPoint(qMax(0, (pane->width() - 450) / 2), qMax(0, (pane->height() - 150) / 2)));
    }
};

QTEST_MAIN(TestMainFrame)
#include "tst_main_frame.moc"

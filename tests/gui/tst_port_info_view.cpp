// ctest-label: threaded
// The port tree: the wiring-file chooser fills it, a mouse click on a port row makes that port current.

#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/port_info_view.h"
#include "recording_sink.h"
#include "recording_views.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"

#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>
#include <mutex>

#include <sys/stat.h>

using namespace lumagrid;
using lumagrid::testing::Post;
using lumagrid::testing::RecordingViews;
using lumagrid::testing::TwoControllers;

namespace {

// Tests the port tree pane by itself against a real document. RecordingViews stands between them:
// on a load the document fills the real tree through it, while messages meant for the other panes
// are kept in a list. Tests choose files, click, press keys or resize, then compare the tree, the
// document's current port and the list from TakePosts, which also empties it. The constant here is
// the full answer to one port change, a message to the canvas followed by one to the light list,
// and the order counts in the comparison.
const std::vector<Post> kPortChangedToBoth{{ViewId::Canvas, UM_PORT_CHANGED},
                                           {ViewId::LightListPane, UM_PORT_CHANGED}};

// Flattens the two levels of the tree into one list, top to bottom. The two spaces before a port's
// label keep it distinct from a controller's, so one comparison checks both texts and nesting.
QStringList Labels(const QTreeWidget& tree) {
    QStringList labels;
    for (int i = 0; i < tree.topLevelItemCount(); ++i) {
        const QTreeWidgetItem* controller = tree.topLevelItem(i);
        labels << controller->text(0);
        for (int j = 0; j < controller->childCount(); ++j) {
            labels << "  " + controller->child(j)->text(0);
        }
    }
    return labels;
}

} // namespace

class TestPortInfoView : public QObject {
    Q_OBJECT

private:
    lumagrid::testing::DatagramRecorder recorder_;
    std::unique_ptr<CLumagridDoc> doc_;
    std::unique_ptr<CPortInfoView> pane_;
    // Holds a raw pointer to the pane in its fill callback, and the document is given a raw
    // pointer to this object; cleanup undoes both links in order.
    std::unique_ptr<RecordingViews> views_;
    std::unique_ptr<lumagrid::testing::TempDir> dir_;

    // Writes `spec` and loads it through ".." with the file dialog replaced.
    void ChooseFile(const lumagrid::testing::WiringSpec& spec, const std::string& name = "layout.lpx") {
        lumagrid::testing::WriteWiringFile(dir_->File(name), spec);
        const QString path = lumagrid::testing::PathText(*dir_, name);
        pane_->SetFileChooser([path](QWidget*) { return path; });
        // A small file is loaded by the time the click returns, so callers check the result
        // without waiting. A file above kBackgroundLoadBytes would still be loading here.
        QTest::mouseClick(pane_->chooseButton(), Qt::LeftButton);
    }

    // Indexes are rows of the tree counted from 0, not socket numbers; ports left out of the tree
    // do not count.
    QTreeWidgetItem* Port(int controller, int port) const {
        return pane_->tree()->topLevelItem(controller)->child(port);
    }

    void ClickTree(const QPoint& point) {
        QTest::mouseClick(pane_->tree()->viewport(), Qt::LeftButton, {}, point);
    }

private slots:
    void init() {
        dir_ = std::make_unique<lumagrid::testing::TempDir>();
        doc_ = std::make_unique<CLumagridDoc>(recorder_.Opener());
        pane_ = std::make_unique<CPortInfoView>(*doc_);
        pane_->resize(420, 400);
        pane_->show();
        // Clicks are aimed at item rectangles, so the window has to be on screen before a test
        // starts.
        QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
        pane_->OnInitialUpdate();
        // The document's views with the real port tree and the posts recorded instead of delivered.
        views_ = std::make_unique<RecordingViews>();
        // The pane pointer is copied into the callback without ownership, so the pane must stay
        // alive while the document can still ask for the tree to be filled.
        views_->fillPortTree = [pane = pane_.get()](const auto& nodes) { pane->FillPortTree(nodes); };
        doc_->AttachViews(views_.get(), {true, true, true, false});
    }

    void cleanup() {
        // Detached first, so the document cannot reach views that are about to go. The pane is
        // then destroyed before the document it was built on, and the folder goes last.
        doc_->AttachViews(nullptr, {});
        pane_.reset();
        views_.reset();
        doc_.reset();
        dir_.reset();
    }

    void choosingAFileFillsTheTree() {
        ChooseFile(TwoControllers());
        QCOMPARE(Labels(*pane_->tree()), QStringList({"1号控制器", "  输出口_1(120)", "  输出口_2(64)",
                                                      "2号控制器", "  输出口_1(40)"}));
        QVERIFY(pane_->tree()->topLevelItem(0)->isExpanded());
        QVERIFY(pane_->tree()->topLevelItem(1)->isExpanded());
        QCOMPARE(pane_->pathEdit()->text(), lumagrid::testing::PathText(*dir_, "layout.lpx"));
        // A load announces a port change even though no port is current afterwards, which is what
        // the -1 below states.
        QCOMPARE(views_->TakePosts(), kPortChangedToBoth);
        QCOMPARE(doc_->currentController(), -1);
    }

    // The start-up FILE argument takes this way: the same tree as "..", and the answer whether it loaded;
    // a refused file changes nothing and says why.
    void openingAFileAsTheCommandLineDoes_data() {
        QTest::addColumn<bool>("usable");
        QTest::newRow("a wiring file") << true;
        QTest::newRow("a file that is no wiring file") << false;
    }

    void openingAFileAsTheCommandLineDoes() {
        QFETCH(bool, usable);
        const std::string name = usable ? "layout.lpx" : "notes.lpx";
        if (usable) {
            lumagrid::testing::WriteWiringFile(dir_->File(name), TwoControllers());
        } else {
            // The temporary stream is closed at the end of this statement, so the text is on disk
            // before the pane opens the file.
            std::ofstream(dir_->File(name)) << "just some notes";
        }
        const QString path = lumagrid::testing::PathText(*dir_, name);
        ui::MessageBoxInterceptor boxes;
        // One flag sets all the expectations. Nothing was loaded before, so after a refusal the
        // path is empty, the tree has no rows and no message was posted.
        QCOMPARE(pane_->OpenWiring(path), usable);
        QCOMPARE(boxes.texts().size(), usable ? 0 : 1);
        QCOMPARE(pane_->pathEdit()->text(), usable ? path : QString());
        QCOMPARE(pane_->tree()->topLevelItemCount(), usable ? 2 : 0);
        QCOMPARE(views_->TakePosts(), usable ? kPortChangedToBoth : std::vector<Post>{});
    }

    void portsWithoutLightsAreLeftOutAndTheOthersKeepTheirSocketNumber() {
        lumagrid::testing::WiringSpec spec;
        lumagrid::testing::ControllerSpec controller;
        // The second argument is the socket counted from 0: 10 lights on socket 0, none on 1 and
        // 2, and 5 on 3, which the tree shows as output 4.
        controller.ports = {lumagrid::testing::PortOf(10, 0), lumagrid::testing::PortOf(0, 1),
                            lumagrid::testing::PortOf(0, 2), lumagrid::testing::PortOf(5, 3)};
        spec.controllers = {controller};
        ChooseFile(spec);
        // The port with 5 lights sends to the controller's fourth socket, and says so.
        QCOMPARE(Labels(*pane_->tree()), QStringList({"1号控制器", "  输出口_1(10)", "  输出口_4(5)"}));
        ClickTree(pane_->tree()->visualItemRect(Port(0, 1)).center());
        // The current port is an index among the ports that were kept, so the port on socket 3 is
        // number 1 here.
        QCOMPARE(doc_->currentPort(), 1);
        QCOMPARE(doc_->lightCount(), 5);
    }

    void aLayoutWithoutControllersGivesAnEmptyTree() {
        // A filled tree comes first; otherwise the empty one at the end could simply be the state
        // the pane starts in.
        ChooseFile(TwoControllers(), "first.lpx");
        ChooseFile(lumagrid::testing::WiringSpec{}, "empty.lpx");
        QCOMPARE(pane_->tree()->topLevelItemCount(), 0);
    }

    void cancellingTheChooserKeepsPathTreeAndPort() {
        ChooseFile(TwoControllers());
        ClickTree(pane_->tree()->visualItemRect(Port(0, 1)).center());
        // Drops the messages of the load and the click, so the last check speaks of the cancelled
        // chooser alone.
        views_->TakePosts();
        // An empty path is the chooser's way of saying that the operator cancelled.
        pane_->SetFileChooser([](QWidget*) { return QString(); });
        QTest::mouseClick(pane_->chooseButton(), Qt::LeftButton);
        QCOMPARE(pane_->pathEdit()->text(), lumagrid::testing::PathText(*dir_, "layout.lpx"));
        QCOMPARE(pane_->tree()->topLevelItemCount(), 2);
        QCOMPARE(doc_->currentPort(), 1);
        QVERIFY(views_->TakePosts().empty());
    }

    void aRefusedFileChangesNothingAndSaysWhy_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reason");
        QTest::newRow("wrong signature") << "notes.lpx"
                                         << "not a wiring file";
        QTest::newRow("directory") << "folder.lpx"
                                   << "folder.lpx is a directory, not a file";
        QTest::newRow("named pipe") << "pipe.lpx"
                                    << "pipe.lpx is a named pipe, not a file";
        QTest::newRow("missing") << "missing.lpx"
                                 << "cannot open";
    }

    void aRefusedFileChangesNothingAndSaysWhy() {
        QFETCH(QString, name);
        QFETCH(QString, reason);
        // Sets up a layout, a current port and one chosen light, so that a refusal which disturbed
        // one of them would show.
        ChooseFile(TwoControllers());
        ClickTree(pane_->tree()->visualItemRect(Port(1, 0)).center());
        {
            const std::lock_guard guard(doc_->stateLock);
            const std::int32_t one[] = {1};
            doc_->SelectLights(one, false, false);
        }
        views_->TakePosts();
        const QStringList labelsBefore = Labels(*pane_->tree());

        std::ofstream(dir_->File("notes.lpx")) << "shopping list";
        std::filesystem::create_directory(dir_->File("folder.lpx"));
        // Opening a pipe for reading normally blocks until something writes to it. Nothing writes
        // here, so the pane has to notice the file type without waiting on the pipe.
        QCOMPARE(::mkfifo(dir_->File("pipe.lpx").c_str(), 0600), 0);
        const QString path = lumagrid::testing::PathText(*dir_, name.toStdString());
        pane_->SetFileChooser([path](QWidget*) { return path; });
        ui::MessageBoxInterceptor boxes;
        QTest::mouseClick(pane_->chooseButton(), Qt::LeftButton);

        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().front().contains(path + ": "), qPrintable(boxes.texts().front()));
        QVERIFY2(boxes.texts().front().contains(reason), qPrintable(boxes.texts().front()));
        QCOMPARE(pane_->pathEdit()->text(), lumagrid::testing::PathText(*dir_, "layout.lpx"));
        QCOMPARE(Labels(*pane_->tree()), labelsBefore);
        QCOMPARE(doc_->currentController(), 1);
        QCOMPARE(doc_->currentPort(), 0);
        // The single entry is the light chosen before the refused file, so the document kept its
        // work as well as its layout.
        QCOMPARE(doc_->lightMap().size(), std::size_t{1});
        QVERIFY(views_->TakePosts().empty());
    }

    void aLargeFileLoadsWhileTheWindowStaysLive() {
        ChooseFile(TwoControllers());
        // 16 ports x 16 controllers x 600 lights of 30 bytes: well past the size read in the foreground.
        const auto spec = lumagrid::testing::LargeLayout(16, 600, 1024);
        lumagrid::testing::WriteWiringFile(dir_->File("large.lpx"), spec);
        // By that count the file has about 4.6 million bytes (16 * 16 * 600 * 30). If the
        // threshold rose above its size, the load would run in the foreground and the checks below
        // would lose their meaning.
        QVERIFY(std::filesystem::file_size(dir_->File("large.lpx")) >
                static_cast<std::uintmax_t>(CPortInfoView::kBackgroundLoadBytes));
        const QString path = lumagrid::testing::PathText(*dir_, "large.lpx");
        pane_->SetFileChooser([path](QWidget*) { return path; });
        views_->TakePosts();
        QTest::mouseClick(pane_->chooseButton(), Qt::LeftButton);

        // The click returned at once: the old layout is still in use while the progress box shows.
        QVERIFY(pane_->loading());
        // A disabled button keeps the operator from starting a second load while this one runs.
        QVERIFY(!pane_->chooseButton()->isEnabled());
        auto* progress = pane_->findChild<QProgressDialog*>(QStringLiteral("loadProgress"));
        QVERIFY(progress != nullptr && progress->isVisible());
        QCOMPARE(pane_->tree()->topLevelItemCount(), 2);
        QCOMPARE(doc_->engine.controllers().size(), std::size_t{2});

        // The macro runs the event loop while it polls, which lets the load finish; 60 seconds is
        // the limit, not a fixed wait.
        QTRY_VERIFY_WITH_TIMEOUT(!pane_->loading(), 60000);
        QCOMPARE(pane_->tree()->topLevelItemCount(), 16);
        QCOMPARE(pane_->pathEdit()->text(), path);
        QVERIFY(pane_->chooseButton()->isEnabled());
        // Uses the pointer found during the load, so the progress box must be hidden by now but
        // not yet deleted.
        QVERIFY(!progress->isVisible());
        QCOMPARE(views_->TakePosts(), kPortChangedToBoth);
    }

    void aClickAnywhereOnAPortRowSelectsThePort_data() {
        QTest::addColumn<QString>("where");
        QTest::newRow("on the label") << "label";
        QTest::newRow("in the indent") << "indent";
        QTest::newRow("blank space right of the label") << "right";
    }

    void aClickAnywhereOnAPortRowSelectsThePort() {
        QFETCH(QString, where);
        ChooseFile(TwoControllers());
        views_->TakePosts();
        const QRect row = pane_->tree()->visualItemRect(Port(0, 1));
        const int y = row.center().y();
        // The three points share the row's middle line and differ only in x. With a viewport 300
        // wide, the blank space is clicked at x 297.
        const QPoint point = where == "label"    ? row.center()
                             : where == "indent" ? QPoint(2, y)
                                                 : QPoint(pane_->tree()->viewport()->width() - 3, y);
        ClickTree(point);
        QCOMPARE(doc_->currentController(), 0);
        QCOMPARE(doc_->currentPort(), 1);
        QCOMPARE(doc_->lightCount(), 64);
        QCOMPARE(views_->TakePosts(), kPortChangedToBoth);
    }

    void aPortOfAnotherControllerChangesControllerAndPortTogether() {
        ChooseFile(TwoControllers());
        ClickTree(pane_->tree()->visualItemRect(Port(0, 1)).center());
        views_->TakePosts();
        ClickTree(pane_->tree()->visualItemRect(Port(1, 0)).center());
        QCOMPARE(doc_->currentController(), 1);
        QCOMPARE(doc_->currentPort(), 0);
        QCOMPARE(doc_->lightCount(), 40);
        // Controller and port both change, from 0 and 1 to 1 and 0, yet one pair of messages is
        // expected and not a pair for each.
        QCOMPARE(views_->TakePosts(), kPortChangedToBoth);
    }

    void controllerRowsAndEmptySpaceChangeNothing() {
        ChooseFile(TwoControllers());
        views_->TakePosts();
        ClickTree(pane_->tree()->visualItemRect(pane_->tree()->topLevelItem(1)).center());
        const QRect last = pane_->tree()->visualItemRect(Port(1, 0));
        // Port(1, 0) is the last row, so 20 pixels below its bottom edge there is no item to hit.
        ClickTree(QPoint(last.center().x(), last.bottom() + 20));
        QCOMPARE(doc_->currentController(), -1);
        QVERIFY(views_->TakePosts().empty());
    }

    void theKeyboardChoosesPortsAsAClickDoes() {
        ChooseFile(TwoControllers());
        views_->TakePosts();
        pane_->tree()->setFocus();
        pane_->tree()->setCurrentItem(pane_->tree()->topLevelItem(0)); // a controller row: nothing
        QCOMPARE(doc_->currentController(), -1);
        QTest::keyClick(pane_->tree(), Qt::Key_Down);
        QCOMPARE(pane_->tree()->currentItem(), Port(0, 0));
        QCOMPARE(doc_->currentPort(), 0);
        QCOMPARE(views_->TakePosts(), kPortChangedToBoth);
        // From the first port, three presses pass the second port and the row of controller 2 and
        // end on that controller's port. This needs the rows expanded, as a load leaves them.
        QTest::keyClick(pane_->tree(), Qt::Key_Down);
        QTest::keyClick(pane_->tree(), Qt::Key_Down);
        QTest::keyClick(pane_->tree(), Qt::Key_Down); // over 2号控制器 to its port
        QCOMPARE(doc_->currentController(), 1);
        QCOMPARE(doc_->currentPort(), 0);
        QCOMPARE(doc_->lightCount(), 40);
        views_->TakePosts();
        // The port is current already, so the messages show that Enter acts on the highlighted row
        // even when nothing changes.
        QTest::keyClick(pane_->tree(), Qt::Key_Return); // Enter chooses the highlighted port again
        QCOMPARE(views_->TakePosts(), kPortChangedToBoth);
    }

    void aClickChoosesThePortOnce() {
        ChooseFile(TwoControllers());
        views_->TakePosts();
        // A click also makes its row the current one, as the Down key does. A pane that answered
        // both events would post two pairs; exactly one is expected.
        ClickTree(pane_->tree()->visualItemRect(Port(0, 1)).center());
        QCOMPARE(views_->TakePosts(), kPortChangedToBoth);
    }

    void typingAPathLoadsNothing() {
        QTest::keyClicks(pane_->pathEdit(), "/tmp/nothing.lpx");
        QTest::keyClick(pane_->pathEdit(), Qt::Key_Return);
        QCOMPARE(pane_->tree()->topLevelItemCount(), 0);
        QVERIFY(views_->TakePosts().empty());
    }

    void aWidePaneStretchesGroupEditAndTree() {
        const QRect group0 = pane_->groupBox()->geometry();
        const QRect edit0 = pane_->pathEdit()->geometry();
        const QRect button0 = pane_->chooseButton()->geometry();
        const QPoint tree0 = pane_->tree()->pos();
        pane_->resize(600, 700);
        // Expected sizes are taken from the viewport, not from the size asked for, since a frame
        // or scroll bars may take part of the pane.
        const int cx = pane_->viewport()->width();
        const int cy = pane_->viewport()->height();
        QCOMPARE(pane_->groupBox()->geometry(), QRect(group0.left(), group0.top(), cx - 5, group0.height()));
        const QRect button = pane_->chooseButton()->geometry();
        QCOMPARE(button.size(), button0.size());
        QCOMPARE(button.top(), button0.top());
        // Left plus width is used because QRect::right() is one less. With cx 598 the group is 593
        // wide and the button ends 583 from the group's left edge, 10 pixels inside it.
        QCOMPARE(button.left() + button.width(), group0.left() + cx - 15);
        const QRect edit = pane_->pathEdit()->geometry();
        QCOMPARE(edit.left(), edit0.left());
        QCOMPARE(edit.height(), edit0.height());
        QCOMPARE(edit.left() + edit.width(), button.left() - 10);
        QCOMPARE(pane_->tree()->pos(), tree0);
        // The tree takes the height the group box leaves over, so the two together fill the
        // viewport from top to bottom.
        QCOMPARE(pane_->tree()->size(), QSize(cx - 5, cy - group0.height()));
        QCOMPARE(pane_->form()->size(), QSize(cx - 5, cy));
    }

    void aShortPaneKeepsTheTreeAndScrolls() {
        // The tree's height in the form template is the least it is given.
        const int treeHeight = ui::DialogUnits().rect(4, 37, 221, 100).height();
        const int groupHeight = pane_->groupBox()->height();
        const QSize tree0 = pane_->tree()->size();
        // Makes the pane 30 pixels shorter than group box and tree need together. The tree then
        // keeps its old size, width included, though the pane grows from 420 to 500 wide.
        pane_->resize(500, groupHeight + treeHeight - 30);
        const int cx = pane_->viewport()->width();
        QCOMPARE(pane_->tree()->size(), tree0);
        // The form keeps the full height of both parts, and what does not fit gives the vertical
        // scroll bar its range.
        QCOMPARE(pane_->form()->size(), QSize(cx - 5, treeHeight + groupHeight));
        QVERIFY(pane_->verticalScrollBar()->maximum() > 0);
    }

    void aPaneNarrowerThan100PixelsScrollsInsteadOfShrinking() {
        // A width above the minimum comes first, to record the layout that must survive the narrow
        // one.
        pane_->resize(300, 500);
        const QRect group = pane_->groupBox()->geometry();
        const QRect edit = pane_->pathEdit()->geometry();
        pane_->resize(80, 500);
        // Confirms that the pane really became narrower than kMinWidth; if a minimum size had
        // stopped it, the comparisons below would not test the narrow case.
        QVERIFY(pane_->viewport()->width() < CPortInfoView::kMinWidth);
        QCOMPARE(pane_->groupBox()->geometry(), group);
        QCOMPARE(pane_->pathEdit()->geometry(), edit);
        // Below the minimum width the form is kMinWidth wide and as high as the group box, so it
        // overflows sideways and the horizontal bar gets a range.
        QCOMPARE(pane_->form()->size(), QSize(CPortInfoView::kMinWidth, group.height()));
        QVERIFY(pane_->horizontalScrollBar()->maximum() > 0);
    }

    void controlsHaveAccessibleNames() {
        QCOMPARE(pane_->chooseButton()->accessibleName(), QString(".."));
        QCOMPARE(pane_->groupBox()->accessibleName(), QString("布线"));
        // The names of the path field and the tree are not fixed here; they just have to exist for
        // a screen reader.
        QVERIFY(!pane_->pathEdit()->accessibleName().isEmpty());
        QVERIFY(!pane_->tree()->accessibleName().isEmpty());
    }
};

QTEST_MAIN(TestPortInfoView)
#include "tst_port_info_view.moc"

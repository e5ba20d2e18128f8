// ctest-label: threaded
// The light list pane: the list mirrors the document's lights and selection, a mouse click (and only a
// click) hands the list's selection to the document, the context menu deletes, and the pane's resize rules.

#include "light_list_harness.h"
#include "panes/skin_color_button.h"
#include "ui/dialog_units.h"

#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>

using namespace lumagrid;
using namespace lumagrid::testing;

namespace {

// The posts are compared as a whole list, so this expects exactly one message, to the canvas; a
// second one or one to another view fails the test.
const std::vector<Post> kCanvasFrameChanged{{ViewId::Canvas, UM_FRAME_CHANGED}};

// A colour keeps red in its lowest byte, then green, blue and W, so 0xFF is red and 0xFF00 is
// green. The document stores the selection as a number, which the tests read as selected when it
// is not 0.
LightInfo Light(std::int32_t number, LightColor colour = 0, bool selected = false) {
    return {number, colour, selected ? 1 : 0};
}

} // namespace

// The tests compare two selections that can differ: the rows selected in the list, read by
// SelectedRows(), and the flags in the document, read by SelectedLights(). The messages the views
// receive show whether the document was told of a change, and TakePosts() is called to drop
// earlier ones before such a check.
class TestDotCtrlView : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PaneHarness> h_;

    LightListTable& List() const { return *h_->pane->list(); }
    QPoint RowPoint(int row) const {
        // visualRect() answers in the viewport's coordinates, which is why the mouse events are
        // sent to the viewport and not to the table itself.
        return List().visualRect(h_->pane->model()->index(row, LightListModel::kLight)).center();
    }
    void ClickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        QTest::mouseClick(List().viewport(), Qt::LeftButton, modifiers, RowPoint(row));
    }
    std::vector<int> SelectedRows() const {
        std::vector<int> rows;
        for (const QModelIndex& index : List().selectionModel()->selectedRows()) {
            rows.push_back(index.row());
        }
        // The selection model promises no order for its rows, so they are sorted before they are
        // compared with a fixed list.
        std::sort(rows.begin(), rows.end());
        return rows;
    }
    // Reads the document's flags, not the list's selection, and gives the light numbers in the
    // order in which the document holds them.
    std::vector<std::int32_t> SelectedLights() const {
        std::vector<std::int32_t> numbers;
        for (const LightInfo& light : h_->Lights()) {
            if (light.selected != 0) {
                numbers.push_back(light.lightNumber);
            }
        }
        return numbers;
    }
    // A port with lights 3, 5, 7 and 9 (5 red, 7 green).
    void FourLights() {
        // The port must be current before it can be given lights. The numbers have gaps so that a
        // row cannot be mistaken for a light: row 1 is light 5. The messages caused by the setup
        // are dropped at the end.
        h_->Load(PaneLayout());
        h_->SelectPort(0, 0);
        h_->SetLights({Light(3), Light(5, 0xFF), Light(7, 0xFF00), Light(9)});
        h_->views.TakePosts();
    }
    // Runs the right click on row `row` (or below the rows) and returns the offered commands' texts; the
    // command `choose` is taken when offered.
    QStringList RightClick(QPoint at, const QString& choose = {}) {
        QStringList offered;
        bool shown = false;
        // The runner stands in for showing the menu, which would wait for the user. It holds this
        // call's local variables by reference, so it must not be used after the return; every
        // right click in these tests goes through this helper, which sets a new one first.
        h_->pane->SetMenuRunner([&](QMenu& menu, const QPoint&) -> QAction* {
            shown = true;
            QAction* chosen = nullptr;
            for (QAction* action : menu.actions()) {
                offered << action->text();
                // With the default empty `choose` none of the named commands matches, and the null
                // result means that the menu was closed without a choice.
                if (action->text() == choose) {
                    chosen = action;
                }
            }
            return chosen;
        });
        QTest::mouseClick(List().viewport(), Qt::RightButton, {}, at);
        // Tells a menu that was not run at all from one that was run with no commands in it.
        return shown ? offered : QStringList{QStringLiteral("(no menu)")};
    }

private slots:
    void init() {
        h_ = std::make_unique<PaneHarness>();
        h_->Create();
    }
    void cleanup() {
        // The pane is taken down through the harness before the harness itself goes.
        h_->Destroy();
        h_.reset();
    }

    void theListHasFiveCentredColumnsAndTheControlsTheirNames() {
        const LightListModel& model = *h_->pane->model();
        QStringList headers;
        for (int column = 0; column < model.columnCount(); ++column) {
            headers << model.headerData(column, Qt::Horizontal).toString();
        }
        QCOMPARE(headers, QStringList({"索引", "控制器", "端口", "灯", "色彩"}));
        QCOMPARE(List().columnWidth(0), 50);
        QCOMPARE(List().columnWidth(1), 100);
        QCOMPARE(List().columnWidth(2), 70);
        QCOMPARE(List().columnWidth(3), 100);
        QCOMPARE(model.rowCount(), 0);
        // A second initial update leaves exactly the same columns and eleven modes.
        h_->pane->OnInitialUpdate();
        // An update that added to what was there would show ten columns and twenty-two modes.
        QCOMPARE(model.columnCount(), 5);
        QCOMPARE(h_->panel().modeList()->count(), 11);

        QStringList names;
        for (const QWidget* widget : h_->pane->findChildren<QWidget*>()) {
            if (!widget->accessibleName().isEmpty()) {
                names << widget->accessibleName();
            }
        }
        for (const char* expected :
             {"lights",  "R",        "G",          "B",      "W",          "R value",    "G value",
              "B value", "W value",  "GRAY",       "colour", "列表选中项", "列表中所有", "四色模式",
              "通道R",   "通道G",    "通道B",      "通道W",  "往返",       "速度",       "启动",
              "清空",    "当前端口", "当前控制器", "所有"}) {
            // Only the presence of each name is checked, so further named widgets do no harm. The
            // failure message gives the name that is missing.
            QVERIFY2(names.contains(QString::fromUtf8(expected)), expected);
        }
    }

    void aRebuildShowsTheCurrentPortsLightsWithTheirSelection() {
        h_->Load(PaneLayout());
        QCOMPARE(h_->pane->model()->rowCount(), 0);
        h_->SelectPort(0, 1);
        QCOMPARE(h_->pane->model()->rowCount(), 0); // an empty port: a header only
        h_->views.TakePosts();
        h_->SetLights({Light(4, 0x00000010), Light(2, 0x120000FF, true), Light(6, 0, true)});

        QCOMPARE(h_->ColumnTexts(LightListModel::kIndex), QStringList({"1", "2", "3"}));
        QCOMPARE(h_->ColumnTexts(LightListModel::kController), QStringList({"1", "1", "1"}));
        QCOMPARE(h_->ColumnTexts(LightListModel::kPort), QStringList({"2", "2", "2"}));
        // The rows keep the document's order and are not sorted by light number.
        QCOMPARE(h_->ColumnTexts(LightListModel::kLight), QStringList({"4", "2", "6"}));
        // The text is the stored value in hexadecimal, with the highest byte, W, written only when
        // it is not 0: 0x120000FF needs eight digits and 0x00000010 gets six.
        QCOMPARE(h_->ColumnTexts(LightListModel::kColor), QStringList({"#000010", "#120000FF", "#000000"}));
        // Rows count from 0 in the list's order, so the selected lights 2 and 6 are rows 1 and 2.
        QCOMPARE(SelectedRows(), std::vector<int>({1, 2}));
        // The rebuild's selection is not a click: the document keeps its flags and hears nothing.
        QCOMPARE(SelectedLights(), Numbers({2, 6}));
        QCOMPARE(h_->views.TakePosts(), std::vector<Post>{});
    }

    void thePortColumnNamesTheControllersSocket() {
        // Ports 2 and 3 of the controller are empty: the second port with lights is socket 4.
        WiringSpec spec;
        spec.width = 64;
        spec.height = 8;
        ControllerSpec controller;
        controller.ports = {PortOf(8, 0), PortOf(0, 1), PortOf(0, 2), PortOf(8, 3)};
        spec.controllers = {controller};
        h_->Load(spec);
        // SelectPort() counts only the ports that have lights, so index 1 is the fourth entry
        // above. A column that showed the index plus one would read 2 instead of 4.
        h_->SelectPort(0, 1);
        h_->AddLights(Numbers({2, 5}));
        QCOMPARE(h_->ColumnTexts(LightListModel::kPort), QStringList({"4", "4"}));
        h_->SelectPort(0, 0);
        h_->AddLights(Numbers({1}));
        QCOMPARE(h_->ColumnTexts(LightListModel::kPort), QStringList({"1"}));
    }

    void theColourCellShowsRedGreenBlueWithLightGreyText() {
        FourLights();
        // The values are read from the lowest byte up: 0x00336699 is red 0x99, green 0x66 and blue
        // 0x33. In 0x120000FF the W part, 0x12, must leave the cell's background plain red.
        h_->SetLights({Light(1, 0x120000FF), Light(2, 0x00336699)});
        const LightListModel& model = *h_->pane->model();
        QCOMPARE(model.data(model.index(0, LightListModel::kColor), Qt::BackgroundRole).value<QColor>(),
                 QColor(0xFF, 0, 0));
        QCOMPARE(model.data(model.index(1, LightListModel::kColor), Qt::BackgroundRole).value<QColor>(),
                 QColor(0x99, 0x66, 0x33));
        QCOMPARE(model.data(model.index(1, LightListModel::kColor), Qt::ForegroundRole).value<QColor>(),
                 QColor(192, 192, 192));
        // An invalid value leaves the background to the view's default, so only the colour column
        // is painted.
        QVERIFY(!model.data(model.index(1, LightListModel::kLight), Qt::BackgroundRole).isValid());
    }

    void lightsSelectedOnTheCanvasAreSelectedRowsAfterTheRebuild() {
        FourLights();
        {
            // The lock is held for the change alone. It is released at the end of the scope,
            // before the event loop runs the rebuild that follows from it.
            const std::lock_guard guard(h_->doc->stateLock);
            h_->doc->SelectLights(Numbers({7, 3}), true, false); // the canvas's ctrl-click
        }
        QCoreApplication::processEvents();
        // Lights 3 and 7 stand in rows 0 and 2, whatever order they were selected in.
        QCOMPARE(SelectedRows(), std::vector<int>({0, 2}));
    }

    void aClickMakesTheListsSelectionTheDocuments() {
        FourLights();
        ClickRow(1);
        QCOMPARE(SelectedLights(), Numbers({5}));
        QCOMPARE(h_->views.TakePosts(), kCanvasFrameChanged);
        // Ctrl adds to the selection: light 5 from the first click and light 9 from row 3. The
        // Shift click then extends from row 3 up to row 0, so all four rows are taken.
        ClickRow(3, Qt::ControlModifier);
        QCOMPARE(SelectedLights(), Numbers({5, 9}));
        ClickRow(0, Qt::ShiftModifier);
        QCOMPARE(SelectedRows(), std::vector<int>({0, 1, 2, 3}));
        QCOMPARE(SelectedLights(), Numbers({3, 5, 7, 9}));
    }

    void keyboardSelectionDoesNotReachTheDocument() {
        FourLights();
        ClickRow(0);
        // The click has just sent its own message; it is dropped so that the empty list at the end
        // speaks of the key alone.
        h_->views.TakePosts();
        List().setFocus();
        QTest::keyClick(&List(), Qt::Key_Down);
        QCOMPARE(SelectedRows(), std::vector<int>({1}));
        QCOMPARE(SelectedLights(), Numbers({3}));
        QCOMPARE(h_->views.TakePosts(), std::vector<Post>{});
    }

    void theColourWorkerColoursTheLightsTheCanvasShowsSelected_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<std::vector<int>>("listRows");
        // Every row of the table starts from a click on row 1 and ends with a list selection that
        // is not just row 1, while the document still has light 5 alone. Only then can the test
        // tell which of the two the worker follows.
        QTest::newRow("Shift+Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers(Qt::ShiftModifier)
                                    << std::vector<int>({1, 2});
        QTest::newRow("Ctrl+A") << int(Qt::Key_A) << Qt::KeyboardModifiers(Qt::ControlModifier)
                                << std::vector<int>({0, 1, 2, 3});
        QTest::newRow("Down") << int(Qt::Key_Down) << Qt::KeyboardModifiers() << std::vector<int>({2});
    }
    void theColourWorkerColoursTheLightsTheCanvasShowsSelected() {
        QFETCH(int, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(std::vector<int>, listRows);
        FourLights();
        // The worker must be working on the selected rows, so the scope is chosen before the click
        // that sets them.
        h_->panel().selectedRadio()->click();
        ClickRow(1);
        List().setFocus();
        QTest::keyClick(&List(), static_cast<Qt::Key>(key), modifiers);
        QCOMPARE(SelectedRows(), listRows);
        // The keyboard moved the list's selection only: the canvas still shows light 5 selected, and the
        // colour for the selected rows goes to light 5 alone.
        QCOMPARE(SelectedLights(), Numbers({5}));
        h_->pane->QueueColor(0x2A, 1);
        // The colour is applied by the worker after QueueColor() has returned, so the lights may
        // be read only once it is idle.
        QVERIFY(h_->WaitIdle());
        QCOMPARE(h_->LightColours(), std::vector<LightColor>({0, 0x2A, 0xFF00, 0}));
        // The list must show the same colours as the document, not just the document hold them.
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>({0, 0x2A, 0xFF00, 0}));
        // A click hands the list's selection (keyboard part included) to the document and to the worker
        // together: the colour goes to exactly the lights the canvas shows selected.
        ClickRow(3, Qt::ControlModifier);
        // The expected lights are worked out from the list because Ctrl toggles the row: after
        // Ctrl+A the click takes row 3 out and leaves rows 0 to 2, while after Down it adds row 3
        // to row 2.
        std::vector<std::int32_t> rowLights;
        for (const int row : SelectedRows()) {
            rowLights.push_back(h_->pane->model()->shownRows().at(static_cast<std::size_t>(row)).lightNumber);
        }
        QCOMPARE(SelectedLights(), rowLights);
        h_->pane->QueueColor(0x3B, 1);
        QVERIFY(h_->WaitIdle());
        for (const LightInfo& light : h_->Lights()) {
            // Comparing the two conditions checks both ways at once: each selected light has the
            // new colour, and no other light has it.
            QCOMPARE(light.colour == 0x3B, light.selected != 0);
        }
    }

    void afterDeletingRowsTheColourWorkerKeepsTheDocumentsSelection() {
        FourLights();
        h_->SetLights({Light(3, 0, true), Light(5, 0xFF, true), Light(7, 0xFF00), Light(9)});
        h_->panel().selectedRadio()->click();
        // A right click selects row 2 in the list only; "删除选中" removes light 7.
        RightClick(RowPoint(2), QStringLiteral("删除选中"));
        QCOMPARE(h_->ColumnTexts(LightListModel::kLight), QStringList({"3", "5", "9"}));
        // Deleting light 7 must not disturb the flags of the lights that remain. The list, which
        // had only row 2 selected after the right click, shows the document's selection again.
        QCOMPARE(SelectedLights(), Numbers({3, 5}));
        QCOMPARE(SelectedRows(), std::vector<int>({0, 1}));
        h_->pane->QueueColor(0x2A, 1);
        QVERIFY(h_->WaitIdle());
        QCOMPARE(h_->LightColours(), std::vector<LightColor>({0x2A, 0x2A, 0}));
    }

    void aClickBelowTheRowsClearsTheSelectionAndThePanel() {
        FourLights();
        ClickRow(2);
        // Every channel gets a value other than 0 (4, 3, 2 and 1), so the zeros below prove that
        // the click reset all of them.
        h_->panel().SetPanelColor(0x01020304);
        const QPoint below(20, List().viewport()->height() - 5);
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(SelectedRows(), std::vector<int>{});
        QCOMPARE(SelectedLights(), Numbers({}));
        for (int channel = 0; channel < 4; ++channel) {
            QCOMPARE(h_->panel().slider(channel)->value(), 0);
            QCOMPARE(h_->panel().edit(channel)->text(), QStringLiteral("0"));
        }
        QCOMPARE(h_->worker().QueuedCount(), 0u); // nothing applied
    }

    void aClickLoadsTheColourOfOneRowInSelectedRowsScope_data() {
        QTest::addColumn<bool>("selectedScope");
        QTest::addColumn<bool>("twoRows");
        QTest::addColumn<bool>("loads");
        QTest::newRow("selected rows, one row") << true << false << true;
        QTest::newRow("selected rows, two rows") << true << true << false;
        QTest::newRow("all rows, one row") << false << false << false;
    }
    void aClickLoadsTheColourOfOneRowInSelectedRowsScope() {
        QFETCH(bool, selectedScope);
        QFETCH(bool, twoRows);
        QFETCH(bool, loads);
        FourLights();
        h_->SetLights({Light(3, 0x11), Light(5, 0x44332211), Light(7, 0xFF00), Light(9)});
        (selectedScope ? h_->panel().selectedRadio() : h_->panel().allRadio())->click();
        // The first click selects row 0, so that the later Ctrl click on row 1 makes two rows.
        if (twoRows) {
            ClickRow(0);
        }
        // Set after the first click, because in the selected rows scope that click loads row 0's
        // colour itself. If the last click loads nothing, this colour must still be in the panel.
        h_->panel().SetPanelColor(0x0A0B0C0D);
        ClickRow(1, twoRows ? Qt::ControlModifier : Qt::NoModifier);
        const LightColor expected = loads ? 0x44332211 : 0x0A0B0C0D;
        for (int channel = 0; channel < 4; ++channel) {
            // Channel n is byte n of the colour: 0x44332211 gives 0x11 = 17 for channel 0 and 0x44
            // = 68 for channel 3, the text expected in the W box below.
            QCOMPARE(h_->panel().slider(channel)->value(),
                     static_cast<int>((expected >> (8 * channel)) & 0xFF));
        }
        if (loads) {
            QCOMPARE(h_->panel().edit(3)->text(), QStringLiteral("68"));
            // The button shows red, green and blue only; W has no part in its colour.
            QCOMPARE(h_->panel().colorButton()->color(), QColor(0x11, 0x22, 0x33));
        }
        QCOMPARE(h_->worker().QueuedCount(), 0u);
    }

    void theContextMenuOffersWhatCanBeDeleted() {
        QCOMPARE(RightClick(QPoint(20, 20)), QStringList({"(no menu)"})); // no rows: no menu
        FourLights();
        const QPoint below(20, List().viewport()->height() - 5);
        // Below the rows there is nothing to delete singly, so only the command for the whole list
        // is offered.
        QCOMPARE(RightClick(below), QStringList({"删除所有"}));
        QCOMPARE(RightClick(RowPoint(1)), QStringList({"删除选中", "删除所有"}));
        // The right click selected the row in the list only; the document heard nothing.
        QCOMPARE(SelectedLights(), Numbers({}));
    }

    void deletingSelectedRowsLeavesGapsUntilTheNextRebuild() {
        FourLights();
        ClickRow(1);
        h_->views.TakePosts();
        RightClick(RowPoint(1), QStringLiteral("删除选中"));
        // The index column is not renumbered by a deletion: the second row is gone and the others
        // keep 1, 3 and 4.
        QCOMPARE(h_->ColumnTexts(LightListModel::kIndex), QStringList({"1", "3", "4"}));
        QCOMPARE(h_->ColumnTexts(LightListModel::kLight), QStringList({"3", "7", "9"}));
        QCOMPARE(h_->Lights(), LightList({Light(3), Light(7, 0xFF00), Light(9)}));
        QCOMPARE(h_->views.TakePosts(), kCanvasFrameChanged);

        ClickRow(0);
        // Row 2 is now light 9, since the deletion moved the rows up. Together with row 0, light
        // 3, that leaves light 7, which still carries index 3.
        ClickRow(2, Qt::ControlModifier);
        h_->pane->OnDeleteSelected();
        QCOMPARE(h_->ColumnTexts(LightListModel::kIndex), QStringList({"3"}));
        QCOMPARE(h_->Lights(), LightList({Light(7, 0xFF00)}));

        // The message is posted, so the rebuild that numbers the rows from 1 again happens only
        // when the events are processed.
        ui::PostUm(h_->pane.get(), UM_PORT_CHANGED);
        QCoreApplication::processEvents();
        QCOMPARE(h_->ColumnTexts(LightListModel::kIndex), QStringList({"1"}));
    }

    void deletingAllRowsEmptiesThePortsList() {
        FourLights();
        RightClick(RowPoint(0), QStringLiteral("删除所有"));
        QCOMPARE(h_->pane->model()->rowCount(), 0);
        QCOMPARE(h_->Lights(), LightList{});
        // Four lights are removed, yet the canvas is told once and not once for each light.
        QCOMPARE(h_->views.TakePosts(), kCanvasFrameChanged);
    }

    void withoutACurrentPortTheListStaysEmptyAndClicksChangeNothing() {
        h_->Load(PaneLayout()); // no port is current after a load
        h_->views.TakePosts();
        // Called directly, as the context menu does not open on an empty list; without a port the
        // command must neither fail nor send a message.
        h_->pane->OnDeleteAll();
        QTest::mouseClick(List().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(h_->pane->model()->rowCount(), 0);
        QCOMPARE(h_->views.TakePosts(), std::vector<Post>{});
    }

    void theListFollowsThePanesHeight_data() {
        QTest::addColumn<int>("where");
        QTest::newRow("lower than the list") << 0;
        QTest::newRow("between list and group") << 1;
        QTest::newRow("higher than the group") << 2;
    }
    void theListFollowsThePanesHeight() {
        QFETCH(int, where);
        const ui::DialogUnits units(ui::DialogFont());
        // The sizes are in dialog units, which depend on the font, so the pixel sizes are computed
        // here and not written down.
        const QRect list = units.rect(2, 2, 245, 122);
        const QRect group = units.rect(251, 0, 239, 190);
        // One height for each case. With a list 200 and a group 300 pixels high these are 100, 250
        // and 400.
        const int heights[] = {list.height() / 2, (list.height() + group.height()) / 2, group.height() + 100};
        const QRect listBefore = List().geometry();
        const QRect groupBefore = h_->panel().geometry();
        h_->pane->resize(1000, heights[where]);
        QCoreApplication::processEvents();
        // The branch is chosen by the height really left to the content, as a horizontal scroll
        // bar takes part of what the pane was resized to.
        const int cy = h_->pane->viewport()->height();
        if (cy < list.height()) {
            // The controls stay; the pane scrolls over the list's width and the taller of list and group.
            QCOMPARE(List().geometry(), listBefore);
            QCOMPARE(h_->panel().geometry(), groupBefore);
            QCOMPARE(h_->pane->form()->height(), std::max(list.height(), group.height()));
            QVERIFY(h_->pane->verticalScrollBar()->maximum() > 0);
        } else {
            // Once the pane is at least as high as the list, the list ends 5 pixels above the
            // pane's lower edge: 250 gives a height of 245. Its position and width do not change.
            QCOMPARE(List().geometry(), QRect(list.left(), list.top(), list.width(), cy - 5));
            // The group follows only from its own full height on. Between the two heights it keeps
            // the geometry it had before the resize.
            const QRect expected =
                cy >= group.height() ? QRect(group.left(), group.top(), group.width(), cy - 5) : groupBefore;
            QCOMPARE(h_->panel().geometry(), expected);
        }
    }
};

QTEST_MAIN(TestDotCtrlView)
#include "tst_dot_ctrl_view.moc"

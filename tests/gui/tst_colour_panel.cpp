// ctest-label: threaded
// The colour panel of the light list pane with its colour worker: sliders, edits, GRAY, the colour button,
// the scope radios, the four buttons and the four-colour controls, all through the real worker.

#include "light_list_harness.h"
#include "panes/skin_color_button.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionSlider>

#include <algorithm>

using namespace lumagrid;
using namespace lumagrid::testing;

namespace {

// Indexes of the panel's sliders and edits, in the byte order of a colour: level v of channel c
// stands in it as v << (8 * c).
constexpr int kR = 0, kG = 1, kB = 2, kW = 3;

// Asks the style where the handle is drawn, in the slider's own coordinates. A drag has to start
// on the handle, since a press beside it does not grab it. initFrom() copies the general widget
// state only, so the range, the position and the steps are filled in by hand; with a wrong range
// or position the point would miss the handle.
QPoint HandleCentre(const QSlider& slider) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    option.singleStep = slider.singleStep();
    option.pageStep = slider.pageStep();
    option.subControls = QStyle::SC_All;
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
}

// Picks out the flag that tells a tracking colour (0) from one that also repaints the list (1), in
// queue order.
std::vector<std::int32_t> Refreshes(const std::vector<stColorItem>& items) {
    std::vector<std::int32_t> refreshes;
    for (const stColorItem& item : items) {
        refreshes.push_back(item.refreshList);
    }
    return refreshes;
}

std::vector<LightColor> Filled(std::size_t count, LightColor colour) {
    return std::vector<LightColor>(count, colour);
}

} // namespace

// Operates the panel's controls as a user would and follows the colour along its path: the control
// queues it, the worker writes it to the lights and the frame, and the list is repainted if the
// queued item asks for it. Most checks wait for WaitIdle() first, because the worker runs on its
// own thread. Where the queue itself is under test, the worker is stopped so that the items stay
// in it.
class TestColourPanel : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PaneHarness> h_;
    std::unique_ptr<ui::MessageBoxInterceptor> boxes_;

    CColourPanel& Panel() const { return h_->panel(); }
    // Port 1 of controller 1 with lights 1 to 4, the network open.
    void FourLights() {
        h_->Load(PaneLayout());
        h_->OpenNetwork();
        h_->SelectPort(0, 0);
        h_->AddLights(Numbers({1, 2, 3, 4}));
        // Drops what the set-up posted and painted, so that a test counts the results of its own
        // actions.
        h_->views.TakePosts();
        h_->views.TakeFrames();
    }
    // Rows count from 0, so {1, 3} selects lights 2 and 4. The first click has no modifier and
    // replaces the old selection; the later ones hold Ctrl and add to it.
    void ClickRows(std::initializer_list<int> rows) {
        bool first = true;
        for (const int row : rows) {
            const QPoint at =
                h_->pane->list()->visualRect(h_->pane->model()->index(row, LightListModel::kLight)).center();
            QTest::mouseClick(h_->pane->list()->viewport(), Qt::LeftButton,
                              first ? Qt::NoModifier : Qt::ControlModifier, at);
            first = false;
        }
    }
    // Types into an edit and leaves it for another control.
    void TypeInto(int channel, const QString& text) {
        QLineEdit* edit = Panel().edit(channel);
        edit->setFocus();
        // Without this the typed text would be inserted into the number already shown.
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // An edit applies its text on losing the focus, so the focus has to move to a different
        // one: blue after green, green after the others. It stays there, and leaving that edit
        // later applies the panel's colour once more.
        Panel().edit(channel == kG ? kB : kG)->setFocus();
    }
    // Returns the messages of this click and removes them, so one press's messages do not show up
    // at the next.
    QStringList PressButton(QPushButton* button) {
        QTest::mouseClick(button, Qt::LeftButton);
        return boxes_->Take();
    }

private slots:
    void init() {
        boxes_ = std::make_unique<ui::MessageBoxInterceptor>();
        h_ = std::make_unique<PaneHarness>();
        h_->Create();
        h_->pane->activateWindow();
        // The edits work on focus changes, which depend on the pane being the active window.
        QVERIFY(QTest::qWaitForWindowActive(h_->pane.get()));
    }
    void cleanup() {
        // The pane goes first, while the interceptor can still catch a message box from it.
        h_->Destroy();
        h_.reset();
        boxes_.reset();
    }

    void aSliderDragQueuesTrackingColoursAndRefreshesAtRelease() {
        FourLights();
        h_->worker().Stop(); // the queue keeps what the drag produces
        QSlider& red = *Panel().slider(kR);
        const QPoint start = HandleCentre(red);
        QTest::mousePress(&red, Qt::LeftButton, {}, start);
        std::vector<LightColor> positions;
        for (int step = 1; step <= 5; ++step) {
            // Each move is measured from the start point, not from the last position, so the fifth
            // one ends 60 pixels to the right.
            QTest::mouseMove(&red, start + QPoint(12 * step, 0));
            positions.push_back(static_cast<LightColor>(red.sliderPosition()));
            QCOMPARE(Panel().edit(kR)->text(), QString::number(red.sliderPosition()));
        }
        const std::vector<stColorItem> during = h_->worker().QueuedColours();
        // One colour for each move, none of them asking for the list.
        QCOMPARE(Refreshes(during), std::vector<std::int32_t>(5, 0));
        for (std::size_t i = 0; i < during.size(); ++i) {
            // Red is the lowest byte and the other sliders are at 0, so the slider position is the
            // whole colour.
            QCOMPARE(ToLightColor(during[i].color), positions[i]);
            QCOMPARE(during[i].selectedOnly, 0);
        }
        // Releases where the last move ended (5 * 12 = 60), so the release itself does not shift
        // the handle.
        QTest::mouseRelease(&red, Qt::LeftButton, {}, start + QPoint(60, 0));
        const std::vector<stColorItem> after = h_->worker().QueuedColours();
        // The end of the tracking and the released capture each queue the final colour for the list.
        QCOMPARE(Refreshes({after.begin() + 5, after.end()}), std::vector<std::int32_t>({1, 1}));
        QCOMPARE(ToLightColor(after.back().color), positions.back());
        QVERIFY(positions.back() > 40);

        h_->worker().Start();
        QVERIFY(h_->WaitIdle());
        QCOMPARE(h_->LightColours(), Filled(4, positions.back()));
        // The worker merges nothing: five tracking colours and the final one twice make seven
        // frames, although the last three are equal.
        std::vector<LightColor> painted = positions;
        painted.insert(painted.end(), 2, positions.back());
        QCOMPARE(h_->views.TakeFrames(), painted);
    }

    void theFrameFollowsTheDragButTheListOnlyTheRelease() {
        FourLights();
        QSlider& blue = *Panel().slider(kB);
        const QPoint start = HandleCentre(blue);
        QTest::mousePress(&blue, Qt::LeftButton, {}, start);
        for (int step = 1; step <= 3; ++step) {
            QTest::mouseMove(&blue, start + QPoint(15 * step, 0));
            // Waiting after every move lets the frame and the lights catch up, so the list's old
            // colours below are a result and not a delay.
            QVERIFY(h_->WaitIdle());
            const LightColor colour = static_cast<LightColor>(blue.sliderPosition()) << 16;
            QCOMPARE(h_->FramePixel(0, 0), colour);
            QCOMPARE(h_->LightColours(), Filled(4, colour));
            QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(4, 0));
        }
        QTest::mouseRelease(&blue, Qt::LeftButton, {}, start + QPoint(45, 0));
        QVERIFY(h_->WaitIdle());
        // The list holds colours as signed fields, hence the conversion. Blue is the third byte:
        // level 60 would be 0x003C0000.
        const auto shown = ToField(static_cast<LightColor>(blue.value()) << 16);
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(4, shown));
    }

    void grayMakesRedGreenAndBlueFollowWhite() {
        FourLights();
        Panel().gray()->setChecked(true);
        // Puts red far from white, so that the result shows red being pulled to white's level
        // instead of counting up from its own.
        Panel().slider(kR)->setValue(90);
        QSlider& white = *Panel().slider(kW);
        white.setFocus();
        // Five steps of one each: white goes from 0 to 5 and red drops from 90 to the same level.
        for (int i = 0; i < 5; ++i) {
            QTest::keyClick(&white, Qt::Key_Right);
        }
        QVERIFY(h_->WaitIdle());
        for (int channel : {kR, kG, kB, kW}) {
            QCOMPARE(Panel().slider(channel)->value(), 5);
            QCOMPARE(Panel().edit(channel)->text(), QStringLiteral("5"));
        }
        QCOMPARE(h_->LightColours(), Filled(4, 0x05050505));
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(4, 0x05050505)); // key release ends tracking
    }

    // The text is read as a leading number, skipping blanks and stopping at the first other
    // character, and is then limited to 0 to 255. Without a number the level is 0.
    void anEditSetsItsSliderWhenLeft_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::newRow("in range") << "77" << 77;
        QTest::newRow("above the range") << "300" << 255;
        QTest::newRow("below the range") << "-5" << 0;
        QTest::newRow("blanks, then digits and a letter") << "  42x" << 42;
        QTest::newRow("no number") << "abc" << 0;
    }
    void anEditSetsItsSliderWhenLeft() {
        QFETCH(QString, text);
        QFETCH(int, position);
        FourLights();
        TypeInto(kR, text);
        QCOMPARE(Panel().slider(kR)->value(), position);
        // The edit shows the level that was applied, not what was typed.
        QCOMPARE(Panel().edit(kR)->text(), QString::number(position));
        QVERIFY(h_->WaitIdle());
        // Only red is set, so the position equals the colour.
        QCOMPARE(h_->LightColours(), Filled(4, static_cast<LightColor>(position)));
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(4, position));
    }

    void enterInAnEditAppliesIt_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("key");
        QTest::newRow("return, in range") << "77" << 77 << int(Qt::Key_Return);
        QTest::newRow("keypad enter, far above the range") << "999" << 255 << int(Qt::Key_Enter);
    }
    void enterInAnEditAppliesIt() {
        QFETCH(QString, text);
        QFETCH(int, position);
        QFETCH(int, key);
        FourLights();
        QLineEdit* edit = Panel().edit(kG);
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        QTest::keyClick(edit, static_cast<Qt::Key>(key));
        // The edit still has the focus, so the key applied the text and not a focus change.
        QVERIFY(edit->hasFocus());
        QCOMPARE(Panel().slider(kG)->value(), position);
        QCOMPARE(edit->text(), QString::number(position));
        QVERIFY(h_->WaitIdle());
        // Green is the second byte: 77 gives 0x4D00, and 999 is limited to 255 and gives 0xFF00.
        QCOMPARE(h_->LightColours(), Filled(4, static_cast<LightColor>(position) << 8));
    }

    void leavingAnEditUnchangedAppliesThePanelAgain() {
        FourLights();
        // Red 0x10, green 0x20, blue 0x30 and white 0. The count is read after this call, so a
        // colour it might queue is not included.
        Panel().SetPanelColor(0x00302010);
        const auto before = h_->worker().QueuedCount();
        Panel().edit(kG)->setFocus();
        Panel().edit(kB)->setFocus();
        // Entering green queues nothing; leaving it for blue queues one colour although no text
        // was changed.
        QCOMPARE(h_->worker().QueuedCount(), before + 1);
        QVERIFY(h_->WaitIdle());
        QCOMPARE(h_->LightColours(), Filled(4, 0x00302010));
    }

    void theScopeDecidesWhichLightsTakeTheColour_data() {
        QTest::addColumn<bool>("selectedOnly");
        QTest::addColumn<bool>("selectRows");
        QTest::addColumn<std::vector<LightColor>>("expected");
        // 0x11 is the 17 given to all four lights first, and 0x2A the 42 typed under the chosen
        // scope. With no row selected the narrow scope colours nothing; it does not fall back to
        // all lights.
        QTest::newRow("selected rows, none selected") << true << false << std::vector<LightColor>(4, 0x11);
        QTest::newRow("selected rows 2 and 4")
            << true << true << std::vector<LightColor>({0x11, 0x2A, 0x11, 0x2A});
        QTest::newRow("all rows, some selected") << false << true << std::vector<LightColor>(4, 0x2A);
    }
    void theScopeDecidesWhichLightsTakeTheColour() {
        QFETCH(bool, selectedOnly);
        QFETCH(bool, selectRows);
        QFETCH(std::vector<LightColor>, expected);
        FourLights();
        TypeInto(kR, "17");
        QVERIFY(h_->WaitIdle());
        if (selectRows) {
            // Selects lights 2 and 4 and moves the focus from the edit to the list.
            ClickRows({1, 3});
        }
        (selectedOnly ? Panel().selectedRadio() : Panel().allRadio())->click();
        QVERIFY(h_->WaitIdle()); // the edit left for the list applied its colour again
        h_->views.TakeFrames();
        TypeInto(kR, "42");
        QVERIFY(h_->WaitIdle());
        QCOMPARE(h_->LightColours(), expected);
        std::vector<std::int32_t> shown;
        for (const LightColor colour : expected) {
            shown.push_back(ToField(colour));
        }
        QCOMPARE(h_->ShownColours(), shown);
        // With nothing to colour nothing is painted either.
        QCOMPARE(h_->views.TakeFrames().size(), selectedOnly && !selectRows ? 0u : 1u);
    }

    void theScopeIsFixedWhenTheColourIsQueued() {
        FourLights();
        // Holds the colour in the queue, so the scope can change between queueing and applying.
        h_->worker().Stop();
        Panel().selectedRadio()->click();
        TypeInto(kG, "9");
        Panel().allRadio()->click();
        h_->worker().Start();
        QVERIFY(h_->WaitIdle());
        // The item was queued for the selected rows and none were selected, so the later switch to
        // all rows does not help it and the lights keep 0.
        QCOMPARE(h_->LightColours(), Filled(4, 0));
    }

    void aPickedColourGoesOutWithoutWhite() {
        FourLights();
        // White is at 200 before the pick, so the test can show that the slider keeps it while the
        // colour sent out does not contain it.
        TypeInto(kW, "200");
        QVERIFY(h_->WaitIdle());
        Panel().gray()->setChecked(true); // not consulted by a pick
        Panel().colorButton()->ChooseColor(QColor(10, 20, 30));
        QCOMPARE(Panel().slider(kR)->value(), 10);
        QCOMPARE(Panel().edit(kB)->text(), QStringLiteral("30"));
        QCOMPARE(Panel().slider(kW)->value(), 200);
        QVERIFY(h_->WaitIdle());
        // 10, 20 and 30 are 0x0A, 0x14 and 0x1E, with red lowest; the top byte is 0 although the
        // white slider shows 200.
        QCOMPARE(h_->LightColours(), Filled(4, 0x001E140A));
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(4, 0x001E140A));
    }

    void theFourButtonsCheckWiringThenNetwork_data() {
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("wiring");
        QTest::addColumn<bool>("network");
        QTest::addColumn<QString>("message");
        const std::array<int, 4> ids{CColourPanel::kIdClear, CColourPanel::kIdCurrentPort,
                                     CColourPanel::kIdCurrentController, CColourPanel::kIdAll};
        for (const int id : ids) {
            const QByteArray name = QByteArray::number(id);
            // With both missing, the wiring message shows that this check comes first.
            QTest::newRow(name + ", nothing") << id << false << false << "未设置布线！";
            QTest::newRow(name + ", network only") << id << false << true << "未设置布线！";
            QTest::newRow(name + ", wiring only") << id << true << false << "网络未启用！";
        }
    }
    void theFourButtonsCheckWiringThenNetwork() {
        QFETCH(int, button);
        QFETCH(bool, wiring);
        QFETCH(bool, network);
        QFETCH(QString, message);
        if (wiring) {
            h_->Load(PaneLayout());
            h_->SelectPort(0, 0);
            // A light with a colour of its own, so that a refused command which changed it would
            // be noticed.
            h_->SetLights({{1, 0x0000FF, 0}});
        }
        if (network) {
            h_->OpenNetwork();
        }
        h_->views.TakePosts();
        // Level 1 on each channel tells a panel that was cleared from one that was left alone.
        Panel().SetPanelColor(0x01010101);
        // The buttons carry their numeric id as object name.
        auto* pressed = Panel().findChild<QPushButton*>(QString::number(button));
        QCOMPARE(PressButton(pressed), QStringList({message}));
        QCOMPARE(h_->views.TakePosts(), std::vector<Post>{}); // nothing painted
        // Without wiring there are no lights to look at; with it, light 1 must still be red, even
        // after a refused \"清空\".
        QCOMPARE(h_->Lights().empty() ? 0u : h_->Lights().front().colour, wiring ? 0xFFu : 0u);
        // "清空" drops the panel to 0 before its checks.
        QCOMPARE(Panel().slider(kR)->value(), button == CColourPanel::kIdClear ? 0 : 1);
    }

    void theButtonsTextsAndThePaintTheyAskFor() {
        QCOMPARE(Panel().clearButton()->text(), QStringLiteral("清空"));
        QCOMPARE(Panel().currentPortButton()->text(), QStringLiteral("当前端口"));
        QCOMPARE(Panel().currentControllerButton()->text(), QStringLiteral("当前控制器"));
        QCOMPARE(Panel().allButton()->text(), QStringLiteral("所有"));
        h_->Load(PaneLayout());
        h_->OpenNetwork();
        // Without a current port: the port and controller commands say so, "所有" does nothing.
        QCOMPARE(PressButton(Panel().currentPortButton()), QStringList{});
        QCOMPARE(h_->views.TakeMessages(), QStringList({"未选中任何端口！"}));
        PressButton(Panel().currentControllerButton());
        QCOMPARE(h_->views.TakeMessages(), QStringList({"未选中任何端口！"}));
        h_->views.TakePosts();
        PressButton(Panel().allButton());
        QCOMPARE(h_->views.TakePosts(), std::vector<Post>{});

        // Port 2 of controller 1 red at light 1, port 1 green at light 1 (cells (0, 1) and (0, 0)).
        h_->SelectPort(0, 1);
        h_->SetLights({{1, 0x0000FF, 0}});
        h_->SelectPort(0, 0);
        h_->SetLights({{1, 0x00FF00, 0}});
        // The three presses widen the painted area step by step. Each check of a cell still at 0
        // shows that the narrower command stopped at its border.
        PressButton(Panel().currentPortButton());
        QCOMPARE(h_->FramePixel(0, 0), 0x00FF00u);
        QCOMPARE(h_->FramePixel(0, 1), 0u);
        PressButton(Panel().currentControllerButton());
        QCOMPARE(h_->FramePixel(0, 1), 0x0000FFu);
        // This cell belongs to controller 2, which the controller command for controller 1 must
        // not reach.
        QCOMPARE(h_->FramePixel(0, 2), 0u);
        PressButton(Panel().allButton());
        QCOMPARE(h_->FramePixel(0, 2), 0x00FF00u); // controller 2's port 1 repeats the pattern
    }

    void clearZeroesEveryColourAndTheFrame() {
        FourLights();
        // A plain object stands in for the canvas, so the messages the pane sends there can be
        // recorded.
        QObject canvas;
        MessageSpy canvasSpy(&canvas);
        h_->pane->SetCanvasTarget(&canvas);
        h_->SelectPort(0, 1);
        // A coloured light on a port that is not current later, to show that clearing reaches
        // beyond the current port.
        h_->SetLights({{5, 0x0000FF, 0}});
        h_->SelectPort(0, 0);
        TypeInto(kG, "99");
        QVERIFY(h_->WaitIdle());
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(4, 99 << 8));
        // The frame has to hold something first, or finding it all zero afterwards would prove
        // nothing.
        QVERIFY(h_->doc->engine.CopyFrame() !=
                std::vector<std::uint8_t>(h_->doc->engine.CopyFrame().size(), 0));

        QCOMPARE(PressButton(Panel().clearButton()), QStringList{});
        QCOMPARE(h_->LightColours(), Filled(4, 0));
        // The key's indexes count from 0: controller 1, port 2, where light 5 was red.
        QCOMPARE(h_->doc->FindLights(MakePortKey(0, 1))->front().colour, 0u);
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(4, 0));
        const std::vector<std::uint8_t> frame = h_->doc->engine.CopyFrame();
        QVERIFY(std::all_of(frame.begin(), frame.end(), [](std::uint8_t byte) { return byte == 0; }));
        // The message to the canvas is posted, so it reaches the spy when the events are
        // processed.
        QCoreApplication::processEvents();
        QCOMPARE(canvasSpy.Take(), std::vector<int>({UM_FRAME_CHANGED}));
        QCOMPARE(Panel().slider(kG)->value(), 0);
        QCOMPARE(Panel().edit(kG)->text(), QStringLiteral("0"));
    }

    void theFourColourControlsSetTheEnginesMode() {
        QComboBox& modes = *Panel().modeList();
        QStringList texts;
        QList<int> numbers;
        for (int i = 0; i < modes.count(); ++i) {
            texts << modes.itemText(i);
            // The engine's number is kept as the item's data because it differs from the index: 9
            // is not used, so index 9 stands for 10 and index 10 for 11.
            numbers << modes.itemData(i).toInt();
        }
        QCOMPARE(texts, QStringList({"禁用", "节能模式", "高亮度模式", "基本模式", "白光动画模式", "照明模式",
                                     "基本模式2", "特殊模式1", "任性模式", "等灰同亮模式", "白光固亮模式"}));
        QCOMPARE(numbers, QList<int>({0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11}));
        QVERIFY(!modes.isEnabled());

        engine::OutputEngine& engine = h_->doc->engine;
        // White and GRAY are set beforehand to show what switching on does with them: the white
        // level goes to the engine, and GRAY is unticked and locked.
        Panel().slider(kW)->setValue(77);
        Panel().gray()->setChecked(true);
        QTest::mouseClick(Panel().fourColour(), Qt::LeftButton);
        // Switching on enables the list but chooses no mode yet.
        QCOMPARE(static_cast<int>(engine.fourColourMode.load()), 0);
        QCOMPARE(engine.whiteLevel.load(), 77);
        QVERIFY(modes.isEnabled());
        QVERIFY(!Panel().gray()->isEnabled());
        QVERIFY(!Panel().gray()->isChecked());
        QVERIFY(!Panel().slider(kW)->isEnabled());

        modes.setFocus();
        // Goes to the item before the wanted one and presses Down, so the change arrives as a
        // user's choice; setCurrentIndex() alone does not emit activated(). The item must be at
        // least 1.
        const auto choose = [&modes](int item) {
            modes.setCurrentIndex(item - 1);
            QTest::keyClick(&modes, Qt::Key_Down);
            QCOMPARE(modes.currentIndex(), item);
        };
        choose(5);
        QCOMPARE(static_cast<int>(engine.fourColourMode.load()), 5);
        QCOMPARE(engine.whiteLevel.load(), 77);
        // Index 9 has to give mode 10, which shows that the engine receives the item's data and
        // not the index.
        choose(9);
        QCOMPARE(static_cast<int>(engine.fourColourMode.load()), 10);

        QTest::mouseClick(Panel().fourColour(), Qt::LeftButton);
        QCOMPARE(static_cast<int>(engine.fourColourMode.load()), 0);
        // Switching off takes the white level back to 0 in the engine, although the slider was at
        // 77.
        QCOMPARE(engine.whiteLevel.load(), 0);
        QCOMPARE(modes.currentText(), QStringLiteral("禁用"));
        QVERIFY(!modes.isEnabled());
        QVERIFY(Panel().gray()->isEnabled());
        QVERIFY(Panel().slider(kW)->isEnabled());
    }

    void theInitialUpdateResetsEditsAndButtonButNotSliders() {
        // The bytes give red level 1, so a slider that keeps its level differs from an edit that
        // goes back to 0.
        Panel().SetPanelColor(0x04030201);
        Panel().colorButton()->setColor(Qt::red);
        Panel().gray()->setChecked(true);
        h_->pane->OnInitialUpdate();
        QCOMPARE(Panel().edit(kR)->text(), QStringLiteral("0"));
        QCOMPARE(Panel().slider(kR)->value(), 1);
        QCOMPARE(Panel().colorButton()->color(), QColor(Qt::black));
        QVERIFY(Panel().gray()->isChecked());
        QVERIFY(Panel().allRadio()->isChecked());
        QVERIFY(h_->worker().running());
    }

    void queuedColoursAreAllAppliedInOrder() {
        FourLights();
        // The stopped worker lets the whole sequence gather, so its length can be checked before
        // the first colour is applied.
        h_->worker().Stop();
        std::vector<LightColor> queued;
        for (LightColor i = 1; i <= 100; ++i) {
            // The 100 products are distinct, from 0x00010203 to 0x0064C92C, so a lost, merged or
            // swapped colour would show in the frames.
            queued.push_back(i * 0x00010203u);
            h_->pane->QueueColor(queued.back(), 0);
        }
        QCOMPARE(h_->worker().QueuedColours().size(), 100u);
        h_->worker().Start();
        QVERIFY(h_->WaitIdle());
        // One frame for each colour, in the order of queueing.
        QCOMPARE(h_->views.TakeFrames(), queued);
        QCOMPARE(h_->LightColours(), Filled(4, queued.back()));
    }

    void stoppingTheWorkerNeverWaitsForTheUserInterface() {
        FourLights();
        // Stops while colours are being applied, each posting to the pane; the pane's thread is the one
        // that stops, so a worker that waited for it would hang here.
        for (int round = 0; round < 20; ++round) {
            // The 1 asks for the list as well, which makes the worker post to the pane while this
            // thread is busy stopping it.
            for (LightColor i = 0; i < 20; ++i) {
                h_->pane->QueueColor(i, 1);
            }
            h_->worker().Stop();
            h_->worker().Start();
        }
        // A colour taken after a stop request is dropped, so only a colour queued to a running worker
        // is sure to arrive.
        h_->pane->QueueColor(0x77, 1);
        QVERIFY(h_->WaitIdle());
        QCOMPARE(h_->LightColours(), Filled(4, 0x77));
        // Destroying the pane with a full queue stops its worker too.
        for (LightColor i = 0; i < 50; ++i) {
            h_->pane->QueueColor(i, 1);
        }
        // cleanup calls Destroy() again, so the harness has to accept a second call.
        h_->Destroy();
    }
};

QTEST_MAIN(TestColourPanel)
#include "tst_colour_panel.moc"

// ctest-label: threaded
// The automatic channel test of the light list pane: its start and stop, its periods, and the sequences
// of colours its steps queue through the colour panel.

#include "light_list_harness.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

using namespace lumagrid;
using namespace lumagrid::testing;

namespace {

// Indexes of the panel's sliders, edits and channel boxes. They follow the byte order of a colour,
// red in the lowest byte and white in the highest.
constexpr int kR = 0, kG = 1, kB = 2, kW = 3;

// A colour split into its four channels. The defaulted comparison is what lets QCOMPARE check a
// whole step at once.
struct Levels {
    int r, g, b, w;
    bool operator==(const Levels&) const = default;
};

// Unpacks a queued colour: 0x04030201 gives r 1, g 2, b 3 and w 4. The top byte is shifted down
// without a mask, which relies on an unsigned 32-bit value.
Levels LevelsOf(std::int32_t color) {
    const auto c = ToLightColor(color);
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF),
            static_cast<int>(c >> 24)};
}

// The levels a ramp shows tick by tick: 0 to 255, and back down to 0 on a round trip.
std::vector<int> Ramp(bool roundTrip) {
    std::vector<int> levels;
    for (int level = 0; level <= 255; ++level) {
        levels.push_back(level);
    }
    // The way down starts at 255 again, so the peak shows for two ticks and a round trip has 256 +
    // 256 = 512 entries. The 0 also shows twice where one round trip follows another.
    if (roundTrip) {
        for (int level = 255; level >= 0; --level) {
            levels.push_back(level);
        }
    }
    return levels;
}

} // namespace

// Starts and stops the chase through the panel's real button, then checks it in one of two ways.
// Timing tests let the timer and the worker run; sequence tests stop the worker, call the step
// handler directly and read the colours left in its queue. That makes the sequences independent of
// the clock.
class TestChannelChase : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<PaneHarness> h_;
    std::unique_ptr<ui::MessageBoxInterceptor> boxes_;

    CColourPanel& Panel() const { return h_->panel(); }
    // Meets the start button's conditions on wiring and network and gives the steps two lights to
    // colour. The wiring is loaded first because the port is selected in it.
    void Ready() {
        h_->Load(PaneLayout());
        h_->OpenNetwork();
        h_->SelectPort(0, 0);
        h_->AddLights(Numbers({1, 2}));
    }
    // Sets all four boxes, also the unlisted ones, because the initial update leaves red, green
    // and blue ticked. The order of the list has no effect.
    void Channels(std::initializer_list<int> channels, bool roundTrip = false) {
        for (int channel = 0; channel < 4; ++channel) {
            Panel().channelBox(channel)->setChecked(std::find(channels.begin(), channels.end(), channel) !=
                                                    channels.end());
        }
        Panel().roundTrip()->setChecked(roundTrip);
    }
    // Returns the messages of this click and takes them out of the interceptor, so the next call
    // sees its own. An empty list means that the button did not refuse.
    QStringList Press() {
        QTest::mouseClick(Panel().startStop(), Qt::LeftButton);
        return boxes_->Take();
    }
    // Runs `ticks` steps with the worker stopped and returns the colours they queued.
    std::vector<Levels> Steps(int ticks) {
        h_->worker().Stop();
        // Colours queued earlier, such as those of a previous Steps call, stay in the stopped
        // worker's queue. Remembering the size here lets the result start at the first new one.
        const std::size_t before = h_->worker().QueuedColours().size();
        for (int i = 0; i < ticks; ++i) {
            h_->pane->OnChaseStep();
        }
        std::vector<Levels> levels;
        const std::vector<stColorItem> queued = h_->worker().QueuedColours();
        for (std::size_t i = before; i < queued.size(); ++i) {
            if (queued[i].refreshList != 0) {
                return {}; // the steps never repaint the list
            }
            levels.push_back(LevelsOf(queued[i].color));
        }
        return levels;
    }

private slots:
    void init() {
        // The interceptor exists before the pane and goes after it in cleanup, so a message box
        // raised while the pane is created or destroyed is still caught.
        boxes_ = std::make_unique<ui::MessageBoxInterceptor>();
        h_ = std::make_unique<PaneHarness>();
        h_->Create();
    }
    void cleanup() {
        h_->Destroy();
        h_.reset();
        boxes_.reset();
    }

    void theInitialUpdateSetsTheTestControls() {
        for (int channel : {kR, kG, kB}) {
            QVERIFY(Panel().channelBox(channel)->isChecked());
        }
        QVERIFY(!Panel().channelBox(kW)->isChecked());
        QVERIFY(!Panel().roundTrip()->isChecked());
        QCOMPARE(Panel().speed()->minimum(), 0);
        QCOMPARE(Panel().speed()->maximum(), 25);
        QCOMPARE(Panel().speed()->value(), 15);
        QCOMPARE(Panel().speedLabel()->text(), QStringLiteral("20"));
        QCOMPARE(Panel().startStop()->text(), QStringLiteral("启动"));
        QCOMPARE(h_->pane->timerId(), 0);
    }

    // The label is the slider position plus 5, with two digits, and the period is 1000 ms divided
    // by it: 1000 / 5 = 200, 1000 / 20 = 50, and 1000 / 30 = 33 after rounding down.
    void theSpeedGivesThePeriod_data() {
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("period");
        QTest::newRow("slowest") << 0 << "05" << 200;
        QTest::newRow("default") << 15 << "20" << 50;
        QTest::newRow("fastest") << 25 << "30" << 33;
    }
    void theSpeedGivesThePeriod() {
        QFETCH(int, position);
        QFETCH(QString, label);
        QFETCH(int, period);
        Ready();
        QSlider& speed = *Panel().speed();
        // Begins one position away, so that the key press makes a real change: 1 then Left gives
        // 0, 24 then Right gives 25.
        speed.setValue(position == 0 ? 1 : position - 1);
        speed.setFocus();
        QTest::keyClick(&speed, position == 0 ? Qt::Key_Left : Qt::Key_Right);
        QCOMPARE(speed.value(), position);
        QCOMPARE(Panel().speedLabel()->text(), label);

        QCOMPARE(Press(), QStringList{});
        QCOMPARE(h_->pane->chaseTimer().interval(), period);
        QVERIFY(h_->pane->chaseTimer().isActive());
        QCOMPARE(h_->pane->timerId(), 1);
        QCOMPARE(Panel().startStop()->text(), QStringLiteral("停止"));
        // A running test keeps its period when the speed changes.
        QTest::keyClick(&speed, position == 0 ? Qt::Key_Right : Qt::Key_Left);
        QCOMPARE(h_->pane->chaseTimer().interval(), period);

        QCOMPARE(Press(), QStringList{});
        QVERIFY(!h_->pane->chaseTimer().isActive());
        QCOMPARE(h_->pane->timerId(), 0);
        QCOMPARE(Panel().startStop()->text(), QStringLiteral("启动"));
    }

    void theTimerStepsTheChaseThroughTheWorker() {
        Ready();
        Channels({kG});
        Panel().speed()->setValue(25);
        Press();
        // The steps come from the timer here, so the test waits for a number of taken colours
        // instead of a fixed time.
        QTRY_VERIFY_WITH_TIMEOUT(h_->worker().TakenCount() >= 5, 5000);
        Press();
        QVERIFY(h_->WaitIdle());
        // Stopping leaves panel and lights at the last step's colour.
        const int green = Panel().slider(kG)->value();
        // The first step shows 0, so five steps reach level 4; more may have run before the stop.
        QVERIFY(green >= 4);
        QCOMPARE(h_->LightColours(), std::vector<LightColor>(2, static_cast<LightColor>(green) << 8));
        QCOMPARE(h_->ShownColours(), std::vector<std::int32_t>(2, 0)); // the steps do not repaint the list
    }

    void withoutRoundTripEachRampIs256Ticks() {
        Ready();
        Channels({kR});
        // Gives the sliders levels other than 0, so that the clearing by the start can be seen.
        Panel().SetPanelColor(0x09090909);
        Press();
        QCOMPARE(Panel().slider(kW)->value(), 0); // the start clears the panel
        // Two full ramps and two ticks more: a single ticked channel follows itself, so step 256
        // shows 0 again and step 513 shows 1.
        const std::vector<Levels> steps = Steps(256 + 256 + 2);
        QCOMPARE(steps.size(), 514u);
        const std::vector<int> ramp = Ramp(false);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            QCOMPARE(steps[i], (Levels{ramp[i % 256], 0, 0, 0}));
        }
    }

    void channelsFollowInOrderWithRoundTrips() {
        Ready();
        Channels({kB, kR}, true);
        Press();
        // Three round trips for two channels, which shows the return to the first: steps 0 to 511
        // are red, 512 to 1023 blue and 1024 to 1535 red.
        const std::vector<Levels> steps = Steps(3 * 512);
        const std::vector<int> ramp = Ramp(true);
        QCOMPARE(ramp.size(), 512u);
        for (std::size_t i = 0; i < steps.size(); ++i) {
            const int level = ramp[i % 512];
            // Red first (channel order, not the order of ticking), then blue, then red again.
            const Levels expected = (i / 512) % 2 == 0 ? Levels{level, 0, 0, 0} : Levels{0, 0, level, 0};
            QCOMPARE(steps[i], expected);
        }
    }

    void eachTurnClearsWhatTheOperatorSet() {
        Ready();
        Channels({kR, kG});
        Press();
        // The chase keeps its place between calls: these are levels 0 to 99, and the next call
        // goes on at 100.
        std::vector<Levels> steps = Steps(100);
        Panel().SetChannel(kB, 77); // the operator moves blue during the red ramp
        const std::vector<Levels> more = Steps(200);
        steps.insert(steps.end(), more.begin(), more.end());
        QCOMPARE(steps[99], (Levels{99, 0, 0, 0}));
        QCOMPARE(steps[100], (Levels{100, 0, 77, 0}));
        QCOMPARE(steps[255], (Levels{255, 0, 77, 0}));
        QCOMPARE(steps[256], (Levels{0, 0, 0, 0})); // the turn: every slider back to 0, green starts
        QCOMPARE(steps[257], (Levels{0, 1, 0, 0}));
        QCOMPARE(Panel().slider(kB)->value(), 0);
        // 300 steps have run, so the last has index 299. Green started at index 256 and stands at
        // 299 - 256 = 43.
        QCOMPARE(Panel().edit(kG)->text(), QString::number(299 - 256));
    }

    void grayMakesTheWhiteRampGrey_data() {
        QTest::addColumn<int>("channel");
        QTest::addColumn<bool>("grey");
        QTest::newRow("white with GRAY: grey") << kW << true;
        QTest::newRow("red with GRAY: dark") << kR << false;
    }
    void grayMakesTheWhiteRampGrey() {
        QFETCH(int, channel);
        QFETCH(bool, grey);
        Ready();
        Channels({channel});
        Panel().gray()->setChecked(true);
        Press();
        // With GRAY on, red, green and blue follow white. At tick 7 the white ramp gives 7 on all
        // four channels, while the red ramp gives 0 because white stays at 0.
        const std::vector<Levels> steps = Steps(40);
        for (int i = 0; i < 40; ++i) {
            const int v = grey ? i : 0;
            QCOMPARE(steps[static_cast<std::size_t>(i)], (Levels{v, v, v, v}));
        }
    }

    void theButtonRefusesWithItsMessages() {
        // Nothing is loaded yet, and the wiring message is the one that appears although the
        // network is closed too.
        QCOMPARE(Press(), QStringList({"未设置布线！"}));
        Ready();
        Channels({});
        Panel().SetPanelColor(0x05050505);
        QCOMPARE(Press(), QStringList({"未选择任何通道"}));
        QCOMPARE(Panel().slider(kR)->value(), 0); // cleared before the refusal
        QCOMPARE(h_->pane->timerId(), 0);
        QVERIFY(!h_->pane->chaseTimer().isActive());

        Channels({kR});
        QCOMPARE(Press(), QStringList{});
        // The endpoint closes while the test runs, so the next press would be a stop if the
        // network check did not come first.
        h_->doc->engine.CloseEndpoint();
        // Neither stops nor starts: the running test goes on.
        QCOMPARE(Press(), QStringList({"网络未启用！"}));
        QVERIFY(h_->pane->chaseTimer().isActive());
        QCOMPARE(Panel().startStop()->text(), QStringLiteral("停止"));
    }

    void aStartReplacesATimerForgottenByAnInitialUpdate() {
        Ready();
        Channels({kR});
        Press();
        // The initial update sets timerId to 0 but leaves the timer running. The button goes by
        // timerId, so the next press is a start and not a stop.
        h_->pane->OnInitialUpdate();
        QCOMPARE(h_->pane->timerId(), 0);
        QVERIFY(h_->pane->chaseTimer().isActive()); // still stepping
        // Another speed tells the two timers apart: an interval of 200 below shows that the press
        // restarted it with the new period.
        Panel().speed()->setValue(0);
        QCOMPARE(Press(), QStringList{});
        QCOMPARE(h_->pane->chaseTimer().interval(), 200);
        QCOMPARE(h_->pane->timerId(), 1);
    }
};

QTEST_MAIN(TestChannelChase)
#include "tst_channel_chase.moc"

// ctest-label: threaded
// The grey-level test window: its settings panel (counts, range checks, "归零", "最大"), the stepping test,
// the counts kept in the document between openings, and the engine back on frames after the window closes.

#include "grey_test_harness.h"
#include "ui/message_box.h"
#include "ui/qt_document_views.h"

#include "greytest/grey_test_runner.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <map>

using namespace lumagrid;
using lumagrid::testing::GreyTestHarness;

using Levels = std::map<int, int>; // channel -> level

// Checks the grey-level window as a whole: the stepping rules, the settings panel with its range
// checks and messages, the layout, and the engine's output mode before and after closing. Most
// tests set levels in the document first, open the window through the harness, work the panel's
// buttons and boxes, flush, and compare the buffer with the strips. Stepping is tested in two
// ways: StepOnce called directly for exact tick counts, and the real timer for starting and
// stopping. The test of closing runs the modal window through the document instead, and acts from
// a timer fired inside the modal loop.
class TestGreyTestWindow : public QObject {
    Q_OBJECT

private:
    // Made by init and destroyed by cleanup around each data row, so counts and levels kept in the
    // document survive a reopening within a test but not into the next one.
    std::unique_ptr<GreyTestHarness> h_;

    // Setting the text alone does not change the panel's step; ExchangeData checks the boxes and
    // takes their values. The start button does this by itself, but tests that call StepOnce do
    // not press it. A failing QVERIFY here leaves this helper only, and the calling test goes on.
    void SetStep(int step) {
        h_->Panel().precisionEdit()->setText(QString::number(step));
        QVERIFY(h_->Panel().ExchangeData());
    }
    // A click toggles the box, so a channel listed twice would be unchecked again and fail the
    // check. The window must be open, with a strip for the channel.
    void Check(const std::vector<int>& channels) {
        for (int channel : channels) {
            QTest::mouseClick(h_->Strip(channel).selectBox(), Qt::LeftButton);
            QVERIFY(h_->Strip(channel).IsChecked());
        }
    }
    // Called before Open, so that the strips are built from these levels. The cast keeps 16 bits,
    // so levels must lie between 0 and 65535.
    void Prepare(const Levels& levels) {
        for (auto [channel, level] : levels) {
            h_->doc.SetGreyLevel(channel, static_cast<std::uint16_t>(level));
        }
    }
    // One button both starts and stops; its text tells which of the two the next click does.
    QPushButton* StartStop() const { return h_->Panel().startStopButton(); }

private slots:
    void init() { h_ = std::make_unique<GreyTestHarness>(); }
    void cleanup() { h_.reset(); }

    // The cursor is an index into the checked channels, counted from 0: with 3 and 5 checked,
    // cursor 1 means channel 5. It can also stand just past the last one. "after" lists just the
    // channels worth comparing.
    void stepping_data() {
        QTest::addColumn<bool>("channelByChannel");
        QTest::addColumn<std::vector<int>>("checked");
        QTest::addColumn<Levels>("before");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("ticks");
        QTest::addColumn<Levels>("after");
        QTest::addColumn<int>("cursor");

        // 255 * 256 = 65280, still below the top, so the cursor stays on the channel. Channel 2 is
        // unchecked and stays at 0.
        QTest::newRow("one channel: 255 ticks of 256 ramp it to 65280")
            << true << std::vector<int>{1} << Levels{} << 256 << 255 << Levels{{1, 65280}, {2, 0}} << 0;
        // 65280 + 256 would be 65536, so the level is held at 65535. Reaching the top moves the
        // cursor on to 1, past the only checked channel.
        QTest::newRow("one channel: tick 256 gives 65535 and moves the cursor")
            << true << std::vector<int>{1} << Levels{} << 256 << 256 << Levels{{1, 65535}} << 1;
        // The cursor past the end goes back to 0, where the channel is found at 65535. That tick
        // does nothing but drop it to 0; the ramp starts with the next one.
        QTest::newRow("one channel: tick 257 finds it at the top and drops it to 0")
            << true << std::vector<int>{1} << Levels{} << 256 << 257 << Levels{{1, 0}} << 0;
        // A tick changes one channel in this mode, so channel 5 keeps its 65535 while channel 3
        // drops.
        QTest::newRow("channels 3 and 5 at the top: 3 drops first, 5 waits")
            << true << std::vector<int>{3, 5} << Levels{{3, 65535}, {5, 65535}} << 256 << 1
            << Levels{{3, 0}, {5, 65535}} << 0;
        // Tick 1 drops channel 3 to 0, ticks 2 and 3 add 256 each, giving 512.
        QTest::newRow("channels 3 and 5 at the top: 3 ramps again, 5 stays")
            << true << std::vector<int>{3, 5} << Levels{{3, 65535}, {5, 65535}} << 256 << 3
            << Levels{{3, 512}, {5, 65535}} << 0;
        // Tick 1 takes channel 3 from 65400 to the limit of 65535 and moves the cursor to 1. Tick
        // 2 raises channel 5 from 100 to 356. Channel 4 lies between them but is unchecked and
        // stays at 0.
        QTest::newRow("channels 3 and 5: 5 starts once 3 is at the top")
            << true << std::vector<int>{3, 5} << Levels{{3, 65400}, {5, 100}} << 256 << 2
            << Levels{{3, 65535}, {5, 356}, {4, 0}} << 1;
        // Three ticks of 7 make 21 on channel 2.
        QTest::newRow("channel by channel leaves unchecked channels alone")
            << true << std::vector<int>{2} << Levels{{1, 5}} << 7 << 3 << Levels{{1, 5}, {2, 21}} << 0;
        // This mode wraps in 16 bits where channel by channel stops at 65535: 65535 + 1 becomes 0.
        // No channel is checked, yet 2 goes from 7 to 8 and 8 from 0 to 1.
        QTest::newRow("all channels, step 1: 65535 wraps to 0")
            << false << std::vector<int>{} << Levels{{1, 65535}, {2, 7}} << 1 << 1
            << Levels{{1, 0}, {2, 8}, {8, 1}} << 0;
        // Channel 2 goes from 65500 to 220 (65756 - 65536) on the first tick and to 476 on the
        // second. The cursor plays no part in this mode and stays at 0.
        QTest::newRow("all channels raise checked and unchecked alike")
            << false << std::vector<int>{2} << Levels{{2, 65500}} << 256 << 2
            << Levels{{1, 512}, {2, (65500 + 512) % 65536}, {8, 512}} << 0;
    }
    void stepping() {
        QFETCH(bool, channelByChannel);
        QFETCH(std::vector<int>, checked);
        // The Levels alias is needed here: the comma in std::map<int, int> would split the macro's
        // arguments.
        QFETCH(Levels, before);
        QFETCH(int, step);
        QFETCH(int, ticks);
        QFETCH(Levels, after);
        QFETCH(int, cursor);
        Prepare(before);
        // Opened after Prepare and before Check: the strips take their levels on opening, and
        // there is nothing to click until they exist.
        GreyTestFrm& window = h_->Open();
        (channelByChannel ? h_->Panel().channelByChannelRadio() : h_->Panel().allChannelsRadio())->click();
        Check(checked);
        SetStep(step);
        for (int i = 0; i < ticks; ++i) {
            // The timer was not started, so the level moves by exactly the number of ticks in the
            // row.
            window.StepOnce();
        }
        for (auto [channel, level] : after) {
            QCOMPARE(h_->Level(channel), level);
        }
        QCOMPARE(window.stepCursor(), cursor);
        QVERIFY(h_->StripsMatchBuffer());
    }

    void startAndStopRunTheTimer() {
        GreyTestFrm& window = h_->Open();
        Check({2});
        // No ExchangeData here: pressing the start button has to take the new step from the box.
        h_->Panel().precisionEdit()->setText(QStringLiteral("100"));
        QCOMPARE(StartStop()->text(), QStringLiteral("启动"));
        QTest::mouseClick(StartStop(), Qt::LeftButton);
        GreyTestHarness::Flush();
        QVERIFY(window.stepping());
        QCOMPARE(StartStop()->text(), QStringLiteral("停止"));
        // Three ticks of 100 reach 300, roughly 120 ms at the 40 ms interval the panel opens with.
        // The long timeout leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(h_->Level(2) >= 300, 5000);
        QTest::mouseClick(StartStop(), Qt::LeftButton);
        GreyTestHarness::Flush();
        QVERIFY(!window.stepping());
        QCOMPARE(StartStop()->text(), QStringLiteral("启动"));
        const int stopped = h_->Level(2);
        // 150 ms is longer than three intervals of 40 ms, so a timer still running would raise the
        // level before the next check.
        QTest::qWait(150);
        QCOMPARE(h_->Level(2), stopped);
        QCOMPARE(h_->Level(1), 0);
        QVERIFY(h_->StripsMatchBuffer());
    }

    // Channel by channel has nothing to step without a checked strip, so it refuses to start. All
    // channels ignores the checks and must run without a message.
    void startWithoutACheckedChannel_data() {
        QTest::addColumn<bool>("channelByChannel");
        QTest::addColumn<bool>("runs");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("channel by channel: the message, no test")
            << true << false << QStringList{QStringLiteral("未选中任何通道")};
        QTest::newRow("all channels: runs and raises every strip") << false << true << QStringList{};
    }
    void startWithoutACheckedChannel() {
        QFETCH(bool, channelByChannel);
        QFETCH(bool, runs);
        QFETCH(QStringList, boxes);
        // Created before the click that may bring up a message, so that its text is there to
        // compare.
        ui::MessageBoxInterceptor intercepted;
        GreyTestFrm& window = h_->Open();
        (channelByChannel ? h_->Panel().channelByChannelRadio() : h_->Panel().allChannelsRadio())->click();
        QTest::mouseClick(StartStop(), Qt::LeftButton);
        GreyTestHarness::Flush();
        QCOMPARE(window.stepping(), runs);
        QCOMPARE(StartStop()->text(), runs ? QStringLiteral("停止") : QStringLiteral("启动"));
        QCOMPARE(intercepted.texts(), boxes);
        if (runs) {
            // Channel 8 is unchecked, so a rise proves that the mode reaches strips without a
            // check.
            QTRY_VERIFY_WITH_TIMEOUT(h_->Level(8) > 0, 5000);
        }
    }

    // Both ranges include their ends: 40 to 60000 for the interval and 1 to 256 for the step. Each
    // refused row has one bad box and a valid value in the other, so one message is expected and
    // it names the bad box.
    void rangeChecks_data() {
        QTest::addColumn<QString>("interval");
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("message"); // empty: the test starts
        QTest::newRow("interval 30") << "30"
                                     << "1"
                                     << "间隔MS：请输入一个介于 40 和 60000 之间的整数。";
        QTest::newRow("interval 60001") << "60001"
                                        << "1"
                                        << "间隔MS：请输入一个介于 40 和 60000 之间的整数。";
        // An empty box gets the message asking for an integer, not the one that gives the range.
        QTest::newRow("interval empty") << ""
                                        << "1"
                                        << "间隔MS：请输入一个整数。";
        // The number is too large for a 32-bit int, but it is still a number, so the range message
        // is expected.
        QTest::newRow("interval beyond an int") << "99999999999"
                                                << "1"
                                                << "间隔MS：请输入一个介于 40 和 60000 之间的整数。";
        QTest::newRow("step 0") << "40"
                                << "0"
                                << "精度：请输入一个介于 1 和 256 之间的整数。";
        QTest::newRow("step 257") << "40"
                                  << "257"
                                  << "精度：请输入一个介于 1 和 256 之间的整数。";
        QTest::newRow("step empty") << "40"
                                    << ""
                                    << "精度：请输入一个整数。";
        QTest::newRow("lowest interval and step") << "40"
                                                  << "1"
                                                  << "";
        QTest::newRow("highest interval and step") << "60000"
                                                   << "256"
                                                   << "";
    }
    void rangeChecks() {
        QFETCH(QString, interval);
        QFETCH(QString, step);
        QFETCH(QString, message);
        ui::MessageBoxInterceptor intercepted;
        GreyTestFrm& window = h_->Open();
        // With a channel checked, a refusal can come from the boxes alone and not from the missing
        // selection.
        Check({1});
        h_->Panel().intervalEdit()->setText(interval);
        h_->Panel().precisionEdit()->setText(step);
        QTest::mouseClick(StartStop(), Qt::LeftButton);
        GreyTestHarness::Flush();
        // An empty message means the row is valid, so the same value decides whether the test must
        // run and whether a box may appear.
        QCOMPARE(window.stepping(), message.isEmpty());
        QCOMPARE(intercepted.texts(), message.isEmpty() ? QStringList{} : QStringList{message});
        if (message.isEmpty()) {
            QCOMPARE(h_->Panel().intervalMs(), interval.toInt());
            QCOMPARE(h_->Panel().precision(), step.toInt());
        }
    }

    // The button reads the boxes when it stops as well as when it starts. 39 is one below the
    // lowest interval, so the click ends with the message, before the timer is stopped, and the
    // button keeps its stop text.
    void aBadBoxWhileRunningKeepsTheTestRunning() {
        ui::MessageBoxInterceptor intercepted;
        GreyTestFrm& window = h_->Open();
        Check({1});
        QTest::mouseClick(StartStop(), Qt::LeftButton);
        GreyTestHarness::Flush();
        QVERIFY(window.stepping());
        h_->Panel().intervalEdit()->setText(QStringLiteral("39"));
        QTest::mouseClick(StartStop(), Qt::LeftButton);
        GreyTestHarness::Flush();
        QVERIFY(window.stepping());
        QCOMPARE(StartStop()->text(), QStringLiteral("停止"));
        QCOMPARE(intercepted.texts().size(), 1);
    }

    void theSpinStepsItsBoxInsideTheRange_data() {
        QTest::addColumn<bool>("interval");
        QTest::addColumn<QString>("before");
        QTest::addColumn<int>("arrow"); // 0 up, 1 down
        QTest::addColumn<QString>("after");
        QTest::newRow("interval up") << true << "40" << 0 << "41";
        QTest::newRow("interval down at the bottom") << true << "40" << 1 << "40";
        QTest::newRow("interval up at the top") << true << "60000" << 0 << "60000";
        QTest::newRow("step up at the top") << false << "256" << 0 << "256";
        QTest::newRow("step down") << false << "5" << 1 << "4";
        // A number already below the range is brought inside it: 0 goes up to 1. At either end an
        // arrow that would leave the range changes nothing.
        QTest::newRow("step up from below the range") << false << "0" << 0 << "1";
    }
    void theSpinStepsItsBoxInsideTheRange() {
        QFETCH(bool, interval);
        QFETCH(QString, before);
        QFETCH(int, arrow);
        QFETCH(QString, after);
        h_->Open();
        QLineEdit* edit = interval ? h_->Panel().intervalEdit() : h_->Panel().precisionEdit();
        QWidget* spin = interval ? h_->Panel().intervalSpin() : h_->Panel().precisionSpin();
        edit->setText(before);
        // The arrows are picked by their position among the spin's children, so this relies on up
        // coming before down, as the "arrow" column counts them.
        const auto arrows = spin->findChildren<QAbstractButton*>();
        QCOMPARE(arrows.size(), 2);
        QTest::mouseClick(arrows[arrow], Qt::LeftButton);
        // Compared without a flush, so the click has to change the text directly.
        QCOMPARE(edit->text(), after);
    }

    // Unchecked channels must keep their levels, such as the 300 of channel 3 in the first row.
    // With nothing checked the message appears and no level changes.
    void zeroAndMaximumSetTheCheckedStrips_data() {
        QTest::addColumn<std::vector<int>>("checked");
        QTest::addColumn<bool>("maximum");
        QTest::addColumn<Levels>("after");
        QTest::addColumn<QStringList>("boxes");
        QTest::newRow("最大 on channels 1 and 2")
            << std::vector<int>{1, 2} << true << Levels{{1, 65535}, {2, 65535}, {3, 300}} << QStringList{};
        QTest::newRow("归零 on channel 3")
            << std::vector<int>{3} << false << Levels{{1, 100}, {3, 0}} << QStringList{};
        QTest::newRow("最大 with nothing checked")
            << std::vector<int>{} << true << Levels{{1, 100}, {2, 200}, {3, 300}}
            << QStringList{QStringLiteral("未选中任何通道")};
        QTest::newRow("归零 with nothing checked") << std::vector<int>{} << false << Levels{{1, 100}}
                                                   << QStringList{QStringLiteral("未选中任何通道")};
    }
    void zeroAndMaximumSetTheCheckedStrips() {
        QFETCH(std::vector<int>, checked);
        QFETCH(bool, maximum);
        QFETCH(Levels, after);
        QFETCH(QStringList, boxes);
        ui::MessageBoxInterceptor intercepted;
        // Three different levels, none of them 0 or 65535, so that a change to the wrong strip
        // shows.
        Prepare({{1, 100}, {2, 200}, {3, 300}});
        h_->Open();
        Check(checked);
        QTest::mouseClick(maximum ? h_->Panel().maximumButton() : h_->Panel().zeroButton(), Qt::LeftButton);
        GreyTestHarness::Flush();
        for (auto [channel, level] : after) {
            QCOMPARE(h_->Level(channel), level);
        }
        QVERIFY(h_->StripsMatchBuffer());
        QCOMPARE(intercepted.texts(), boxes);
        // Byte 0 is the high byte of channel 1 and byte 3 the low byte of channel 2, so these
        // checks fit the row that sets both channels to the maximum.
        if (maximum && !checked.empty()) {
            QCOMPARE(h_->doc.greyLevelBuffer()[0], 0xFF);
            QCOMPARE(h_->doc.greyLevelBuffer()[3], 0xFF);
            QCOMPARE(h_->Strip(1).coarseSlider()->value(), 255);
            QCOMPARE(h_->Strip(1).fineSlider()->value(), 255);
        }
    }

    void countsStayInTheDocumentBetweenOpenings() {
        h_->Open();
        QCOMPARE(h_->Panel().controllerBox()->currentText(), QStringLiteral("1"));
        QCOMPARE(h_->Panel().channelBox()->currentText(), QStringLiteral("8"));
        QCOMPARE(h_->Panel().controllerBox()->count(), 100);
        QCOMPARE(h_->Panel().channelBox()->count(), 256);
        QCOMPARE(h_->Panel().channelBox()->itemText(255), QStringLiteral("256"));
        // Entries count from 1, so index 99 chooses 100 controllers and index 15 chooses 16
        // channels.
        h_->Panel().controllerBox()->setCurrentIndex(99);
        h_->Panel().channelBox()->setCurrentIndex(15);
        // Interval, step and mode are moved off their starting values, or the checks after
        // reopening could not tell a fresh panel from a kept one.
        h_->Panel().intervalEdit()->setText(QStringLiteral("500"));
        h_->Panel().precisionEdit()->setText(QStringLiteral("9"));
        h_->Panel().allChannelsRadio()->click();
        GreyTestHarness::Flush();
        QCOMPARE(h_->doc.greyControllerCount, 100);
        // The controller count must reach the engine too, not just the document's own field.
        QCOMPARE(h_->doc.engine.greyControllers.load(), 100);
        QCOMPARE(h_->doc.greyChannelCount, 16);
        h_->Close();

        h_->Open();
        QCOMPARE(h_->Panel().controllerBox()->currentText(), QStringLiteral("100"));
        QCOMPARE(h_->Panel().channelBox()->currentText(), QStringLiteral("16"));
        QCOMPARE(h_->List().strips().size(), 16u);
        // Interval, step and mode start afresh.
        QCOMPARE(h_->Panel().intervalEdit()->text(), QStringLiteral("40"));
        QCOMPARE(h_->Panel().precisionEdit()->text(), QStringLiteral("1"));
        QVERIFY(h_->Panel().channelByChannelRadio()->isChecked());
    }

    void engineSendsFramesAgainAfterTheWindowCloses_data() {
        QTest::addColumn<bool>("stepping");
        QTest::addColumn<bool>("escape");
        QTest::newRow("closed idle") << false << false;
        QTest::newRow("closed while stepping") << true << false;
        QTest::newRow("Escape while stepping") << true << true;
    }
    void engineSendsFramesAgainAfterTheWindowCloses() {
        QFETCH(bool, stepping);
        QFETCH(bool, escape);
        CLumagridDoc& doc = h_->doc;
        ui::QtDocumentViews views;
        // OnGreyTest gets to the window through the attached views. The call runs the window
        // modally, so OnGreyTest returns after it has closed.
        views.SetRunGreyTest([](CLumagridDoc& shown) { RunGreyTestWindow(shown, nullptr); });
        doc.AttachViews(&views, {});

        // Stays at -1 if the window was not found, which the comparison with 1 then reports.
        int modeInside = -1;
        bool wasStepping = false;
        // The idle row has no rise to wait for, so it counts as fulfilled from the start.
        bool rose = !stepping;
        // Turns null by itself when the window is destroyed, which lets the end of the test see
        // that it is gone.
        QPointer<GreyTestFrm> seen;
        // Runs inside the modal loop, once the window is shown; whatever it finds, it closes the window.
        QTimer::singleShot(0, [&]() {
            // The timer is set before OnGreyTest and fires once the modal loop handles events,
            // when the window is the active modal widget.
            auto* window = qobject_cast<GreyTestFrm*>(QApplication::activeModalWidget());
            if (window == nullptr) {
                return; // OnGreyTest would hang: the QVERIFY below on `seen` fails after the timeout
            }
            seen = window;
            modeInside = static_cast<int>(doc.engine.outputMode.load());
            if (stepping) {
                window->channelList()->strips()[0]->SetChecked(true);
                QTest::mouseClick(window->settingPanel()->startStopButton(), Qt::LeftButton);
                // At the starting step of 1 this takes three ticks. qWaitFor keeps events running
                // meanwhile, without which the step timer could not fire.
                rose = QTest::qWaitFor([&]() { return GreyLevelOf(doc.greyLevelBuffer(), 1) > 2; }, 5000);
            }
            // Read before closing, since the window may not exist afterwards.
            wasStepping = window->stepping();
            if (escape) {
                // The key goes to a number box, not to the window, so Escape has to close the
                // window from inside an edit as well.
                QTest::keyClick(window->settingPanel()->intervalEdit(), Qt::Key_Escape);
            } else {
                window->close();
            }
        });
        doc.OnGreyTest();
        // Output mode 1 is in force while the window is open and 0 again once OnGreyTest has
        // returned.
        QCOMPARE(modeInside, 1);
        QCOMPARE(wasStepping, stepping);
        QVERIFY(rose);
        QCOMPARE(static_cast<int>(doc.engine.outputMode.load()), 0);
        QVERIFY(modeInside == 1 && seen.isNull()); // the window was shown and is gone with its timer
        const std::uint16_t level = GreyLevelOf(doc.greyLevelBuffer(), 1);
        // 120 ms is three intervals of 40 ms; a step timer that outlived the window would have
        // raised the level by then.
        QTest::qWait(120);
        QCOMPARE(GreyLevelOf(doc.greyLevelBuffer(), 1), level);
        // The views are local to this test while the document lives until cleanup, so the document
        // must let go of them first.
        doc.AttachViews(nullptr, {});
    }

    void accessibleNamesAndBuddies_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label"); // the label whose buddy it is; empty: none
        QTest::newRow("controllers") << "1036"
                                     << "控制器数"
                                     << "1037";
        QTest::newRow("channels") << "1039"
                                  << "通道数"
                                  << "1038";
        QTest::newRow("interval") << "1047"
                                  << "间隔MS"
                                  << "1052";
        QTest::newRow("step") << "1048"
                              << "精度"
                              << "1053";
        QTest::newRow("select all") << "1057"
                                    << "选中所有"
                                    << "";
        QTest::newRow("channel by channel") << "1045"
                                            << "逐通道"
                                            << "";
        QTest::newRow("all channels") << "1054"
                                      << "所有通道"
                                      << "";
        QTest::newRow("start") << "1051"
                               << "启动"
                               << "";
        QTest::newRow("zero") << "1055"
                              << "归零"
                              << "";
        QTest::newRow("maximum") << "1056"
                                 << "最大"
                                 << "";
    }
    void accessibleNamesAndBuddies() {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, label);
        h_->Open();
        // Controls carry their id as object name, which is how they are found here.
        auto* control = h_->Panel().findChild<QWidget*>(id);
        QVERIFY(control != nullptr);
        QCOMPARE(control->accessibleName(), name);
        if (!label.isEmpty()) {
            auto* text = h_->Panel().findChild<QLabel*>(label);
            QVERIFY(text != nullptr);
            QCOMPARE(text->text(), name);
            // The label gives the control its name on screen, and as its buddy it ties the two
            // together.
            QCOMPARE(text->buddy(), control);
        } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            // A button has no label, so its own text must equal the accessible name. The start
            // button shows its start text because no test is running.
            QCOMPARE(button->text(), name);
        }
    }

    void panelAndListHaveTheirColours() {
        GreyTestFrm& window = h_->Open();
        const QImage panel = h_->Panel().grab().toImage();
        // A point close to the corner, so that the panel's background is read and not a control.
        QCOMPARE(QColor(panel.pixel(2, 2)), QColor(75, 80, 99));
        QCOMPARE(window.panelHeight(), h_->Panel().height());
        QCOMPARE(window.viewHolder()->geometry(),
                 QRect(0, window.panelHeight(), window.width(), window.height() - window.panelHeight()));
        // The list's geometry is relative to the holder, so filling it means matching rect(),
        // which starts at 0, 0.
        QCOMPARE(h_->List().geometry(), window.viewHolder()->rect());
    }

    void resizingKeepsTheListBelowThePanel() {
        GreyTestFrm& window = h_->Open();
        // The window opens maximised and has to return to its normal state before a size of its
        // own can apply.
        window.setWindowState(Qt::WindowNoState);
        window.resize(700, 500);
        // Retried because the new size may take effect only after further events. The holder gets
        // the full width of 700 and the height the panel leaves of 500.
        QTRY_COMPARE(window.viewHolder()->geometry(),
                     QRect(0, window.panelHeight(), 700, 500 - window.panelHeight()));
        QCOMPARE(h_->List().size(), window.viewHolder()->size());
        // Too small to lay out: the list keeps its place.
        window.resize(150, 500);
        // Gives the resize time to arrive; otherwise the old width would be found simply because
        // nothing had been handled yet.
        QTest::qWait(20);
        QCOMPARE(window.viewHolder()->width(), 700);
    }
};

QTEST_MAIN(TestGreyTestWindow)
#include "tst_grey_test_window.moc"

// ctest-label: threaded
// The channel strips of the grey-level test window: sliders and number box tied to the 16-bit level,
// the level reaching the document's grey-level buffer, strips added and removed with their levels kept,
// their stacking and scroll sizes, and "选中所有" on strips out of sight.

#include "grey_test_harness.h"
#include "ui/message_box.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

using namespace lumagrid;
using lumagrid::testing::GreyTestHarness;

// Exercises the channel strips of the grey-level window by working their controls as an operator
// would and comparing strip, sliders, number box and document buffer. A test may first put levels
// into the document, then opens the window through the harness, changes strips or their number,
// and calls Flush before it reads the buffer, since the change may still be queued. The buffer
// outlives the strips: a strip built later takes its level from there. Init and cleanup give a new
// harness to each test and data row, so no level carries over.
class TestGreyTestStrips : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<GreyTestHarness> h_;

    // Entry 0 of the box stands for one channel, so n runs from 1 to 256 and index n - 1 is
    // chosen. The flush lets the list add or remove its strips before the caller looks at them.
    void ChooseChannels(int n) {
        h_->Panel().channelBox()->setCurrentIndex(n - 1);
        GreyTestHarness::Flush();
    }

private slots:
    void init() { h_ = std::make_unique<GreyTestHarness>(); }
    void cleanup() { h_.reset(); }

    // Strip i sits at y = 5 + i * height, so the second begins exactly where the first ends.
    void firstOpeningShowsEightStripsStackedFromFiveFive() {
        GreyTestFrm& window = h_->Open();
        QCOMPARE(window.windowTitle(), QStringLiteral("Gray"));
        QVERIFY(window.windowState().testFlag(Qt::WindowMaximized));
        const auto& strips = h_->List().strips();
        QCOMPARE(strips.size(), 8u);
        const int height = strips[0]->height();
        for (int i = 0; i < 8; ++i) {
            SliderBox& strip = *strips[static_cast<std::size_t>(i)];
            QCOMPARE(strip.channel(), i + 1);
            QCOMPARE(strip.nameLabel()->text(), QStringLiteral("CH%1").arg(i + 1));
            QCOMPARE(strip.pos(), QPoint(5, 5 + i * height)); // no gaps
            QCOMPARE(strip.channelLevel(), 0);
            QCOMPARE(strip.levelEdit()->text(), QStringLiteral("0"));
            QVERIFY(!strip.IsChecked());
        }
        // The content is one strip height taller than its strips: 9 heights for 8 strips here, and
        // 4 for 3 strips in shrinkingAndGrowingKeepsTheLevels.
        QCOMPARE(h_->List().content()->height(), 9 * height);
        QCOMPARE(h_->List().verticalScrollBar()->singleStep(), height);
        // The widest name fits its label.
        QVERIFY(strips[0]->nameLabel()->width() >=
                strips[0]->nameLabel()->fontMetrics().horizontalAdvance(QStringLiteral("CH256")));
    }

    // Qt Test calls this slot for the rows and then runs slidersMakeTheLevel once per row. The
    // level is coarse * 256 + fine: 18 * 256 + 52 = 4660.
    void slidersMakeTheLevel_data() {
        QTest::addColumn<int>("coarse");
        QTest::addColumn<int>("fine");
        QTest::addColumn<int>("level");
        QTest::newRow("coarse 18, fine 52") << 18 << 52 << 4660;
        QTest::newRow("both at the top") << 255 << 255 << 65535;
        QTest::newRow("fine only") << 0 << 1 << 1;
        QTest::newRow("coarse only") << 1 << 0 << 256;
    }
    void slidersMakeTheLevel() {
        QFETCH(int, coarse);
        QFETCH(int, fine);
        QFETCH(int, level);
        h_->Open();
        SliderBox& strip = h_->Strip(3);
        // Each setSliderPosition is one step of a drag: the slider reports it as a move.
        strip.coarseSlider()->setSliderPosition(coarse);
        strip.fineSlider()->setSliderPosition(fine);
        // Text and level are compared before the flush, so the strip has to update both while it
        // handles the slider's move.
        QCOMPARE(strip.levelEdit()->text(), QString::number(level));
        QCOMPARE(strip.channelLevel(), level);
        GreyTestHarness::Flush();
        // Channel c has bytes 2 * (c - 1) and 2 * (c - 1) + 1, high byte first. For channel 3
        // these are bytes 4 and 5, and 4660 (0x1234) puts 0x12 and 0x34 there.
        QCOMPARE(h_->doc.greyLevelBuffer()[4], static_cast<std::uint8_t>(level >> 8));
        QCOMPARE(h_->doc.greyLevelBuffer()[5], static_cast<std::uint8_t>(level & 0xFF));
        // The neighbours on both sides must stay at 0, which would show a write at a wrong offset.
        QCOMPARE(h_->Level(2), 0);
        QCOMPARE(h_->Level(4), 0);
    }

    // One press of the right arrow raises the fine slider by 1, so two presses from 0 give level
    // 2.
    void aKeyOnASliderMovesTheLevel() {
        h_->Open();
        SliderBox& strip = h_->Strip(1);
        strip.fineSlider()->setFocus();
        QTest::keyClick(strip.fineSlider(), Qt::Key_Right);
        QTest::keyClick(strip.fineSlider(), Qt::Key_Right);
        GreyTestHarness::Flush();
        QCOMPARE(h_->Level(1), 2);
        QCOMPARE(strip.levelEdit()->text(), QStringLiteral("2"));
    }

    // "shown" is the text left in the box afterwards. An empty box counts as level 0 but stays
    // empty, while a clamped number is rewritten as 65535. 9999999999 does not fit in a 32-bit int
    // and must still end at the top, not at 0.
    void typedNumberSetsSlidersAndBuffer_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("level");
        QTest::addColumn<QString>("shown");
        QTest::newRow("65535") << "65535" << 65535 << "65535";
        QTest::newRow("256") << "256" << 256 << "256";
        QTest::newRow("4660") << "4660" << 4660 << "4660";
        QTest::newRow("empty") << "" << 0 << "";
        QTest::newRow("70000 is clamped") << "70000" << 65535 << "65535";
        QTest::newRow("a long number is clamped") << "9999999999" << 65535 << "65535";
    }
    void typedNumberSetsSlidersAndBuffer() {
        QFETCH(QString, typed);
        QFETCH(int, level);
        QFETCH(QString, shown);
        h_->doc.SetGreyLevel(7, 0x5A5A); // an empty box must clear it
        h_->Open();
        SliderBox& strip = h_->Strip(7);
        QCOMPARE(strip.channelLevel(), 0x5A5A);
        QLineEdit* edit = strip.levelEdit();
        edit->setFocus();
        edit->selectAll();
        // The box is emptied by a key of its own because the "empty" row types nothing afterwards.
        QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, typed);
        h_->Strip(1).levelEdit()->setFocus(); // leaving the box takes the number
        // Without the focus change the box would not have taken the number, and the checks below
        // would test nothing.
        QVERIFY(!edit->hasFocus());
        GreyTestHarness::Flush();
        QCOMPARE(edit->text(), shown);
        QCOMPARE(strip.channelLevel(), level);
        // The level is split back into the sliders: 4660 gives 18 and 52, 65535 gives 255 and 255.
        QCOMPARE(strip.coarseSlider()->value(), level / 256);
        QCOMPARE(strip.fineSlider()->value(), level % 256);
        QCOMPARE(h_->Level(7), level);
    }

    void theNumberBoxTakesDigitsOnlyAndANegativeBecomesZero() {
        h_->Open();
        QLineEdit* edit = h_->Strip(2).levelEdit();
        edit->setFocus();
        edit->selectAll();
        // The minus sign and the x are refused as they are typed, which leaves "12". The selected
        // old text is replaced by the first digit accepted.
        QTest::keyClicks(edit, QStringLiteral("-1x2"));
        QCOMPARE(edit->text(), QStringLiteral("12"));
        edit->setText(QStringLiteral("-300")); // a pasted text passes no keyboard
        // Leaving the box clamps -300 to the lower end of the range and rewrites the text as "0".
        h_->Strip(1).levelEdit()->setFocus();
        GreyTestHarness::Flush();
        QCOMPARE(edit->text(), QStringLiteral("0"));
        QCOMPARE(h_->Level(2), 0);
    }

    // Channel c is set to c * 10 * 256, a different level for each, so a strip that came back with
    // another channel's level would be noticed. Channel 8 holds 80 * 256 = 20480 while its strip
    // is gone and shows it again after growing.
    void shrinkingAndGrowingKeepsTheLevels() {
        h_->Open();
        for (int channel = 1; channel <= 8; ++channel) {
            h_->Strip(channel).coarseSlider()->setSliderPosition(channel * 10);
        }
        GreyTestHarness::Flush();
        ChooseChannels(3);
        QCOMPARE(h_->List().strips().size(), 3u);
        QCOMPARE(h_->doc.greyChannelCount, 3);
        QCOMPARE(h_->Strip(3).nameLabel()->text(), QStringLiteral("CH3"));
        QCOMPARE(h_->Level(8), 80 * 256); // the buffer keeps the removed strips' levels
        QCOMPARE(h_->List().content()->height(), 4 * h_->Strip(1).height());

        ChooseChannels(8);
        QCOMPARE(h_->List().strips().size(), 8u);
        for (int channel = 1; channel <= 8; ++channel) {
            QCOMPARE(h_->Strip(channel).nameLabel()->text(), QStringLiteral("CH%1").arg(channel));
            QCOMPARE(h_->Strip(channel).channelLevel(), channel * 10 * 256);
            QCOMPARE(h_->Strip(channel).coarseSlider()->value(), channel * 10);
            QCOMPARE(h_->Strip(channel).pos(), QPoint(5, 5 + (channel - 1) * h_->Strip(1).height()));
        }
        QVERIFY(h_->StripsMatchBuffer());
    }

    void resizingToZeroOrLessChangesNothing_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("0") << 0;
        QTest::newRow("-1") << -1;
    }
    void resizingToZeroOrLessChangesNothing() {
        QFETCH(int, count);
        h_->Open();
        // The channel box has no entry for 0 or less, so the message is posted directly. The cast
        // turns -1 into the largest unsigned value, and the list must not take that as a huge
        // count.
        ui::PostUm(&h_->List(), UM_RESIZE_CHANNEL_LIST, static_cast<std::uintptr_t>(count));
        GreyTestHarness::Flush();
        QCOMPARE(h_->List().strips().size(), 8u);
    }

    // Channels 100 and 256 lie beyond the 8 strips first shown, so their levels are in the buffer
    // before their strips exist. Level 65535 puts the coarse slider at 255.
    void allChannelsOpenAtTheirBufferLevels() {
        h_->doc.SetGreyLevel(256, 0x1234);
        h_->doc.SetGreyLevel(100, 65535);
        h_->Open();
        ChooseChannels(256);
        QCOMPARE(h_->List().strips().size(), 256u);
        QCOMPARE(h_->Strip(256).nameLabel()->text(), QStringLiteral("CH256"));
        QCOMPARE(h_->Strip(256).channelLevel(), 0x1234);
        QCOMPARE(h_->Strip(100).coarseSlider()->value(), 255);
        QVERIFY(h_->StripsMatchBuffer());
        ChooseChannels(4);
        QCOMPARE(h_->List().strips().size(), 4u);
        QCOMPARE(h_->Level(256), 0x1234);
    }

    void checkAllReachesStripsOutOfSight() {
        h_->Open();
        ChooseChannels(256);
        CChannelListView& list = h_->List();
        SliderBox& last = h_->Strip(256);
        // The last strip starts at 5 + 255 strip heights.
        QVERIFY(last.y() > list.viewport()->height()); // scrolled out of sight
        QVERIFY(!last.realized());                     // its controls come when it comes into view
        QTest::mouseClick(h_->Panel().checkAll(), Qt::LeftButton);
        GreyTestHarness::Flush();
        QCOMPARE(list.CollectChecked().size(), 256u);
        // The check is asked of the strip itself, so it must hold without relying on a visible
        // check box.
        QVERIFY(last.IsChecked());
        // Scrolling to the end brings the last strip into view, which must create its controls,
        // with the box already showing the check made earlier.
        list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
        QVERIFY(last.realized());
        QVERIFY(last.selectBox()->isChecked());
        QVERIFY(last.selectBox()->isVisible());
        QTest::mouseClick(last.selectBox(), Qt::LeftButton); // the operator unchecks one
        QCOMPARE(list.CollectChecked().size(), 255u);
        // The panel's box is still ticked from the first click although one strip was unchecked by
        // hand, so this click unticks it and the count goes from 255 to 0, not back to 256.
        QTest::mouseClick(h_->Panel().checkAll(), Qt::LeftButton); // unchecks every strip
        GreyTestHarness::Flush();
        QCOMPARE(list.CollectChecked().size(), 0u);
        QVERIFY(!h_->Strip(1).selectBox()->isChecked());
        QTest::mouseClick(h_->Panel().checkAll(), Qt::LeftButton);
        GreyTestHarness::Flush();
        QCOMPARE(list.CollectChecked().size(), 256u);
    }

    void stripsHaveTheirNamesAndColours() {
        h_->Open();
        SliderBox& strip = h_->Strip(7);
        QCOMPARE(strip.coarseSlider()->accessibleName(), QStringLiteral("CH7 粗调"));
        QCOMPARE(strip.fineSlider()->accessibleName(), QStringLiteral("CH7 微调"));
        QCOMPARE(strip.levelEdit()->accessibleName(), QStringLiteral("CH7 亮度"));
        QCOMPARE(strip.selectBox()->accessibleName(), QStringLiteral("CH7 选中"));
        QCOMPARE(strip.findChild<QLabel*>(QStringLiteral("1040"))->text(), QStringLiteral("粗调"));
        QCOMPARE(strip.findChild<QLabel*>(QStringLiteral("1041"))->text(), QStringLiteral("微调"));
        QCOMPARE(strip.coarseSlider()->maximum(), 255);
        // The slider has 256 positions, 0 to 255, and as many pixels of width.
        QCOMPARE(strip.coarseSlider()->width(), 256);
        QCOMPARE(strip.fineSlider()->width(), 256);

        const QImage picture = h_->List().viewport()->grab().toImage();
        // The picture covers the viewport, so points inside a strip must first be mapped to
        // viewport coordinates. This one lies 2 pixels below the strip's top edge.
        const QPoint stripAt = strip.mapTo(h_->List().viewport(), QPoint(strip.width() / 2, 2));
        QCOMPARE(QColor(picture.pixel(stripAt)), QColor(188, 199, 216)); // the band
        // Strip 8 is the last one, so 10 pixels under it no strip is left to cover the list's
        // background.
        const QPoint below =
            h_->Strip(8).mapTo(h_->List().viewport(), QPoint(10, h_->Strip(8).height() + 10));
        QCOMPARE(QColor(picture.pixel(below)), QColor(128, 128, 128)); // the list's grey
        const QPoint beside = QPoint(picture.width() - 3, picture.height() - 3);
        QCOMPARE(QColor(picture.pixel(beside)), QColor(128, 128, 128)); // also beyond the strips' area
        const QPoint inside = strip.mapTo(h_->List().viewport(), QPoint(2, strip.height() - 2));
        QCOMPARE(QColor(picture.pixel(inside)), strip.palette().color(QPalette::Window));
        QVERIFY(QColor(picture.pixel(inside)) != QColor(128, 128, 128)); // the dialog's own background
    }
};

// QTEST_MAIN creates the application object before the slots run, which the widgets need. The
// class with Q_OBJECT is defined in this source file, so its moc output is included after it.
QTEST_MAIN(TestGreyTestStrips)
#include "tst_grey_test_strips.moc"

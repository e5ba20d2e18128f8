// The flat colour button: its face (two frames around a swatch), its palette with "其它颜色", and one
// report per chosen colour.

#include "panes/skin_color_button.h"
#include "ui/dialog_units.h"

#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWidgetAction>

using namespace lumagrid;

// Exercises the colour button from outside: the face is grabbed as an image and read pixel by
// pixel, and picks are made with real mouse clicks or by triggering the menu action, with a signal
// spy counting the reports. Each test function gets its own shown button from init(). The expected
// frame colours are read from the button's palette, so the checks hold under whatever style the
// test runs with.
class TestSkinColorButton : public QObject {
    Q_OBJECT

private:
    // Built by init() and destroyed by cleanup() around each test function, so no colour, popup or
    // dialog runner carries over.
    std::unique_ptr<CSkinColorButton> button_;

    QImage Face() const { return button_->grab().toImage(); }
    // The colour `inset` pixels in from the left edge, halfway down.
    QRgb AtInset(const QImage& face, int inset) const { return face.pixel(inset, face.height() / 2); }
    // The middle is well inside the frames, so it shows the fill, or the bare button face when
    // there is none.
    QRgb Centre(const QImage& face) const { return face.pixel(face.width() / 2, face.height() / 2); }
    QRgb Role(QPalette::ColorRole role) const { return button_->palette().color(role).rgb(); }

private slots:
    void init() {
        button_ = std::make_unique<CSkinColorButton>();
        const ui::DialogUnits units(ui::DialogFont());
        button_->resize(units.x(25), units.y(45)); // as placed on the colour panel
        button_->show();
        QVERIFY(QTest::qWaitForWindowExposed(button_.get()));
    }
    void cleanup() { button_.reset(); }

    void theFaceIsASwatchInsideTwoFrames() {
        button_->setColor(QColor(10, 200, 30));
        const QImage face = Face();
        const QRgb swatch = qRgb(10, 200, 30);
        // Going inwards, pixel 1 is still button face, 2 the light frame, 3 the shadow frame, and
        // the swatch starts at 4.
        QCOMPARE(AtInset(face, 1), Role(QPalette::Button));
        QCOMPARE(AtInset(face, 2), Role(QPalette::Light));
        QCOMPARE(AtInset(face, 3), Role(QPalette::Shadow));
        QCOMPARE(AtInset(face, 4), swatch);
        // The right edge mirrors the left: width - 5 has four pixels beyond it, just as inset 4
        // has four before it. The bottom edge is counted the same way, so height - 3 matches inset
        // 2.
        QCOMPARE(face.pixel(face.width() - 5, face.height() / 2), swatch);
        QCOMPARE(face.pixel(face.width() - 4, face.height() / 2), Role(QPalette::Shadow));
        QCOMPARE(face.pixel(face.width() / 2, 4), swatch);
        QCOMPARE(face.pixel(face.width() / 2, face.height() - 5), swatch);
        QCOMPARE(face.pixel(face.width() / 2, face.height() - 3), Role(QPalette::Light));
    }

    void theFaceFillFollowsColourAutomaticColourAndState_data() {
        QTest::addColumn<QColor>("colour");
        QTest::addColumn<QColor>("automatic");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<QColor>("fill"); // invalid: no fill
        // A valid colour wins over the automatic one, which counts only while the colour is
        // invalid. Disabling the button removes the fill even though both are set.
        QTest::newRow("colour set") << QColor(Qt::red) << QColor(Qt::blue) << true << QColor(Qt::red);
        QTest::newRow("automatic stands in") << QColor() << QColor(Qt::blue) << true << QColor(Qt::blue);
        QTest::newRow("neither set") << QColor() << QColor() << true << QColor();
        QTest::newRow("disabled") << QColor(Qt::red) << QColor(Qt::blue) << false << QColor();
    }
    void theFaceFillFollowsColourAutomaticColourAndState() {
        QFETCH(QColor, colour);
        QFETCH(QColor, automatic);
        QFETCH(bool, enabled);
        QFETCH(QColor, fill);
        button_->setColor(colour);
        button_->setAutomaticColor(automatic);
        button_->setEnabled(enabled);
        const QImage face = Face();
        // An invalid expected colour stands for no fill, in which case the button face shows
        // through at the centre.
        QCOMPARE(Centre(face), fill.isValid() ? fill.rgb() : Role(QPalette::Button));
        // The frames are there either way.
        QCOMPARE(AtInset(face, 2), Role(QPalette::Light));
        QCOMPARE(AtInset(face, 3), Role(QPalette::Shadow));
    }

    void thePaletteReportsEachPickOnce() {
        QSignalSpy chosen(button_.get(), &CSkinColorButton::colorChosen);
        QTest::mouseClick(button_.get(), Qt::LeftButton);
        QMenu* palette = button_->palettePopup();
        // The popup is shown asynchronously, so the check is retried until it is visible.
        QTRY_VERIFY(palette->isVisible());
        const QList<QToolButton*> swatches = palette->findChildren<QToolButton*>();
        QCOMPARE(swatches.size(), 40);
        // Swatches are found by object name, which is the colour in upper-case hex form.
        QToolButton* red = palette->findChild<QToolButton*>(QStringLiteral("#FF0000"));
        QVERIFY(red != nullptr);
        QTest::mouseClick(red, Qt::LeftButton);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.at(0).at(0).value<QColor>(), QColor(Qt::red));
        QCOMPARE(button_->color(), QColor(Qt::red));
        QTRY_VERIFY(!palette->isVisible());
        // The same colour again is another pick, reported again.
        QTest::mouseClick(button_.get(), Qt::LeftButton);
        // The pointer found during the first opening is used again, so the popup has to keep its
        // swatch buttons between openings.
        QTest::mouseClick(red, Qt::LeftButton);
        QCOMPARE(chosen.size(), 2);
    }

    void otherColoursOpensTheColourDialog() {
        QSignalSpy chosen(button_.get(), &CSkinColorButton::colorChosen);
        QColor dialogAnswer(1, 2, 3);
        QColor dialogStart;
        button_->setColor(QColor(40, 50, 60));
        // The runner takes the place of the modal dialog, which would block the test. It captures
        // by reference, so changing dialogAnswer later changes what the next trigger gets.
        button_->SetColorDialogRunner([&](const QColor& initial, QWidget*) {
            dialogStart = initial;
            return dialogAnswer;
        });
        QAction* other = nullptr;
        for (QAction* action : button_->palettePopup()->actions()) {
            if (action->text() == QStringLiteral("其它颜色")) {
                other = action;
            }
        }
        QVERIFY(other != nullptr);
        other->trigger();
        QCOMPARE(dialogStart, QColor(40, 50, 60));
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(button_->color(), QColor(1, 2, 3));

        // An invalid colour is the runner's way of saying cancel: no new report, and the colour
        // picked before stays.
        dialogAnswer = QColor(); // cancelled
        other->trigger();
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(button_->color(), QColor(1, 2, 3));
    }

    void settingTheColourReportsNothing() {
        QSignalSpy chosen(button_.get(), &CSkinColorButton::colorChosen);
        // Only a user's pick is reported; a caller that sets the colour gets no signal back.
        button_->setColor(Qt::green);
        QCOMPARE(chosen.size(), 0);
    }
};

QTEST_MAIN(TestSkinColorButton)
#include "tst_skin_color_button.moc"

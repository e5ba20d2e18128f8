// ctest-label: threaded
// Laid out for both languages: in Chinese and in English no two visible labels, buttons or boxes of a
// window overlap, and none is narrower than its text needs. The grey-level test window at a full screen
// and at its narrowest; the main window at 1600 x 1000 with a wiring file open and the desk's dock shown.

#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "grey_test_harness.h"
#include "gui_support.h"
#include "panes/port_info_view.h"
#include "ui/languages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTreeWidget>

#include <memory>
#include <mutex>

using namespace lumagrid;

namespace {

// A control the operator reads or works: labels, buttons, boxes and sliders. Parts of another control
// (a combo box's edit, a spin box's arrows) and editors inside a list are the control's own business.
bool IsControl(const QWidget* widget) {
    if (qobject_cast<const QLabel*>(widget) != nullptr) {
        const auto* label = static_cast<const QLabel*>(widget);
        return !label->text().isEmpty();
    }
    return qobject_cast<const QAbstractButton*>(widget) != nullptr ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QSlider*>(widget) != nullptr;
}

bool InsideAnotherControl(const QWidget* widget, const QWidget* window) {
    for (const QWidget* up = widget->parentWidget(); up != nullptr && up != window; up = up->parentWidget()) {
        if (qobject_cast<const QComboBox*>(up) != nullptr ||
            qobject_cast<const QAbstractSpinBox*>(up) != nullptr ||
            qobject_cast<const QAbstractItemView*>(up) != nullptr) {
            return true;
        }
    }
    return false;
}

// Where a widget paints: a label its text only (a label is often wider than its text, and a
// neighbour may sit in the empty part), any other control its whole rectangle. In the widget's pixels.
QRect Painted(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    if (label == nullptr || label->textFormat() == Qt::RichText) {
        return widget->rect();
    }
    QRect room =
        label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
    const int flags = static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0);
    return label->fontMetrics().boundingRect(room, flags, label->text()) & label->rect();
}

// The part of the widget that shows, in the window's coordinates: what it paints clipped by every
// parent's rectangle (a control scrolled out of view shows nothing).
QRect Shown(const QWidget* widget, const QWidget* window, const QRect& part) {
    QRect shown = part.translated(widget->mapTo(window, QPoint(0, 0)));
    for (const QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
        shown &= QRect(up->mapTo(window, QPoint(0, 0)), up->size());
        if (up == window) {
            break;
        }
    }
    return shown;
}

QString Describe(const QWidget* widget) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        text = label->text();
    } else if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        text = button->text();
    }
    return QStringLiteral("%1 \"%2\" %3")
        .arg(QLatin1String(widget->metaObject()->className()), text, widget->accessibleName());
}

struct Control {
    const QWidget* widget;
    QRect shown;   // what it paints, as far as it shows
    QRect visible; // its whole rectangle, as far as it shows
};

std::vector<Control> ShownControls(const QWidget* window) {
    std::vector<Control> controls;
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(window) || !IsControl(widget) || InsideAnotherControl(widget, window)) {
            continue;
        }
        const QRect shown = Shown(widget, window, Painted(widget));
        if (!shown.isEmpty()) {
            controls.push_back({widget, shown, Shown(widget, window, widget->rect())});
        }
    }
    return controls;
}

// Every pair of shown controls that overlap, one line each.
QStringList Overlaps(const QWidget* window) {
    const std::vector<Control> controls = ShownControls(window);
    QStringList found;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            if (controls[i].shown.intersects(controls[j].shown) &&
                !controls[i].widget->isAncestorOf(controls[j].widget) &&
                !controls[j].widget->isAncestorOf(controls[i].widget)) {
                found << Describe(controls[i].widget) + QStringLiteral(" overlaps ") +
                             Describe(controls[j].widget);
            }
        }
    }
    return found;
}

// The width a label or button needs to show its whole text; 0 for one without text. A push button's own
// size hint asks for a style's minimum width (80 px) that has nothing to do with its text.
int NeededWidth(const QWidget* widget) {
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        return label->wordWrap() ? 0 : label->minimumSizeHint().width();
    }
    if (const auto* push = qobject_cast<const QPushButton*>(widget)) {
        if (push->text().isEmpty()) {
            return 0;
        }
        QString text = push->text();
        text.remove(QLatin1Char('&'));
        const int margin = push->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
        return push->fontMetrics().horizontalAdvance(text) + 2 * margin;
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) {
        return button->text().isEmpty() ? 0 : button->sizeHint().width();
    }
    return 0;
}

// Every label and button narrower than its text: what it shows is cut off.
QStringList CutOff(const QWidget* window) {
    QStringList found;
    for (const Control& control : ShownControls(window)) {
        const int needed = NeededWidth(control.widget);
        if (control.visible.width() < needed || control.widget->width() < needed) {
            found << QStringLiteral("%1: %2 px of %3")
                         .arg(Describe(control.widget))
                         .arg(std::min(control.visible.width(), control.widget->width()))
                         .arg(needed);
        }
    }
    return found;
}

QString WiringFile() {
    static const testing::TempDir dir;
    static const QString path = [] {
        testing::WriteWiringFile(dir.File("demo.lpx"), testing::DemoLayout());
        return testing::PathText(dir, "demo.lpx");
    }();
    return path;
}

} // namespace

class TestLayoutLanguages : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        static testing::TempDir home;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(home.File("config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.File("data").string()));
    }

    void greyLevelWindow_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<bool>("narrowest");
        QTest::newRow("Chinese, 1600 x 1000") << false << false;
        QTest::newRow("English, 1600 x 1000") << true << false;
        QTest::newRow("Chinese, narrowest") << false << true;
        QTest::newRow("English, narrowest") << true << true;
    }

    void greyLevelWindow() {
        QFETCH(bool, english);
        QFETCH(bool, narrowest);
        const ui::InterfaceLanguage language(english ? ui::Language::English : ui::Language::Chinese);
        testing::GreyTestHarness h;
        GreyTestFrm& window = h.Open();
        window.setWindowState(Qt::WindowNoState);
        // The narrowest window that shows the whole panel: as wide as the panel's layout needs.
        const int width = narrowest ? h.Panel().minimumSizeHint().width() : 1600;
        window.resize(width, 1000);
        h.Flush();
        QCOMPARE(window.width(), width);
        QCOMPARE(english, h.Panel().startStopButton()->text() == QStringLiteral("Start"));
        const QStringList overlaps = Overlaps(&window);
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QLatin1Char('\n'))));
        const QStringList cut = CutOff(&window);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }

    void mainWindow_data() {
        QTest::addColumn<bool>("english");
        QTest::newRow("Chinese") << false;
        QTest::newRow("English") << true;
    }

    // The main window's panes at 1600 x 1000 with the desk's dock shown.
    void mainWindow() {
        QFETCH(bool, english);
        const ui::InterfaceLanguage language(english ? ui::Language::English : ui::Language::Chinese);
        testing::DatagramRecorder recorder;
        CLumagridDoc document(recorder.Opener());
        auto frame = std::make_unique<CMainFrame>(document, []() { return QStringList{"127.0.0.1"}; });
        frame->InitialUpdate();
        frame->resize(1600, 1000);
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
        QVERIFY(frame->portTree()->OpenWiring(WiringFile()));
        QTreeWidget* tree = frame->portTree()->tree();
        tree->setCurrentItem(tree->topLevelItem(0)->child(0));
        for (auto* dock : frame->findChildren<QDockWidget*>()) {
            dock->show();
        }
        testing::GreyTestHarness::Flush();
        const QStringList overlaps = Overlaps(frame.get());
        const QStringList cut = CutOff(frame.get());
        if (!overlaps.isEmpty() || !cut.isEmpty()) {
            qWarning("%s", qPrintable(QStringLiteral("found:\n") + (overlaps + cut).join(QLatin1Char('\n'))));
        }
        QVERIFY2(overlaps.isEmpty(), qPrintable(overlaps.join(QLatin1Char('\n'))));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QLatin1Char('\n'))));
    }
};

QTEST_MAIN(TestLayoutLanguages)
#include "tst_layout_languages.moc"

// ctest-label: threaded
// A bounded robustness run: random clicks, drags, keys and menu commands on whatever windows are open
// (the main window, the grey-level test window, message boxes and other dialogs; a file chooser is
// cancelled), with a wiring file loaded and the output streaming. Nothing may crash, hang or trip a
// sanitizer. The run lasts LUMAGRID_MONKEY_SECONDS (default 20) and is repeatable from
// LUMAGRID_MONKEY_SEED (default 12).
#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/port_info_view.h"
#include "recording_sink.h"
#include "ui/message_box.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QMap>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>
#include <random>

using namespace lumagrid;

namespace {

int EnvOr(const char* name, int fallback) {
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok ? v : fallback;
}

// Drives the windows one random gesture per step. A gesture that opens a modal window (a message box,
// the grey-level test, a colour dialog) runs a nested event loop; every step schedules the next before
// it acts (a repeating timer would not fire again inside its own slot), so the monkey goes on with the
// modal window until it closes.
class Monkey : public QObject {
public:
    Monkey(CMainFrame& frame, unsigned seed, int seconds, std::function<void()> everyStep)
        : frame_(&frame), random_(seed), seconds_(seconds), everyStep_(std::move(everyStep)) {}

    void Run() {
        clock_.start();
        QTimer::singleShot(0, this, &Monkey::Step);
        loop_.exec();
    }
    int gestures() const { return gestures_; }
    // Gestures per kind of window, for the log: shows which windows the run reached.
    QString Windows() const {
        QStringList parts;
        for (auto it = windows_.begin(); it != windows_.end(); ++it)
            parts << QStringLiteral("%1 %2").arg(it.key()).arg(it.value());
        return parts.join(QStringLiteral(", "));
    }

private:
    int Pick(int n) { return n <= 1 ? 0 : std::uniform_int_distribution<int>(0, n - 1)(random_); }

    // The window the operator could act on now: an open popup menu, else a modal window, else the main
    // window or another visible top-level window.
    QWidget* Target() {
        if (QWidget* popup = QApplication::activePopupWidget())
            return popup;
        if (QWidget* modal = QApplication::activeModalWidget())
            return modal;
        QList<QWidget*> windows;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isEnabled())
                windows << w;
        }
        return windows.isEmpty() ? nullptr : windows[Pick(static_cast<int>(windows.size()))];
    }

    QWidget* Part(QWidget* window) {
        QList<QWidget*> parts{window};
        for (QWidget* w : window->findChildren<QWidget*>()) {
            if (w->isVisible() && w->isEnabled() && w->width() > 0 && w->height() > 0)
                parts << w;
        }
        return parts[Pick(static_cast<int>(parts.size()))];
    }

    QPoint Anywhere(QWidget* w) { return {Pick(w->width()), Pick(w->height())}; }

    // QTest's click and key click send the release to the widget that took the press, even when the press
    // closed its window and deleted it: each half here goes only to a widget that is still there.
    static void Click(const QPointer<QWidget>& w, Qt::MouseButton button, Qt::KeyboardModifiers modifiers,
                      QPoint at) {
        if (w)
            QTest::mousePress(w, button, modifiers, at);
        if (w)
            QTest::mouseRelease(w, button, modifiers, at);
    }

    // Closes the popups and modal windows one per step; each nested loop then returns to its gesture.
    // true once nothing is left open and every gesture has returned.
    bool Finish() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            popup->close();
        } else if (QWidget* modal = QApplication::activeModalWidget()) {
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        } else if (depth_ == 0) {
            loop_.quit();
            return true;
        }
        return false;
    }

    void Step() {
        if (clock_.elapsed() > seconds_ * 1000 || depth_ > 3) {
            if (!Finish())
                QTimer::singleShot(1, this, &Monkey::Step);
            return;
        }
        QTimer::singleShot(1, this, &Monkey::Step);
        if (frame_.isNull())
            return;
        everyStep_();
        QWidget* window = Target();
        if (window == nullptr)
            return;
        ++gestures_;
        ++windows_[QString::fromLatin1(window->metaObject()->className())];
        ++depth_;
        Gesture(window);
        --depth_;
    }

    void Gesture(QWidget* window) {
        // Qt's file chooser browses the real file system (its context menu renames and deletes files): the
        // operator cancels it here rather than wander through this machine's folders.
        if (auto* chooser = qobject_cast<QFileDialog*>(window)) {
            chooser->reject();
            return;
        }
        QPointer<QWidget> part = Part(window);
        switch (Pick(10)) {
        case 0:
        case 1:
        case 2:
        case 3:
            Click(part, Pick(4) == 0 ? Qt::RightButton : Qt::LeftButton,
                  Pick(5) == 0 ? Qt::ControlModifier : Qt::NoModifier, Anywhere(part));
            break;
        case 4: {
            const QPoint from = Anywhere(part);
            QTest::mousePress(part, Qt::LeftButton, {}, from);
            for (int i = 0; i < 4 && part; ++i)
                QTest::mouseMove(part, Anywhere(part));
            if (part)
                QTest::mouseRelease(part, Qt::LeftButton, {}, Anywhere(part));
            break;
        }
        case 5: {
            const QPoint at = Anywhere(part);
            Click(part, Qt::LeftButton, {}, at);
            if (part)
                QTest::mouseDClick(part, Qt::LeftButton, {}, at); // the double-click event alone
            if (part)
                QTest::mouseRelease(part, Qt::LeftButton, {}, at);
            break;
        }
        case 6:
        case 7: {
            static const Qt::Key keys[] = {Qt::Key_Up,    Qt::Key_Down, Qt::Key_Left,     Qt::Key_Right,
                                           Qt::Key_Space, Qt::Key_Tab,  Qt::Key_Return,   Qt::Key_Escape,
                                           Qt::Key_Home,  Qt::Key_End,  Qt::Key_PageDown, Qt::Key_Delete,
                                           Qt::Key_A,     Qt::Key_1,    Qt::Key_0,        Qt::Key_Backspace};
            const QPointer<QWidget> focus = QApplication::focusWidget() != nullptr && Pick(2) == 0
                                                ? QApplication::focusWidget()
                                                : part.data();
            const Qt::Key key = keys[Pick(static_cast<int>(std::size(keys)))];
            if (focus)
                QTest::keyPress(focus, key);
            if (focus)
                QTest::keyRelease(focus, key);
            break;
        }
        case 8: {
            // A menu command of the main window (never one that leaves something: the run needs its window).
            QList<QAction*> actions;
            for (QAction* menu : frame_->menuBar()->actions()) {
                if (menu->menu() == nullptr)
                    continue;
                for (QAction* a : menu->menu()->actions()) {
                    if (!a->isSeparator() && a->isEnabled() && !a->text().contains(QStringLiteral("退出")))
                        actions << a;
                }
            }
            if (!actions.isEmpty())
                actions[Pick(static_cast<int>(actions.size()))]->trigger();
            break;
        }
        default: {
            // A push button or check box of the window, pressed as the operator would.
            QList<QAbstractButton*> buttons;
            for (QAbstractButton* b : window->findChildren<QAbstractButton*>()) {
                if (b->isVisible() && b->isEnabled())
                    buttons << b;
            }
            if (!buttons.isEmpty())
                Click(buttons[Pick(static_cast<int>(buttons.size()))], Qt::LeftButton, {}, {});
            break;
        }
        }
    }

    QPointer<CMainFrame> frame_;
    std::mt19937 random_;
    int seconds_;
    std::function<void()> everyStep_;
    QEventLoop loop_;
    QElapsedTimer clock_;
    int gestures_ = 0;
    QMap<QString, int> windows_;
    int depth_ = 0;
};

} // namespace

class TestRobustness : public QObject {
    Q_OBJECT

private slots:
    void randomGesturesOnEveryOpenWindowBreakNothing() {
        lumagrid::testing::TempDir dir;
        lumagrid::testing::WriteWiringFile(dir.File("layout.lpx"), lumagrid::testing::TwoControllers());
        lumagrid::testing::WriteWiringFile(dir.File("demo.lpx"), lumagrid::testing::DemoLayout());
        std::ofstream(dir.File("refused.lpx")) << "not a layout";
        const QStringList files{lumagrid::testing::PathText(dir, "layout.lpx"),
                                lumagrid::testing::PathText(dir, "demo.lpx"),
                                lumagrid::testing::PathText(dir, "refused.lpx"), QString()};

        lumagrid::testing::DatagramRecorder recorder;
        auto doc = std::make_unique<CLumagridDoc>(recorder.Opener());
        QPointer<CMainFrame> frame = new CMainFrame(*doc, []() { return QStringList{"127.0.0.1"}; });
        frame->InitialUpdate();
        frame->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame.data()));
        auto* tree = frame->findChild<CPortInfoView*>();
        QVERIFY(tree != nullptr);
        tree->SetFileChooser([&files, n = 0](QWidget*) mutable { return files[n++ % files.size()]; });
        QTest::mouseClick(tree->chooseButton(), Qt::LeftButton);
        QCOMPARE(doc->engine.controllers().size(), std::size_t{2});
        QVERIFY(doc->engine.networkOpen);

        // The run needs its window: "退出" is taken out of the menu (a click on it in an open menu would
        // otherwise close the window and leave the monkey nothing to act on).
        for (QAction* a : frame->findChildren<QAction*>()) {
            if (a->text() == QStringLiteral("退出(&X)"))
                a->setVisible(false);
        }
        // Message boxes are recorded, not shown.
        ui::MessageBoxInterceptor boxes;
        const unsigned seed = static_cast<unsigned>(EnvOr("LUMAGRID_MONKEY_SEED", 12));
        // The stream goes on all the time: the record is emptied as the run goes.
        Monkey monkey(*frame, seed, EnvOr("LUMAGRID_MONKEY_SECONDS", 20), [&recorder] { recorder.Take(); });
        monkey.Run();
        qInfo("seed %u: %d gestures (%s), %lld message boxes", seed, monkey.gestures(),
              qPrintable(monkey.Windows()), static_cast<long long>(boxes.texts().size()));
        QVERIFY(monkey.gestures() > 100);

        // Still a working application: the window is there and the engine streams when open.
        QVERIFY(!frame.isNull());
        const std::uint64_t passes = doc->engine.CompletedPasses();
        if (doc->engine.networkOpen && doc->engine.frameSize() > 0)
            QTRY_VERIFY(doc->engine.CompletedPasses() > passes);
        delete frame.data();
        doc.reset();
    }
};

QTEST_MAIN(TestRobustness)
#include "tst_robustness.moc"

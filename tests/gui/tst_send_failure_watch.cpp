// ctest-label: threaded
// The status-bar field that shows when the output's datagrams cannot be sent.
#include "app/send_failure_watch.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "pass_wait.h"
#include "recording_sink.h"

#include <QMainWindow>
#include <QStatusBar>
#include <QTest>

#include <thread>

using namespace lumagrid;

// Drives a document whose datagrams go to a recorder, so that sends can be made to fail and
// recover on demand. The sender thread runs the passes while the test thread waits for them, then
// calls Check() by hand and reads the field's text. The order matters: wiring first, then the
// endpoint, then at least one wait before each check, because the field can only show what
// finished passes have met.
class TestSendFailureWatch : public QObject {
    Q_OBJECT

private:
    // Waits until the sender thread has run `passes` more passes.
    static void Passes(const CLumagridDoc& doc, std::uint64_t passes) {
        // The callback runs the event loop for 10 ms at a time, so the window stays alive during
        // the wait.
        QVERIFY(lumagrid::testing::WaitForPasses(doc.engine, passes, std::chrono::seconds(5),
                                                 [] { QTest::qWait(10); }));
    }

private slots:
    void showsFailuresWhileTheyLastAndClearsWhenSendsGoThrough() {
        lumagrid::testing::DatagramRecorder recorder;
        CLumagridDoc doc(recorder.Opener());
        lumagrid::testing::TempDir dir;
        lumagrid::testing::WriteWiringFile(dir.File("layout.lpx"), lumagrid::testing::TwoControllers());
        {
            // The lock covers the loading alone and is released before the waits on the sender
            // thread.
            const std::lock_guard guard(doc.stateLock);
            QVERIFY(doc.LoadWiring(dir.File("layout.lpx").string()));
        }
        QMainWindow window;
        auto* watch = new SendFailureWatch(doc, window.statusBar());
        QCOMPARE(watch->objectName(), QStringLiteral("sendFailure"));
        QVERIFY(!watch->accessibleName().isEmpty());
        QCOMPARE(doc.engine.OpenEndpoint("127.0.0.1"), 0);
        Passes(doc, 2);
        watch->Check();
        QVERIFY(watch->text().isEmpty());

        recorder.FailSends(true);
        Passes(doc, 2);
        watch->Check();
        QVERIFY2(watch->text().startsWith(QStringLiteral("网络发送失败: ")), qPrintable(watch->text()));

        recorder.FailSends(false);
        Passes(doc, 2);
        watch->Check(); // the last pass before the switch may still have failed
        Passes(doc, 2);
        watch->Check();
        QVERIFY2(watch->text().isEmpty(), qPrintable(watch->text()));
        doc.engine.CloseEndpoint();
    }
};

QTEST_MAIN(TestSendFailureWatch)
#include "tst_send_failure_watch.moc"

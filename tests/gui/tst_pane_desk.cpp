// The phone's road to the commissioning pane's desk: a press on the phone runs the desk the pane shows,
// the pane redraws what the phone changed, and what the pane would ask the operator at the laptop is
// answered to the phone instead.
// ctest-label: threaded
#include "app/lumagrid_app.h"
#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "main_window_harness.h"
#include "panes/commissioning_pane.h"
#include "panes/readout_window.h"
#include "recording_sink.h"
#include "remote/remote_server.h"
#include "ui/message_box.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QSpinBox>
#include <QTreeWidget>
#include <QtTest>

#include <sqlite3.h>

#include <memory>
#include <mutex>

using namespace lumagrid;

class TestPaneDesk : public QObject, lumagrid::testing::MainWindowHarness {
    Q_OBJECT

private:
    CommissioningPane& pane() const { return *frame_->commissioningPane(); }
    commissioning::Desk& desk() const { return pane().desk(); }
    // What the phone is told of a result (empty: done).
    QString Told(const commissioning::DeskResult& result) const { return remote::Words(desk().Text(result)); }
    static constexpr commissioning::Caller kPhone = commissioning::Caller::Phone;

private slots:
    void initTestCase() { KeepSettingsApart(); }

    void init() {
        SetUpWindowTest();
        MakeWindow();
        Load("hall.lpx"); // the pane opens the record from the event loop
    }

    void cleanup() { TearDownWindowTest(); }

    void stepWithoutAPortChosenWalksTheFirstPort() {
        ui::MessageBoxInterceptor boxes;
        QCOMPARE(Told(desk().Step(2, kPhone)), QString());
        QCOMPARE(pane().session().mode(), commissioning::Session::Mode::Walk);
        QCOMPARE(pane().session().light(), 3);
        const commissioning::DeskState state = desk().State();
        QCOMPARE(state.mode, commissioning::Session::Mode::Walk);
        QCOMPARE(state.port.controller, 0);
        QCOMPARE(state.light, 3);
        QCOMPARE(pane().ReadoutText(), QStringLiteral("控制器 %1 · 端口 %2 · 灯 3 / %3")
                                           .arg(state.port.controller + 1)
                                           .arg(state.port.physicalPort + 1)
                                           .arg(state.port.lightCount));
        QVERIFY(boxes.texts().isEmpty());
    }

    void changesAtTheLaptopShowInTheState() {
        QCOMPARE(Told(desk().StartWalk(false, kPhone)), QString());
        pane().StepBy(4);
        QCOMPARE(desk().State().light, 5);
        pane().ToggleAutoStep();
        QVERIFY(desk().State().playing);
        QCOMPARE(Told(desk().TogglePlay(kPhone)), QString());
        QVERIFY(!pane().autoStepping());
        QCOMPARE(Told(desk().ShowPattern("colour-order", kPhone)), QString());
        QCOMPARE(desk().State().mode, commissioning::Session::Mode::Pattern);
        QCOMPARE(commissioning::PatternId(desk().State().pattern), std::string_view("colour-order"));
        QCOMPARE(Told(desk().ShowPattern("strobe", kPhone)), QStringLiteral("未知的图案"));
        desk().Leave();
        QCOMPARE(desk().State().mode, commissioning::Session::Mode::Idle);
    }

    void thePanesOwnStepsAreTold() {
        // The walk's own steps (the pane's timer) reach every listener of the desk, as the phones' server.
        std::vector<std::int32_t> lights;
        const int id = desk().AddListener([this, &lights](unsigned changes) {
            if ((changes & commissioning::Desk::kWalk) != 0U) {
                lights.push_back(desk().session().light());
            }
        });
        pane().findChild<QSpinBox*>(QStringLiteral("stepInterval"))->setValue(40);
        QCOMPARE(Told(desk().StartWalk(false, kPhone)), QString());
        lights.clear();
        pane().ToggleAutoStep();
        QTRY_VERIFY_WITH_TIMEOUT(lights.size() >= 3, 5000);
        desk().RemoveListener(id);
        QCOMPARE(lights[0], 2);
        QCOMPARE(lights[1], 3);
        QCOMPARE(lights[2], 4);
        // The readout followed each of them.
        QTRY_VERIFY(
            pane().readout()->text().contains(QStringLiteral("灯 %1 /").arg(desk().session().light())));
        pane().ToggleAutoStep();
        QVERIFY(!desk().playing());
    }

    void phoneChangesAreRedrawnByThePane() {
        QCOMPARE(Told(desk().StartWalk(false, kPhone)), QString());
        QCOMPARE(Told(desk().GoTo(7, kPhone)), QString());
        QVERIFY2(pane().readout()->text().contains(QStringLiteral("灯 7 /")),
                 qPrintable(pane().readout()->text()));
        pane().SetFullScreenReadout(true);
        desk().Leave(); // from a phone: the laptop's full-screen readout goes too
        QVERIFY(!pane().readoutWindow()->isVisible());
        QCOMPARE(pane().readout()->text(), pane().ReadoutText());
    }

    void aPortChosenAtTheLaptopIsTold() {
        // The phones hear of a port chosen in the tree (here by the keyboard, which the desk does not
        // see), without asking.
        unsigned told = 0;
        const int id = desk().AddListener([&told](unsigned changes) { told |= changes; });
        QTreeWidget* tree = frame_->findChild<QTreeWidget*>();
        QVERIFY(tree != nullptr);
        tree->setCurrentItem(tree->topLevelItem(1)->child(0));
        QTRY_VERIFY((told & commissioning::Desk::kPort) != 0U);
        desk().RemoveListener(id);
        QCOMPARE(desk().State().port.controller, 1);
        QCOMPARE(pane().ReadoutText(), QStringLiteral("控制器 2 · 端口 %1 · %2 灯")
                                           .arg(desk().State().port.physicalPort + 1)
                                           .arg(desk().State().port.lightCount));
    }

    void marksGoToTheRecordAndNeverAskAtTheLaptop() {
        ui::MessageBoxInterceptor boxes;
        QCOMPARE(Told(desk().StartWalk(false, kPhone)), QString());
        const commissioning::DeskState first = desk().State();
        QCOMPARE(Told(desk().MarkFault("light 7 dark", kPhone)), QString());
        const auto record = pane().RecordOf(first.port.controller, first.port.physicalPort);
        QVERIFY(record.has_value());
        QCOMPARE(record->status, commissioning::PortStatus::Fault);
        QCOMPARE(record->note, std::string("light 7 dark"));
        QCOMPARE(record->source, commissioning::MarkSource::Phone);
        QCOMPARE(desk().State().progress.tested(), 1);
        // Every port marked: "next untested" says so to the phone, with no box at the laptop.
        for (int i = 0; i < desk().State().progress.total(); ++i) {
            desk().NextUntested();
            desk().MarkOk(kPhone);
        }
        QCOMPARE(desk().State().progress.tested(), desk().State().progress.total());
        QCOMPARE(Told(desk().NextUntested()), QStringLiteral("所有端口都已验证。"));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QStringLiteral(" | "))));
    }

    void notesFromAPhoneShowAsPlainText_data() {
        QTest::addColumn<QString>("note");
        QTest::newRow("image of a device") << QStringLiteral("<b>x</b><img src=\"/dev/zero\">");
        QTest::newRow("link") << QStringLiteral("<a href=\"http://evil.example\">look</a>");
        QTest::newRow("font") << QStringLiteral("<font size=72 color=red>BIG</font>");
        QTest::newRow("entity") << QStringLiteral("&lt;not a tag&gt; &amp;");
    }

    void notesFromAPhoneShowAsPlainText() {
        QFETCH(QString, note);
        ui::MessageBoxInterceptor boxes;
        QCOMPARE(Told(desk().StartWalk(false, kPhone)), QString());
        QCOMPARE(Told(desk().MarkFault(note.toStdString(), kPhone)), QString());
        QCoreApplication::processEvents();
        auto* status = pane().findChild<QLabel*>(QStringLiteral("portStatus"));
        QVERIFY(status != nullptr);
        QVERIFY(status->text().endsWith(note));
        // Every label that shows the note shows it as it was typed, never as markup.
        int showing = 0;
        for (const QLabel* label : frame_->findChildren<QLabel*>()) {
            if (label->text().contains(note)) {
                ++showing;
                QVERIFY2(label->textFormat() == Qt::PlainText, qPrintable(label->objectName()));
            }
        }
        QVERIFY(showing >= 1);
        QVERIFY(boxes.texts().isEmpty());
    }

    void failedMarkIsToldToThePhoneAtOnce() {
        ui::MessageBoxInterceptor boxes;
        QVERIFY(pane().database() != nullptr);
        QCOMPARE(Told(desk().StartWalk(false, kPhone)), QString());
        // Another process holds the record: every write waits for its lock and then fails.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(pane().database()->path().c_str(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const commissioning::DeskState before = desk().State();
        const QString answer = Told(desk().MarkOk(kPhone));
        const QString fault = Told(desk().MarkFault("dark", kPhone));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // The phone hears why, and nobody at the laptop had to close a box first.
        QVERIFY2(answer.startsWith(QStringLiteral("记录未保存：")) &&
                     answer.contains(QStringLiteral("locked")),
                 qPrintable(answer));
        QVERIFY2(fault.contains(QStringLiteral("locked")), qPrintable(fault));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QStringLiteral(" | "))));
        QCOMPARE(desk().State().progress.tested(), before.progress.tested());
        QVERIFY(desk().State().port == before.port); // not moved on: the port was not marked
        // The laptop shows it in the desk, without stopping anyone.
        auto* problem = pane().findChild<QLabel*>(QStringLiteral("markProblem"));
        QVERIFY(problem != nullptr);
        QVERIFY(!problem->isHidden());
        QCOMPARE(problem->textFormat(), Qt::PlainText);
        QVERIFY(problem->text().contains(QStringLiteral("locked")));
        // Once the record is free again the mark is saved and the problem line goes.
        QCOMPARE(Told(desk().MarkOk(kPhone)), QString());
        QCOMPARE(desk().State().progress.tested(), before.progress.tested() + 1);
        QVERIFY(problem->isHidden());
        QVERIFY(boxes.texts().isEmpty());
    }

    void failedMarkAtTheLaptopIsShownToTheOperator() {
        ui::MessageBoxInterceptor boxes;
        QCOMPARE(Told(desk().StartWalk(false, kPhone)), QString());
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(pane().database()->path().c_str(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        QVERIFY(!pane().MarkOk());
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // The operator pressed the button: told in a box, and in the desk's problem line.
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY(boxes.texts().front().startsWith(QStringLiteral("记录未保存：")));
        QVERIFY(!pane().findChild<QLabel*>(QStringLiteral("markProblem"))->isHidden());
    }

    void theMenuOpensRemoteControl() {
        CLumagridApp app(recorder_->Opener());
        QVERIFY(app.InitInstance());
        QMenu* menu = app.mainFrame()->commissioningPane()->menu();
        QAction* entry = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("远程控制…")) {
                entry = action;
            }
        }
        QVERIFY(entry != nullptr);
        QVERIFY(!app.remoteServer().isListening()); // off until asked for
    }
};

QTEST_MAIN(TestPaneDesk)
#include "tst_pane_desk.moc"

// The phone page's view of the commissioning pane: a press on the phone runs the pane's own operation,
// and what the pane would ask the operator at the laptop is answered to the phone instead.
// ctest-label: threaded
#include "app/lumagrid_app.h"
#include "app/main_frame.h"
#include "app/pane_desk.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/commissioning_pane.h"
#include "recording_sink.h"
#include "remote/remote_server.h"
#include "ui/message_box.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QtTest>

#include <sqlite3.h>

#include <memory>
#include <mutex>

using namespace lumagrid;

class TestPaneDesk : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<lumagrid::testing::TempDir> dir_;
    std::unique_ptr<lumagrid::testing::DatagramRecorder> recorder_;
    std::unique_ptr<CLumagridDoc> doc_;
    QPointer<CMainFrame> frame_;
    std::unique_ptr<PaneDesk> desk_;

    CommissioningPane& pane() const { return *frame_->commissioningPane(); }

private slots:
    void initTestCase() {
        static lumagrid::testing::TempDir home;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(home.File("config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.File("data").string()));
    }

    void init() {
        dir_ = std::make_unique<lumagrid::testing::TempDir>();
        recorder_ = std::make_unique<lumagrid::testing::DatagramRecorder>();
        doc_ = std::make_unique<CLumagridDoc>(recorder_->Opener());
        frame_ = new CMainFrame(*doc_, []() { return QStringList{"127.0.0.1"}; });
        frame_->InitialUpdate();
        lumagrid::testing::WriteWiringFile(dir_->File("hall.lpx"), lumagrid::testing::TwoControllers());
        {
            const std::lock_guard guard(doc_->stateLock);
            QVERIFY(doc_->LoadWiring(dir_->File("hall.lpx").string()));
        }
        QCoreApplication::processEvents(); // the pane opens the record from the event loop
        desk_ = std::make_unique<PaneDesk>(*doc_, pane());
    }

    void cleanup() {
        desk_.reset();
        delete frame_.data();
        doc_.reset();
        recorder_.reset();
        dir_.reset();
    }

    void stepWithoutAPortChosenWalksTheFirstPort() {
        ui::MessageBoxInterceptor boxes;
        QCOMPARE(desk_->Step(2), QString());
        QCOMPARE(pane().session().mode(), commissioning::Session::Mode::Walk);
        QCOMPARE(pane().session().light(), 3);
        const remote::DeskState state = desk_->State();
        QCOMPARE(state.mode, QStringLiteral("walk"));
        QCOMPARE(state.controller, 1);
        QCOMPARE(state.light, 3);
        QCOMPARE(pane().ReadoutText(), QStringLiteral("控制器 %1 · 端口 %2 · 灯 3 / %3")
                                           .arg(state.controller)
                                           .arg(state.port)
                                           .arg(state.count));
        QVERIFY(boxes.texts().isEmpty());
    }

    void changesAtTheLaptopShowInTheState() {
        QCOMPARE(desk_->StartWalk(), QString());
        pane().StepBy(4);
        QCOMPARE(desk_->State().light, 5);
        pane().ToggleAutoStep();
        QVERIFY(desk_->State().playing);
        QCOMPARE(desk_->TogglePlay(), QString());
        QVERIFY(!pane().autoStepping());
        QCOMPARE(desk_->ShowPattern(QStringLiteral("colour-order")), QString());
        QCOMPARE(desk_->State().pattern, QStringLiteral("colour-order"));
        QCOMPARE(desk_->ShowPattern(QStringLiteral("strobe")), QStringLiteral("未知的图案"));
        QCOMPARE(desk_->Leave(), QString());
        QCOMPARE(desk_->State().mode, QStringLiteral("idle"));
    }

    void marksGoToTheRecordAndNeverAskAtTheLaptop() {
        ui::MessageBoxInterceptor boxes;
        QCOMPARE(desk_->StartWalk(), QString());
        const remote::DeskState first = desk_->State();
        QCOMPARE(desk_->MarkFault(QStringLiteral("light 7 dark")), QString());
        const auto record = pane().RecordOf(first.controller - 1, first.port - 1);
        QVERIFY(record.has_value());
        QCOMPARE(record->status, commissioning::PortStatus::Fault);
        QCOMPARE(record->note, std::string("light 7 dark"));
        QCOMPARE(desk_->State().verified, 1);
        // Every port marked: "next untested" says so to the phone, with no box at the laptop.
        for (int i = 0; i < desk_->State().total; ++i) {
            desk_->NextUntested();
            desk_->MarkOk();
        }
        QCOMPARE(desk_->State().verified, desk_->State().total);
        QCOMPARE(desk_->NextUntested(), QStringLiteral("所有端口都已验证。"));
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
        QCOMPARE(desk_->StartWalk(), QString());
        QCOMPARE(desk_->MarkFault(note), QString());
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
        QCOMPARE(desk_->StartWalk(), QString());
        // Another process holds the record: every write waits for its lock and then fails.
        sqlite3* other = nullptr;
        QCOMPARE(sqlite3_open(pane().database()->path().c_str(), &other), SQLITE_OK);
        QCOMPARE(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
        const remote::DeskState before = desk_->State();
        const QString answer = desk_->MarkOk();
        const QString fault = desk_->MarkFault(QStringLiteral("dark"));
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        // The phone hears why, and nobody at the laptop had to close a box first.
        QVERIFY2(answer.startsWith(QStringLiteral("记录未保存：")) &&
                     answer.contains(QStringLiteral("locked")),
                 qPrintable(answer));
        QVERIFY2(fault.contains(QStringLiteral("locked")), qPrintable(fault));
        QVERIFY2(boxes.texts().isEmpty(), qPrintable(boxes.texts().join(QStringLiteral(" | "))));
        QCOMPARE(desk_->State().verified, before.verified);
        QCOMPARE(desk_->State().port, before.port); // not moved on: the port was not marked
        // The laptop shows it in the desk, without stopping anyone.
        auto* problem = pane().findChild<QLabel*>(QStringLiteral("markProblem"));
        QVERIFY(problem != nullptr);
        QVERIFY(!problem->isHidden());
        QCOMPARE(problem->textFormat(), Qt::PlainText);
        QVERIFY(problem->text().contains(QStringLiteral("locked")));
        // Once the record is free again the mark is saved and the problem line goes.
        QCOMPARE(desk_->MarkOk(), QString());
        QCOMPARE(desk_->State().verified, before.verified + 1);
        QVERIFY(problem->isHidden());
        QVERIFY(boxes.texts().isEmpty());
    }

    void failedMarkAtTheLaptopIsShownToTheOperator() {
        ui::MessageBoxInterceptor boxes;
        QCOMPARE(desk_->StartWalk(), QString());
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

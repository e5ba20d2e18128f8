// A mark is never lost: the application keeps marking while its export dialog looks into the record's
// folder and another program (lumagrid-cli report) opens and closes the record; then the application is
// killed with SIGKILL. Every mark it made must be in the record. The application runs as a child process
// of this test (the same program started with --application), so that it can really be killed.

#include "app/main_frame.h"
#include "commissioning/record_db.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/commissioning_pane.h"
#include "recording_sink.h"

#include <QApplication>
#include <QFileDialog>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <string>

using namespace lumagrid;
namespace cm = lumagrid::commissioning;

namespace {

void ChoosePort(CLumagridDoc& doc, int controller, int port) {
    const std::lock_guard guard(doc.stateLock);
    doc.SelectPort(
        *doc.nodes()[static_cast<std::size_t>(controller)]->children[static_cast<std::size_t>(port)]);
}

void Say(const char* line) {
    std::cout << line << std::endl;
}

// The application's side: marks a port, opens the export dialog on the record's folder and cancels it,
// says "ready", waits for a line, marks two more ports, says "marked" and waits to be killed.
int RunApplication(int argc, char** argv, const std::string& wiring) {
    QApplication app(argc, argv);
    testing::DatagramRecorder recorder;
    CLumagridDoc doc(recorder.Opener());
    CMainFrame frame(doc, []() { return QStringList{"127.0.0.1"}; });
    frame.InitialUpdate();
    frame.show();
    {
        const std::lock_guard guard(doc.stateLock);
        if (!doc.LoadWiring(wiring)) {
            return 3;
        }
    }
    QCoreApplication::processEvents();
    CommissioningPane* desk = frame.commissioningPane();
    ChoosePort(doc, 0, 0);
    if (!desk->MarkOk()) {
        return 4;
    }
    // The export dialog lists the wiring file's folder (and reads the files in it to tell their types),
    // then the operator cancels it.
    QTimer::singleShot(1500, &app, []() {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
        }
    });
    if (desk->ExportReport()) {
        return 5;
    }
    Say("ready");
    std::string line;
    std::getline(std::cin, line);
    ChoosePort(doc, 0, 1);
    if (!desk->MarkFault(QStringLiteral("after the report"))) {
        return 6;
    }
    ChoosePort(doc, 1, 0);
    if (!desk->MarkOk()) {
        return 7;
    }
    Say("marked");
    std::getline(std::cin, line);
    return 8;
}

bool AwaitLine(QProcess& process, const QByteArray& line) {
    while (process.state() == QProcess::Running) {
        if (process.canReadLine()) {
            if (process.readLine().trimmed() == line) {
                return true;
            }
            continue;
        }
        if (!process.waitForReadyRead(30000)) {
            return false;
        }
    }
    return false;
}

} // namespace

class TestRecordSurvives : public QObject {
    Q_OBJECT

private slots:
    void everyMarkSurvivesADialogAReportAndAKill() {
        testing::TempDir dir;
        const std::filesystem::path wiring = dir.File("hall.lpx");
        testing::WriteWiringFile(wiring, testing::TwoControllers());
        const QString wiringText = QString::fromStdString(wiring.string());

        QProcess application;
        application.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString(dir.File("config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString(dir.File("data").string()));
        application.setProcessEnvironment(environment);
        application.start(QCoreApplication::applicationFilePath(), {"--application", wiringText});
        QVERIFY(application.waitForStarted());
        QVERIFY2(AwaitLine(application, "ready"), "the application did not mark and cancel the dialog");

        QProcess report;
        report.start(QStringLiteral(LUMAGRID_CLI),
                     {"report", wiringText, "--csv", QString::fromStdString(dir.File("x.csv").string())});
        QVERIFY(report.waitForFinished(60000));
        QCOMPARE(report.exitCode(), 0);
        const std::string log = cm::RecordDatabase::BesidePath(wiring.string()) + "-wal";
        QVERIFY2(std::filesystem::exists(log), "the report removed the log of the running application");

        application.write("go on\n");
        QVERIFY2(AwaitLine(application, "marked"), "the application did not mark after the report");
        application.kill(); // SIGKILL: nothing is closed or flushed
        QVERIFY(application.waitForFinished(10000));
        QCOMPARE(application.exitStatus(), QProcess::CrashExit);

        cm::RecordDatabase::OpenError error;
        auto database = cm::RecordDatabase::Open(wiring.string(), error);
        QVERIFY2(database != nullptr, error.message.c_str());
        const auto records = cm::PortRecordTable(*database).All();
        QCOMPARE(records.size(), std::size_t{3});
        QCOMPARE(records[0].status, cm::PortStatus::Ok);
        QCOMPARE(records[1].status, cm::PortStatus::Fault);
        QCOMPARE(records[1].note, std::string("after the report"));
        QCOMPARE(records[2].controller, 1);
        QCOMPARE(records[2].status, cm::PortStatus::Ok);
    }
};

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[1]) == "--application") {
        return RunApplication(argc, argv, argv[2]);
    }
    QApplication app(argc, argv);
    TestRecordSurvives test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_record_survives.moc"

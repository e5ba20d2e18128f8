// ctest-label: threaded
// The report exported from the window (调试 > 导出报告…): the file dialog, the HTML in the interface's
// language and the CSV beside it, and a box that names both files or says why they were not written.

#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "panes/commissioning_pane.h"
#include "recording_sink.h"
#include "ui/languages.h"
#include "ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPointer>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>

using namespace lumagrid;

namespace {

std::string Slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

QString Text(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Answers the next file dialog: chooses `path`, or cancels when it is empty. `selectFile` leaves the
// name field alone once that field has the focus (the window's activation decides when), so the name is
// typed into the field as well, and the dialog is accepted only when it would return `path`.
void AnswerFileDialog(const QString& path) {
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, path]() {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        if (path.isEmpty()) {
            timer->deleteLater();
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
            name->setText(QFileInfo(path).fileName());
        }
        if (dialog->selectedFiles() != QStringList{path}) {
            return; // the folder is still being shown: try again on the next tick
        }
        timer->deleteLater();
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog narrows accept to protected
    });
    timer->start(10);
}

} // namespace

class TestReportExport : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<testing::TempDir> dir_;
    std::unique_ptr<testing::DatagramRecorder> recorder_;
    std::unique_ptr<CLumagridDoc> doc_;
    QPointer<CMainFrame> frame_;

    CommissioningPane* desk() const { return frame_->commissioningPane(); }

    // The main window with a wiring file loaded and a fault marked on its first port.
    void StartMarked() {
        frame_ = new CMainFrame(*doc_, []() { return QStringList{"127.0.0.1"}; });
        frame_->InitialUpdate();
        frame_->show();
        QVERIFY(QTest::qWaitForWindowExposed(frame_.data()));
        testing::WriteWiringFile(dir_->File("hall.lpx"), testing::TwoControllers());
        {
            const std::lock_guard guard(doc_->stateLock);
            QVERIFY(doc_->LoadWiring(dir_->File("hall.lpx").string()));
            doc_->SelectPort(*doc_->nodes()[0]->children[0]);
        }
        QCoreApplication::processEvents(); // the record opens from the event loop
        QVERIFY(desk()->MarkFault(QStringLiteral("dark")));
    }

    QAction* ExportAction() const { return desk()->findChild<QAction*>(QStringLiteral("exportReport")); }

private slots:
    void initTestCase() {
        static testing::TempDir home;
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           QString::fromStdString(home.File("config").string()));
        qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.File("data").string()));
    }

    void init() {
        dir_ = std::make_unique<testing::TempDir>();
        recorder_ = std::make_unique<testing::DatagramRecorder>();
        doc_ = std::make_unique<CLumagridDoc>(recorder_->Opener());
    }

    void cleanup() {
        delete frame_.data();
        doc_.reset();
        recorder_.reset();
        dir_.reset();
    }

    void fromTheMenuBothFilesAreNamed_data() {
        QTest::addColumn<bool>("english");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("status");
        QTest::newRow("Chinese") << false << "<h1>调试报告</h1>"
                                 << "<td class=\"fault\">故障</td>";
        QTest::newRow("English") << true << "<h1>Commissioning report</h1>"
                                 << "<td class=\"fault\">Fault</td>";
    }

    void fromTheMenuBothFilesAreNamed() {
        QFETCH(bool, english);
        QFETCH(QString, heading);
        QFETCH(QString, status);
        const ui::InterfaceLanguage language(english ? ui::Language::English : ui::Language::Chinese);
        ui::MessageBoxInterceptor boxes;
        StartMarked();
        const auto html = dir_->File("handover.html");
        const auto csv = dir_->File("handover.csv");
        AnswerFileDialog(Text(html));
        ExportAction()->trigger();

        const QString report = QString::fromStdString(Slurp(html));
        QVERIFY2(report.contains(heading), qPrintable(report.left(600)));
        QVERIFY(report.contains(status));
        QCOMPARE(report.contains(QStringLiteral("lang=\"en\"")), english);
        QVERIFY(Slurp(csv).find("1,1,120,fault,,dark,") != std::string::npos);
        QCOMPARE(boxes.texts().size(), 1);
        const QString box = boxes.texts().front();
        QVERIFY2(box.contains(Text(html)) && box.contains(Text(csv)), qPrintable(box));
        QCOMPARE(box.contains(QStringLiteral("written")), english);
    }

    void cancellingTheDialogWritesNothing() {
        ui::MessageBoxInterceptor boxes;
        StartMarked();
        AnswerFileDialog({});
        ExportAction()->trigger();
        QCOMPARE(boxes.texts(), QStringList());
        int written = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir_->File("hall.lpx").parent_path())) {
            written += entry.path().extension() == ".html" || entry.path().extension() == ".csv" ? 1 : 0;
        }
        QCOMPARE(written, 0);
    }

    // The box says what was not written and why; what was written is named.
    void aFailureSaysWhy_data() {
        QTest::addColumn<QString>("html");
        QTest::addColumn<bool>("csvInTheWay");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("no such folder")
            << "missing/r.html" << false << QStringList{"报告未写入：", "missing/r.html", "No such file"};
        QTest::newRow("a folder where the CSV goes")
            << "r.html" << true << QStringList{"报告已写入 ", "r.html", "CSV 未写入：", "r.csv"};
    }

    void aFailureSaysWhy() {
        QFETCH(QString, html);
        QFETCH(bool, csvInTheWay);
        QFETCH(QStringList, said);
        ui::MessageBoxInterceptor boxes;
        StartMarked();
        if (csvInTheWay) {
            std::filesystem::create_directory(dir_->File("r.csv"));
        }
        QVERIFY(!desk()->ExportReport(Text(dir_->File(html.toStdString()))));
        QCOMPARE(boxes.texts().size(), 1);
        for (const QString& part : said) {
            QVERIFY2(boxes.texts().front().contains(part), qPrintable(boxes.texts().front()));
        }
        QCOMPARE(std::filesystem::exists(dir_->File("r.html")), csvInTheWay);
    }
};

QTEST_MAIN(TestReportExport)
#include "tst_report_export.moc"

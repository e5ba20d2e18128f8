// The camera check's window against the simulated camera: the facade's lights on the group, the camera's
// pictures over HTTP. A check with faults shows them in the result list and on the canvas; "记录" keeps
// them in the record and marks the faulty ports; the report shows them; Cancel gives the lights back at
// once. Runs only in a loopback-only namespace (tools/netns-run).
// ctest-label: threaded
// ctest-resource-lock: multicast
#include "camera/gui/camera_check_dialog.h"
#include "camera/gui/camera_preview.h"
#include "camera/gui/camera_verdict_overlay.h"
#include "canvas/canvas.h"
#include "commissioning/desk.h"
#include "commissioning/report.h"
#include "document/lumagrid_doc.h"

#include "netns_guard.h"
#include "pass_wait.h"
#include "simulated_camera.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QThread>
#include <QTreeWidget>

#include <algorithm>
#include <memory>

namespace lumagrid::camera {

namespace cm = commissioning;
using testing::AsBuilt;
using testing::CameraBehaviour;
using testing::SimulatedCamera;

// The facade's ports in plan order.
constexpr std::size_t kC1P1 = 0, kC1P3 = 2, kC1P4 = 3, kC2P2 = 5, kC2P4 = 7;

class TstCameraCheckDialog : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void faultsShowInTheListAndOnTheCanvas();
    void recordKeepsTheCheckAndMarksThePorts();
    void walkStartsAtTheFirstFaultyLight();
    void cancelGivesTheLightsBackAtOnce();
    void previewShowsTheCameraUntilTheCheckStarts();
    void previewOfAnUnusableCameraSaysWhy();
    void unusableCameraSaysWhyAndRestoresTheLights_data();
    void unusableCameraSaysWhyAndRestoresTheLights();
    void phoneCameraIsOfferedOnlyWhenGiven_data();
    void phoneCameraIsOfferedOnlyWhenGiven();

private:
    // Opens the facade, its record and the network, and starts the camera in front of it as built.
    void Open(const AsBuilt& built);
    void RunCheck();
    QTreeWidgetItem* Row(const QString& port) const;
    QStringList Findings(const QString& port) const;
    std::vector<LightColor> SentNow() const;

    lumagrid::testing::WiringSpec spec_ = testing::FacadeSpec(12);
    CheckLights plan_ = testing::PlanOf(spec_);
    std::unique_ptr<lumagrid::testing::TempDir> dir_;
    std::unique_ptr<CLumagridDoc> document_;
    std::unique_ptr<cm::Desk> desk_;
    std::unique_ptr<CCanvas> canvas_;
    std::unique_ptr<SimulatedCamera> camera_;
    std::unique_ptr<CameraCheckDialog> dialog_;
};

void TstCameraCheckDialog::initTestCase() {
    const std::string others = lumagrid::testing::NonLoopbackInterfaces();
    if (!others.empty()) {
        QFAIL(("refusing to send beside " + others + "; run the tests through tools/netns-run").c_str());
    }
}

void TstCameraCheckDialog::init() {
    dir_ = std::make_unique<lumagrid::testing::TempDir>();
    setenv("XDG_DATA_HOME", (dir_->path() / "data").c_str(), 1);
}

void TstCameraCheckDialog::cleanup() {
    dialog_.reset();
    canvas_.reset();
    desk_.reset();
    camera_.reset();
    document_.reset();
    dir_.reset();
}

void TstCameraCheckDialog::Open(const AsBuilt& built) {
    const auto file = dir_->File("facade.lpx");
    lumagrid::testing::WriteWiringFile(file, spec_);
    document_ = std::make_unique<CLumagridDoc>();
    QVERIFY(document_->LoadWiring(file.string()));
    desk_ = std::make_unique<cm::Desk>(*document_);
    desk_->OpenRecord();
    desk_->SetOperator("Mei");
    QVERIFY(desk_->records() != nullptr);
    QCOMPARE(document_->OpenNetwork("127.0.0.1"), 0);
    canvas_ = std::make_unique<CCanvas>();
    canvas_->SetDocument(document_.get());
    canvas_->resize(400, 200);
    camera_ = std::make_unique<SimulatedCamera>(spec_, built, testing::FacadeView(12, 8), CameraBehaviour{});
    std::string error;
    QVERIFY2(camera_->Start(error), error.c_str());
    dialog_ = std::make_unique<CameraCheckDialog>(*document_, *desk_, canvas_.get(), CameraOpener{});
    dialog_->SetCameraAddress(QString::fromStdString(camera_->url()));
}

void TstCameraCheckDialog::RunCheck() {
    QSignalSpy ended(dialog_.get(), &CameraCheckDialog::CheckEnded);
    dialog_->StartCheck();
    QVERIFY(dialog_->running());
    QVERIFY(ended.wait(60'000));
    QVERIFY2(dialog_->result().has_value(), qPrintable(dialog_->statusLabel()->text()));
}

QTreeWidgetItem* TstCameraCheckDialog::Row(const QString& port) const {
    QTreeWidget* list = dialog_->resultList();
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        if (list->topLevelItem(i)->text(0) == port) {
            return list->topLevelItem(i);
        }
    }
    return nullptr;
}

QStringList TstCameraCheckDialog::Findings(const QString& port) const {
    QStringList out;
    if (QTreeWidgetItem* row = Row(port)) {
        for (int i = 0; i < row->childCount(); ++i) {
            out << row->child(i)->text(0);
        }
    }
    return out;
}

std::vector<LightColor> TstCameraCheckDialog::SentNow() const {
    lumagrid::testing::WaitForPasses(document_->engine, 3);
    // The camera is some way behind the wire: let what was sent arrive.
    QTest::qWait(200);
    return camera_->LastSent();
}

void TstCameraCheckDialog::faultsShowInTheListAndOnTheCanvas() {
    AsBuilt built(plan_);
    built.Swap(plan_, kC1P1, kC1P3).Missing(plan_, kC1P4, {3}).DeadFrom(plan_, kC2P4, 9);
    built.Order(plan_, kC2P2, "BRG");
    Open(built);
    RunCheck();
    QCOMPARE(dialog_->resultList()->topLevelItemCount(), 8);
    QCOMPARE(Findings("控制器 1 · 端口 1"), QStringList{"端口 1 与端口 3 数据线对调"});
    QCOMPARE(Findings("控制器 1 · 端口 3"), QStringList{"端口 3 与端口 1 数据线对调"});
    QCOMPARE(Findings("控制器 1 · 端口 4"), QStringList{"第 3 灯不亮"});
    QCOMPARE(Findings("控制器 2 · 端口 2"), QStringList{"色序为 BRG"});
    QCOMPARE(Findings("控制器 2 · 端口 4"), QStringList{"从第 9 灯起不亮"});
    QCOMPARE(Row("控制器 1 · 端口 2")->text(1), QString("正常"));
    QCOMPARE(Row("控制器 1 · 端口 2")->childCount(), 0);
    QCOMPARE(dialog_->progressBar()->value(), dialog_->progressBar()->maximum());
    QVERIFY(!dialog_->annotated().isNull());

    // The canvas: controller 1's port 4 made current, its dots ringed by verdict, the dark one says so.
    document_->SelectPort(*document_->nodes()[0]->children[3]);
    canvas_->RebuildBuffer();
    auto* overlay = canvas_->findChild<CameraVerdictOverlay*>();
    QVERIFY(overlay != nullptr);
    QVERIFY(overlay->isVisible() || !canvas_->isVisible());
    QCOMPARE(overlay->VerdictOf(3), std::optional(cm::LightVerdict::Fault));
    QCOMPARE(overlay->VerdictOf(2), std::optional(cm::LightVerdict::Ok));
    const canvas::Box cell = canvas_->Geometry().CellBox(3);
    QCOMPARE(overlay->ToolTipAt({(cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2}),
             QString("不亮"));
    const canvas::Box ok = canvas_->Geometry().CellBox(2);
    QCOMPARE(overlay->ToolTipAt({(ok.left + ok.right) / 2, (ok.top + ok.bottom) / 2}), QString());
    document_->SelectPort(*document_->nodes()[1]->children[3]);
    QCOMPARE(overlay->VerdictOf(8), std::optional(cm::LightVerdict::Ok));
    QCOMPARE(overlay->VerdictOf(9), std::optional(cm::LightVerdict::Fault));

    // The lights show what they showed before the check: dark after a fresh load.
    const std::vector<LightColor> sent = SentNow();
    QVERIFY(!sent.empty());
    QVERIFY(sent == std::vector<LightColor>(sent.size(), 0));
}

void TstCameraCheckDialog::recordKeepsTheCheckAndMarksThePorts() {
    AsBuilt built(plan_);
    built.Missing(plan_, kC1P4, {3}).DeadFrom(plan_, kC2P4, 9);
    Open(built);
    RunCheck();
    QVERIFY(dialog_->RecordCheck());
    QVERIFY2(!dialog_->RecordCheck(), "recorded once");
    const std::vector<cm::CameraCheck> checks = cm::CameraCheckTable(*desk_->database()).All();
    QCOMPARE(checks.size(), std::size_t{1});
    QCOMPARE(checks[0].operatorName, std::string("Mei"));
    QCOMPARE(checks[0].ports.size(), std::size_t{8});
    QCOMPARE(checks[0].ports[kC1P4].findings.size(), std::size_t{1});
    QCOMPARE(checks[0].ports[kC1P4].findings[0].lights, std::vector<std::int32_t>{3});
    QCOMPARE(checks[0].ports[kC2P4].FirstFault(), 9);
    QVERIFY(
        QImage::fromData(checks[0].picturePng.data(), static_cast<int>(checks[0].picturePng.size()), "PNG")
            .size() == dialog_->annotated().size());

    // The faulty ports are marked as faults with their findings; the clean ones are left to the operator.
    const auto fault = desk_->RecordOf(0, 3);
    QVERIFY(fault && fault->status == cm::PortStatus::Fault);
    QVERIFY(QString::fromStdString(fault->note).contains("第 3 灯不亮"));
    QVERIFY(!desk_->RecordOf(0, 1));
    const cm::Progress before = desk_->CountProgress();
    dialog_->resultList()->setCurrentItem(Row("控制器 1 · 端口 2"));
    QVERIFY(dialog_->MarkSelectedOk());
    QVERIFY(desk_->RecordOf(0, 1) && desk_->RecordOf(0, 1)->status == cm::PortStatus::Ok);
    QCOMPARE(desk_->CountProgress().ok, before.ok + 1);
    dialog_->resultList()->setCurrentItem(Row("控制器 1 · 端口 4"));
    QVERIFY2(!dialog_->MarkSelectedOk(), "a faulty port is not marked ok");

    // The report shows the check.
    cm::ReportData data =
        cm::CollectReport(*document_, desk_->records()->AllMarks(), {}, {}, "facade.lpx", "", checks[0].time);
    data.cameraChecks = cm::CameraCheckTable(*desk_->database()).All();
    const std::string html = cm::HtmlReport(data);
    QVERIFY(html.find("从第 9 灯起不亮") != std::string::npos);
    QVERIFY(html.find("class=\"camera-picture\"") != std::string::npos);
    QVERIFY(cm::CsvReport(data).find(",2,4,12,12,fault,dead-from,从第 9 灯起不亮,") != std::string::npos);
}

void TstCameraCheckDialog::walkStartsAtTheFirstFaultyLight() {
    AsBuilt built(plan_);
    built.DeadFrom(plan_, kC2P4, 9);
    Open(built);
    RunCheck();
    dialog_->resultList()->setCurrentItem(Row("控制器 2 · 端口 4"));
    QVERIFY(dialog_->WalkSelected());
    QCOMPARE(desk_->session().mode(), cm::Session::Mode::Walk);
    const cm::DeskState state = desk_->State();
    QCOMPARE(state.port.controller, 1);
    QCOMPARE(state.port.physicalPort, 3);
    QCOMPARE(state.light, 9);
    dialog_->resultList()->setCurrentItem(Row("控制器 1 · 端口 1"));
    QVERIFY2(!dialog_->WalkSelected(), "a clean port has no faulty light to walk from");
}

void TstCameraCheckDialog::cancelGivesTheLightsBackAtOnce() {
    Open(AsBuilt(plan_));
    const std::vector<std::uint8_t> before(document_->frameImage().bytes().begin(),
                                           document_->frameImage().bytes().end());
    QSignalSpy ended(dialog_.get(), &CameraCheckDialog::CheckEnded);
    dialog_->StartCheck();
    // Into the coded patterns: the lights show the check's frames.
    QTRY_VERIFY_WITH_TIMEOUT(dialog_->progressBar()->value() >= 6, 30'000);
    const std::vector<std::uint8_t> during(document_->frameImage().bytes().begin(),
                                           document_->frameImage().bytes().end());
    QVERIFY(during != before);
    dialog_->CancelCheck();
    const std::vector<std::uint8_t> after(document_->frameImage().bytes().begin(),
                                          document_->frameImage().bytes().end());
    QVERIFY2(after == before, "the frame is given back when Cancel returns, not when the camera notices");
    QVERIFY(ended.wait(10'000));
    QVERIFY(!dialog_->running());
    QVERIFY(!dialog_->result().has_value());
    const std::vector<LightColor> sent = SentNow();
    QVERIFY(sent == std::vector<LightColor>(sent.size(), 0));
    QVERIFY(dialog_->findChild<QPushButton*>("startCheck")->isEnabled());
}

// The preview shows the camera's picture before a check, and gives the camera to the check.
void TstCameraCheckDialog::previewShowsTheCameraUntilTheCheckStarts() {
    AsBuilt built(plan_);
    built.Reverse(plan_, kC1P3);
    Open(built);
    dialog_->StartPreview();
    QVERIFY(dialog_->previewing());
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_->preview()->picture().isNull(), 10'000);
    QCOMPARE(dialog_->preview()->picture().size(), QSize(640, 360));
    RunCheck();
    QVERIFY(!dialog_->previewing());
    QCOMPARE(Findings("控制器 1 · 端口 3"), QStringList{"灯序反向"});
}

// A preview whose camera cannot be opened stops by itself and says why (the reason comes from the
// preview's thread to the window).
void TstCameraCheckDialog::previewOfAnUnusableCameraSaysWhy() {
    Open(AsBuilt(plan_));
    dialog_->SetCameraAddress(QStringLiteral("http://127.0.0.1:9/video")); // nothing listens there
    dialog_->StartPreview();
    // The window is busy while the preview's thread fails, and then takes the preview's end from its queue
    // without waiting in the event loop: the reason must reach it without the loop's wake-up for ordering
    // (the race detector sees whether the hand-off is sound on its own).
    QThread::msleep(500);
    QCoreApplication::sendPostedEvents();
    QTRY_VERIFY_WITH_TIMEOUT(!dialog_->previewing(), 20'000);
    const QString said = dialog_->statusLabel()->text();
    const QString prefix = QStringLiteral("预览已停止: ");
    QVERIFY2(said.startsWith(prefix) && said.size() > prefix.size(), qPrintable(said));
    QVERIFY(!dialog_->findChild<QPushButton*>("previewCamera")->isChecked());
    QVERIFY(dialog_->findChild<QPushButton*>("startCheck")->isEnabled());
}

void TstCameraCheckDialog::unusableCameraSaysWhyAndRestoresTheLights_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("says");
    // Port 9 on loopback: nothing listens there in the namespace.
    QTest::newRow("nothing listens") << "http://127.0.0.1:9/video"
                                     << "核对未完成: ";
    QTest::newRow("not a camera address") << "ftp://camera/video"
                                          << "核对未完成: ";
    QTest::newRow("no address") << ""
                                << "请填写相机地址";
}

// A camera that cannot be used is said in the status line; no result, the lights as before, and the
// dialog ready for another try.
void TstCameraCheckDialog::unusableCameraSaysWhyAndRestoresTheLights() {
    QFETCH(QString, address);
    QFETCH(QString, says);
    Open(AsBuilt(plan_));
    dialog_->SetCameraAddress(address);
    QSignalSpy ended(dialog_.get(), &CameraCheckDialog::CheckEnded);
    dialog_->StartCheck();
    if (dialog_->running()) {
        QVERIFY(ended.wait(20'000));
    }
    QVERIFY(!dialog_->running());
    QVERIFY2(dialog_->statusLabel()->text().startsWith(says), qPrintable(dialog_->statusLabel()->text()));
    QVERIFY(!dialog_->result().has_value());
    QVERIFY(dialog_->findChild<QPushButton*>("startCheck")->isEnabled());
    QVERIFY(!dialog_->findChild<QPushButton*>("recordCheck")->isEnabled());
    const auto image = document_->frameImage().bytes();
    QVERIFY(std::all_of(image.begin(), image.end(), [](std::uint8_t b) { return b == 0; }));
}

void TstCameraCheckDialog::phoneCameraIsOfferedOnlyWhenGiven_data() {
    QTest::addColumn<bool>("given");
    QTest::newRow("no phone server") << false;
    QTest::newRow("phone server runs") << true;
}

void TstCameraCheckDialog::phoneCameraIsOfferedOnlyWhenGiven() {
    QFETCH(bool, given);
    CLumagridDoc document;
    cm::Desk desk(document);
    CameraOpener phone;
    if (given) {
        phone = [](std::string& error) -> std::unique_ptr<CameraSource> {
            error = "no picture yet";
            return nullptr;
        };
    }
    CameraCheckDialog dialog(document, desk, nullptr, phone);
    QComboBox* box = dialog.sourceBox();
    const int entry = box->findText("手机相机");
    QVERIFY(entry >= 0);
    auto* model = static_cast<QStandardItemModel*>(box->model());
    QCOMPARE(model->item(entry)->isEnabled(), given);
}

} // namespace lumagrid::camera

QTEST_MAIN(lumagrid::camera::TstCameraCheckDialog)
#include "tst_camera_check_dialog.moc"

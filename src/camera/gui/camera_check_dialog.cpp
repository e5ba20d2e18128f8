/*
 * Builds the window that runs a camera check on chosen controllers and acts on its result.
 * StartCheck collects the lights, makes the run and saves what the document shows; from then on
 * the run's signals drive the preview, the progress bar and OnFinished. OnFinished puts the lights
 * back and, after a successful check, fills result_, on which the walk, mark and record actions
 * depend. A preview uses a run of its own, previewRun_, which is stopped before a check opens the
 * camera. SetRunning works out from this state which controls are enabled.
 */
#include "camera/gui/camera_check_dialog.h"

#include "camera/camera_record.h"
#include "camera/gui/camera_check_run.h"
#include "camera/gui/camera_picture.h"
#include "camera/gui/camera_preview.h"
#include "camera/gui/camera_texts.h"
#include "camera/gui/camera_verdict_overlay.h"
#include "camera/locate.h"
#include "canvas/canvas.h"
#include "commissioning/desk.h"
#include "commissioning/ports.h"
#include "document/lumagrid_doc.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <ctime>

namespace lumagrid::camera {

namespace cm = commissioning;

namespace {

// The camera box's entries: what an entry's data says.
const QString kAddressEntry = QStringLiteral("address");
const QString kPhoneEntry = QStringLiteral("phone");

// Where a result row's port is kept.
constexpr int kPortRole = Qt::UserRole + 1;

QPushButton* Button(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    return button;
}

} // namespace

// The order matters: both Build methods fetch the layout made here through layout() and append to
// it, so the chooser ends up above the results. SetRunning comes after them because it touches
// widgets from both.
CameraCheckDialog::CameraCheckDialog(CLumagridDoc& document, cm::Desk& desk, CCanvas* canvas,
                                     CameraOpener phoneCamera, QWidget* parent)
    : QDialog(parent), document_(document), desk_(desk), canvas_(canvas),
      phoneCamera_(std::move(phoneCamera)) {
    setObjectName(QStringLiteral("cameraCheckDialog"));
    setWindowTitle(tr("相机核对"));
    auto* layout = new QVBoxLayout(this);
    BuildChooser();
    BuildResult();
    layout->addStretch(0);
    FillSources();
    FillControllers();
    SetRunning(false);
    resize(900, 640);
}

CameraCheckDialog::~CameraCheckDialog() {
    if (run_) {
        // Cuts the run's signals to this dialog first, so that OnFinished is not called on a
        // dialog that is being destroyed.
        run_->disconnect(this);
        run_->Cancel();
    }
    // Goes before run_, because it keeps a reference to the plan it got from the run.
    patterns_.reset(); // the lights get back what they showed before
    run_.reset();
    StopPreview();
}

void CameraCheckDialog::BuildChooser() {
    auto* form = new QFormLayout;
    sourceBox_ = new QComboBox(this);
    sourceBox_->setObjectName(QStringLiteral("cameraSource"));
    address_ = new QLineEdit(this);
    address_->setObjectName(QStringLiteral("cameraAddress"));
    address_->setPlaceholderText(QStringLiteral("http://192.168.1.20:8080/video"));
    auto* sourceRow = new QHBoxLayout;
    sourceRow->addWidget(sourceBox_);
    sourceRow->addWidget(address_, 1);
    form->addRow(tr("相机"), sourceRow);
    // Also fires when FillSources adds the first entry, so address_ has to exist by now.
    connect(sourceBox_, &QComboBox::currentIndexChanged, this,
            [this] { address_->setEnabled(sourceBox_->currentData().toString() == kAddressEntry); });
    controllers_ = new QListWidget(this);
    controllers_->setObjectName(QStringLiteral("controllers"));
    controllers_->setFlow(QListView::LeftToRight);
    controllers_->setMaximumHeight(controllers_->fontMetrics().height() * 3);
    form->addRow(tr("控制器"), controllers_);
    // The cast holds because the constructor installed a QVBoxLayout; BuildResult relies on the
    // same.
    auto* main = static_cast<QVBoxLayout*>(layout());
    main->addLayout(form);
    preview_ = new CameraPreview(this);
    preview_->setObjectName(QStringLiteral("cameraPreview"));
    main->addWidget(preview_, 3);
    auto* runRow = new QHBoxLayout;
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("checkProgress"));
    previewButton_ = Button(tr("预览"), QStringLiteral("previewCamera"), this);
    previewButton_->setCheckable(true);
    startButton_ = Button(tr("开始核对"), QStringLiteral("startCheck"), this);
    cancelButton_ = Button(tr("取消"), QStringLiteral("cancelCheck"), this);
    runRow->addWidget(progress_, 1);
    runRow->addWidget(previewButton_);
    runRow->addWidget(startButton_);
    runRow->addWidget(cancelButton_);
    main->addLayout(runRow);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("checkStatus"));
    status_->setTextFormat(Qt::PlainText); // the camera's own messages come through here
    status_->setWordWrap(true);
    main->addWidget(status_);
    connect(startButton_, &QPushButton::clicked, this, &CameraCheckDialog::StartCheck);
    // toggled also fires when code calls setChecked, not just on a click, which is why
    // StartPreview and StopPreview block the button's signals while they set it.
    connect(previewButton_, &QPushButton::toggled, this,
            [this](bool on) { on ? StartPreview() : StopPreview(); });
    connect(cancelButton_, &QPushButton::clicked, this, &CameraCheckDialog::CancelCheck);
}

void CameraCheckDialog::BuildResult() {
    results_ = new QTreeWidget(this);
    results_->setObjectName(QStringLiteral("checkResults"));
    results_->setColumnCount(3);
    results_->setHeaderLabels({tr("端口"), tr("结果"), tr("看到")});
    results_->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    auto* main = static_cast<QVBoxLayout*>(layout());
    main->addWidget(results_, 2);
    auto* row = new QHBoxLayout;
    walkButton_ = Button(tr("从首个故障灯走灯"), QStringLiteral("walkFromFault"), this);
    markOkButton_ = Button(tr("标记为正常"), QStringLiteral("markCleanOk"), this);
    recordButton_ = Button(tr("记录"), QStringLiteral("recordCheck"), this);
    auto* close = Button(tr("关闭"), QStringLiteral("closeDialog"), this);
    row->addWidget(walkButton_);
    row->addWidget(markOkButton_);
    row->addStretch(1);
    row->addWidget(recordButton_);
    row->addWidget(close);
    main->addLayout(row);
    connect(walkButton_, &QPushButton::clicked, this, &CameraCheckDialog::WalkSelected);
    connect(markOkButton_, &QPushButton::clicked, this, &CameraCheckDialog::MarkSelectedOk);
    connect(recordButton_, &QPushButton::clicked, this, &CameraCheckDialog::RecordCheck);
    connect(close, &QPushButton::clicked, this, &CameraCheckDialog::reject);
    // The run state is passed on unchanged; the call is made to work out the walk and mark buttons
    // again for the newly selected port.
    connect(results_, &QTreeWidget::currentItemChanged, this, [this] { SetRunning(running()); });
}

void CameraCheckDialog::FillSources() {
    sourceBox_->addItem(tr("MJPEG 地址"), kAddressEntry);
    // QDir::System is needed for the listing to include device nodes, which are neither regular
    // files nor directories.
    const QStringList devices =
        QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System, QDir::Name);
    for (const QString& device : devices) {
        sourceBox_->addItem(QStringLiteral("/dev/") + device, QStringLiteral("/dev/") + device);
    }
    sourceBox_->addItem(tr("手机相机"), kPhoneEntry);
    if (!phoneCamera_) {
        // Offered, but greyed: the phone page gives a camera only while the phone server runs.
        auto* model = static_cast<QStandardItemModel*>(sourceBox_->model());
        // The phone entry was added last, so it sits at count() - 1: with the address, one device
        // and the phone that is row 2. The cast relies on the box still using its default model, a
        // QStandardItemModel.
        model->item(sourceBox_->count() - 1)->setEnabled(false);
    }
}

void CameraCheckDialog::FillControllers() {
    const auto& controllers = document_.engine.controllers();
    for (std::size_t c = 0; c < controllers.size(); ++c) {
        auto* item = new QListWidgetItem(tr("控制器 %1").arg(c + 1), controllers_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        // The data keeps the index from 0 that ChosenLights hands to CollectLights, while the
        // label counts from 1: the first controller reads 1 and carries 0.
        item->setData(Qt::UserRole, static_cast<int>(c));
    }
}

void CameraCheckDialog::SetCameraAddress(const QString& address) {
    // findData gives -1 for text that is no entry's data. A listed device such as /dev/video0 is
    // selected directly; other text selects entry 0, the address entry FillSources adds first, and
    // goes into the address field.
    const int device = sourceBox_->findData(address);
    sourceBox_->setCurrentIndex(device >= 0 ? device : 0);
    if (device < 0) {
        address_->setText(address);
    }
}

CheckLights CameraCheckDialog::ChosenLights() const {
    std::vector<std::int32_t> chosen;
    for (int i = 0; i < controllers_->count(); ++i) {
        if (controllers_->item(i)->checkState() == Qt::Checked) {
            chosen.push_back(controllers_->item(i)->data(Qt::UserRole).toInt());
        }
    }
    // With nothing ticked the plan is empty, and StartCheck measures its light count against
    // kMinDecodedLights like that of a small selection.
    if (chosen.empty()) {
        return {};
    }
    return CollectLights(document_.engine.controllers(), chosen);
}

void CameraCheckDialog::StartCheck() {
    if (running()) {
        return;
    }
    CheckLights plan = ChosenLights();
    if (plan.lights.size() < kMinDecodedLights) {
        Say(tr("所选控制器只有 %1 个灯; 核对至少需要 %2 个").arg(plan.lights.size()).arg(kMinDecodedLights));
        return;
    }
    StopPreview(); // a V4L2 camera has one reader at a time
    // Made before the old result is cleared, so that a camera that cannot be chosen, for example
    // because the address is empty, leaves the last result on show.
    if (!MakeRun(plan)) {
        return;
    }
    // Cleared before the rows, so that SelectedPort answers null even for a row that is still
    // current.
    result_.reset();
    annotated_ = {};
    recorded_ = false;
    results_->clear();
    // ShownFrames includes the timing flashes, as does the total that RunCheck reports, so the
    // bar's range fits the values that Progress brings.
    progress_->setRange(0, ShownFrames(plan.lights.size()));
    progress_->setValue(0);
    // The walk or a pattern would paint over the check's frames: the check shows alone.
    desk_.Leave();
    // Made after the desk has left, because the constructor saves what the document shows at this
    // moment and that is what comes back later. It gets the run's plan and not the local one,
    // which ends with this function while DocumentPatterns holds on to a reference.
    patterns_ = std::make_unique<DocumentPatterns>(document_, run_->plan());
    SetRunning(true);
    Say(tr("正在核对…"));
    // Comes last: the show callback drops a frame while patterns_ is empty, so the patterns must
    // exist before the run asks for the first one.
    run_->Start();
}

// Returns a function that opens the chosen camera, or an empty one after telling the operator why
// there is none. The widgets are read here, on the window's thread, and the function carries only
// copies, so it can be called from another thread.
std::function<std::unique_ptr<CameraSource>(std::string&)> CameraCheckDialog::ChosenCamera() {
    const QString chosen = sourceBox_->currentData().toString();
    if (chosen == kPhoneEntry) {
        std::string error;
        // The phone's camera belongs to the phone server on this thread: opened here, read there.
        std::shared_ptr<CameraSource> phone = phoneCamera_ ? phoneCamera_(error) : nullptr;
        if (!phone) {
            Say(tr("手机相机不可用: %1").arg(QString::fromStdString(error)));
            return {};
        }
        // std::function needs a copyable target, so the phone's camera is captured as a
        // shared_ptr. The opener must return a unique_ptr, though, so Shared wraps it and passes
        // Next on; destroying the wrapper releases just its share.
        return [phone](std::string&) -> std::unique_ptr<CameraSource> {
            struct Shared : CameraSource {
                std::shared_ptr<CameraSource> source;
                bool Next(CameraFrame& f, std::chrono::milliseconds t, std::string& e) override {
                    return source->Next(f, t, e);
                }
            };
            auto shared = std::make_unique<Shared>();
            shared->source = phone;
            return shared;
        };
    }
    // A device entry's data is already its path; only the address entry takes the typed text,
    // trimmed so that blanks alone count as empty.
    const std::string source = (chosen == kAddressEntry ? address_->text().trimmed() : chosen).toStdString();
    if (source.empty()) {
        Say(tr("请填写相机地址"));
        return {};
    }
    return [source](std::string& error) { return OpenCamera(source, error); };
}

// Creates and connects the run without starting it. On false, run_ is as it was and ChosenCamera
// has already told the operator the reason.
bool CameraCheckDialog::MakeRun(const CheckLights& plan) {
    CameraCheckRun::Opener open = ChosenCamera();
    if (!open) {
        return false;
    }
    run_ = std::make_unique<CameraCheckRun>(std::move(open), plan, [this](const PlannedFrame& frame) {
        // CancelCheck drops patterns_ while the run may still be winding down; a frame that comes
        // after that must not paint over the restored lights.
        if (patterns_) {
            patterns_->Show(frame);
        }
    });
    connect(run_.get(), &CameraCheckRun::Preview, preview_, &CameraPreview::SetPicture);
    // progress_ is the context object, so the lambda runs on the thread of that widget even when
    // the signal is emitted from another one.
    connect(run_.get(), &CameraCheckRun::Progress, progress_, [this](int shown, int total) {
        progress_->setValue(shown);
        if (progressListener_) {
            progressListener_(shown, total);
        }
    });
    connect(run_.get(), &CameraCheckRun::Finished, this, &CameraCheckDialog::OnFinished);
    return true;
}

void CameraCheckDialog::StartPreview() {
    if (previewRun_ || running()) {
        return;
    }
    CameraCheckRun::Opener open = ChosenCamera();
    if (!open) {
        // The click has already checked the button. It is unchecked again without a toggled
        // signal, which would call StopPreview from in here.
        const QSignalBlocker quiet(previewButton_);
        previewButton_->setChecked(false);
        return;
    }
    previewRun_ = CameraCheckRun::PreviewOnly(std::move(open));
    connect(previewRun_.get(), &CameraCheckRun::Preview, preview_, &CameraPreview::SetPicture);
    connect(previewRun_.get(), &CameraCheckRun::Finished, this, &CameraCheckDialog::OnPreviewFinished);
    // Sets the button for a start that did not come from a click; blocked, since toggled would
    // enter StartPreview a second time.
    const QSignalBlocker quiet(previewButton_);
    previewButton_->setChecked(true);
    Say(tr("预览中: 让相机看到所有要核对的灯"));
    previewRun_->Start();
}

void CameraCheckDialog::StopPreview() {
    if (!previewRun_) {
        return;
    }
    // A preview stopped on purpose should not be reported as ended by itself, so its Finished is
    // disconnected before the reset.
    previewRun_->disconnect(this);
    previewRun_.reset(); // cancels it and waits for its thread: at most one short camera wait
    const QSignalBlocker quiet(previewButton_);
    previewButton_->setChecked(false);
}

// The preview ended by itself: the camera stopped or could not be opened.
void CameraCheckDialog::OnPreviewFinished() {
    // A preview stopped here may still say Finished from a queue: only the running one counts.
    if (!previewRun_ || sender() != previewRun_.get()) {
        return;
    }
    // Copied out first, because StopPreview destroys the run that holds the outcome.
    const QString error = QString::fromStdString(previewRun_->outcome().error);
    StopPreview();
    Say(tr("预览已停止: %1").arg(error));
}

void CameraCheckDialog::CancelCheck() {
    if (!running()) {
        return;
    }
    // Only asks the run to stop. run_ stays until its Finished arrives, and OnFinished then sees
    // cancelled() and keeps the message set below.
    run_->Cancel();
    // At once, not when the camera's thread notices: the installation shows what it showed before.
    patterns_.reset();
    Say(tr("已取消; 灯已恢复原样"));
}

void CameraCheckDialog::reject() {
    // The close button, Escape and the window's own close all come through reject, so a running
    // check gives the lights back before the dialog hides.
    CancelCheck();
    QDialog::reject();
}

// Ends a check whichever way it went. The lights come back first in each case; a cancelled run's
// outcome is ignored even if it was complete. TakeResult has to come before EndRun, which destroys
// the run and whose SetRunning reads result_ to decide on the record button. CheckEnded goes out
// last, when the dialog is ready for another check.
void CameraCheckDialog::OnFinished() {
    const bool cancelled = run_->cancelled();
    patterns_.reset();
    if (!cancelled) {
        if (run_->outcome().ok) {
            TakeResult(*run_);
        } else {
            Say(tr("核对未完成: %1").arg(QString::fromStdString(run_->outcome().error)));
        }
    }
    EndRun();
    emit CheckEnded();
}

void CameraCheckDialog::EndRun() {
    if (progressListener_) {
        progressListener_(0, 0); // the check ended, whichever way
    }
    run_.reset(); // its thread has said Finished: joining it is quick
    SetRunning(false);
}

void CameraCheckDialog::TakeResult(const CameraCheckRun& run) {
    const CheckOutcome& outcome = run.outcome();
    // What is needed later is copied into members, since EndRun destroys the run right after this
    // returns.
    resultPlan_ = run.plan();
    result_ = ToRecord(resultPlan_, outcome.report, outcome.located.observations,
                       static_cast<std::int64_t>(std::time(nullptr)), desk_.operatorName());
    // Needs result_ from the step above, and is kept because RecordCheck stores this same picture.
    annotated_ =
        AnnotatedPicture(ToImage(outcome.allOn), resultPlan_, outcome.located.observations, *result_);
    preview_->SetPicture(annotated_);
    progress_->setValue(progress_->maximum());
    FillResults();
    if (canvas_ != nullptr) {
        CameraVerdictOverlay::Of(*canvas_, desk_)->SetCheck(*result_);
    }
    // Counts ports, not lights: a port with five dark lights adds one.
    int faults = 0;
    for (const cm::CameraPort& port : result_->ports) {
        faults += port.ok() ? 0 : 1;
    }
    Say(tr("核对完成: %1 个端口, %2 个有故障; 看到 %3 / %4 个灯")
            .arg(result_->ports.size())
            .arg(faults)
            .arg(outcome.report.seen)
            .arg(outcome.report.lights));
}

void CameraCheckDialog::FillResults() {
    results_->clear();
    for (std::size_t i = 0; i < result_->ports.size(); ++i) {
        const cm::CameraPort& port = result_->ports[i];
        auto* row = new QTreeWidgetItem(results_);
        row->setText(0, tr("控制器 %1 · 端口 %2").arg(port.controller + 1).arg(port.physicalPort + 1));
        row->setText(1,
                     Translated(cm::VerdictText(port.ok() ? cm::LightVerdict::Ok : cm::LightVerdict::Fault)));
        row->setForeground(1, port.ok() ? QColor(28, 138, 58) : QColor(198, 32, 32));
        row->setText(2, QStringLiteral("%1 / %2").arg(port.seen).arg(port.lights));
        // The port's index goes on the row and on each line below it, so that selecting a finding
        // picks the same port as selecting its heading.
        row->setData(0, kPortRole, static_cast<int>(i));
        const QString words = PortFindings(port);
        // The findings come one per line; SkipEmptyParts makes an empty text give no child rows.
        for (const QString& line : words.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            auto* finding = new QTreeWidgetItem(row, {line});
            finding->setData(0, kPortRole, static_cast<int>(i));
            // Takes effect only on an item that is already in a tree, which holds here because row
            // was added to results_ above.
            finding->setFirstColumnSpanned(true);
        }
        const std::vector<std::int32_t> notSeen = port.NotSeen();
        if (!notSeen.empty()) {
            auto* item = new QTreeWidgetItem(row, {tr("%1 个灯不在画面内").arg(notSeen.size())});
            item->setData(0, kPortRole, static_cast<int>(i));
            item->setForeground(0, QColor(120, 120, 120));
        }
        row->setExpanded(!port.ok());
    }
}

// Null when there is no result, no current row or an index past the ports. The pointer leads into
// result_, so it must not be kept across a new check.
const cm::CameraPort* CameraCheckDialog::SelectedPort() const {
    const QTreeWidgetItem* item = results_->currentItem();
    if (!result_ || item == nullptr) {
        return nullptr;
    }
    const auto index = static_cast<std::size_t>(item->data(0, kPortRole).toInt());
    return index < result_->ports.size() ? &result_->ports[index] : nullptr;
}

bool CameraCheckDialog::MarkSelectedOk() {
    const cm::CameraPort* port = SelectedPort();
    if (port == nullptr || !port->ok()) {
        return false;
    }
    // The result knows the port only by its numbers, so it is looked up in the document as it is
    // now; if it is not found, the operator gets a refusal in place of a mark.
    const auto ref = cm::FindPhysicalPort(document_.engine, port->controller, port->physicalPort);
    const cm::DeskResult marked =
        ref ? desk_.MarkPort(*ref, cm::PortStatus::Ok, tr("相机核对正常").toStdString())
            : cm::DeskResult{cm::Reason::NothingToShow, {}};
    if (!marked) {
        Say(tr("未能标记: %1").arg(QString::fromStdString(marked.detail)));
    }
    return marked.done();
}

bool CameraCheckDialog::WalkSelected() {
    const cm::CameraPort* port = SelectedPort();
    // Lights count from 1, so 0 means that the port has no light to start the walk from.
    if (port == nullptr || port->FirstFault() == 0) {
        return false;
    }
    const auto ref = cm::FindPhysicalPort(document_.engine, port->controller, port->physicalPort);
    return ref && desk_.WalkFrom(*ref, port->FirstFault()).done();
}

bool CameraCheckDialog::RecordCheck() {
    cm::RecordDatabase* database = desk_.database();
    // recorded_ keeps a second click from storing the same check twice; StartCheck clears it for
    // the next one.
    if (!result_ || recorded_) {
        return false;
    }
    if (database == nullptr || database->readOnly()) {
        Say(tr("没有可写的调试记录: 核对结果未记录"));
        return false;
    }
    // The PNG goes into a copy, so result_ itself stays without the encoded picture.
    cm::CameraCheck check = *result_;
    check.picturePng = PngBytes(annotated_);
    try {
        // Stored before any port is marked: if the database refuses, no mark is made, recorded_
        // stays false and the operator can try again.
        cm::CameraCheckTable(*database).Add(check);
    } catch (const cm::DatabaseError& e) {
        Say(tr("核对结果未记录: %1").arg(QString::fromUtf8(e.what())));
        return false;
    }
    for (const cm::CameraPort& port : check.ports) {
        const auto ref = cm::FindPhysicalPort(document_.engine, port.controller, port.physicalPort);
        // Ports that are ok keep their status here; marking them is left to MarkSelectedOk. A port
        // no longer found in the document is passed over.
        if (!port.ok() && ref) {
            desk_.MarkPort(
                *ref, cm::PortStatus::Fault,
                (tr("相机核对: ") + PortFindings(port).replace(QLatin1Char('\n'), QStringLiteral("; ")))
                    .toStdString());
        }
    }
    recorded_ = true;
    // Nothing was running; this refreshes the buttons, and recorded_ now disables the record
    // button.
    SetRunning(false);
    Say(tr("核对结果已记录; 有故障的端口已标记为故障"));
    return true;
}

// Derives each control's state from isRunning, the selection, result_ and recorded_, so it must be
// called again after any of them changes. During a run the port is taken as null, which switches
// off walking and marking, as both would act on lights the check is using.
void CameraCheckDialog::SetRunning(bool isRunning) {
    startButton_->setEnabled(!isRunning);
    previewButton_->setEnabled(!isRunning);
    cancelButton_->setEnabled(isRunning);
    sourceBox_->setEnabled(!isRunning);
    address_->setEnabled(!isRunning && sourceBox_->currentData().toString() == kAddressEntry);
    controllers_->setEnabled(!isRunning);
    const cm::CameraPort* port = isRunning ? nullptr : SelectedPort();
    walkButton_->setEnabled(port != nullptr && port->FirstFault() > 0);
    markOkButton_->setEnabled(port != nullptr && port->ok());
    recordButton_->setEnabled(!isRunning && result_.has_value() && !recorded_);
}

void CameraCheckDialog::Say(const QString& text) {
    status_->setText(text);
}

} // namespace lumagrid::camera

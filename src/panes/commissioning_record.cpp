// The commissioning desk's record, progress, estimate and report (the walk and the keys are in
// commissioning_pane.cpp).
#include "panes/commissioning_pane.h"

#include "commissioning/ports.h"
#include "commissioning/report.h"
#include "document/lumagrid_doc.h"
#include "document/texts.h"
#include "panes/port_status_marks.h"
#include "panes/readout_window.h"
#include "ui/message_box.h"

#include <QAction>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>
#include <QTextDocument>
#include <QTimer>
#include <QTreeWidget>

#include <cmath>
#include <ctime>
#include <mutex>

namespace lumagrid {

namespace cm = commissioning;

namespace {

QSettings Settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumagrid"),
                     QStringLiteral("commissioning"));
}

QString Path(const std::string& path) {
    return QString::fromStdString(path);
}

} // namespace

void CommissioningPane::LoadSettings() {
    const QSettings settings = Settings();
    const cm::CurrentSettings defaults;
    operator_->setText(settings.value(QStringLiteral("operator")).toString());
    milliampsPerChannel_->setValue(
        settings.value(QStringLiteral("milliampsPerChannel"), defaults.milliampsPerChannel).toDouble());
    portLimit_->setValue(
        settings.value(QStringLiteral("portLimitMilliamps"), defaults.portLimitMilliamps).toDouble());
    controllerLimit_->setValue(
        settings.value(QStringLiteral("controllerLimitMilliamps"), defaults.controllerLimitMilliamps)
            .toDouble());
    stepInterval_->setValue(settings.value(QStringLiteral("stepIntervalMs"), 500).toInt());
    dimLevel_->setValue(settings.value(QStringLiteral("dimLevel"), 0).toInt());
    connect(operator_, &QLineEdit::editingFinished, this, &CommissioningPane::SaveSettings);
}

void CommissioningPane::SaveSettings() const {
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("operator"), operator_->text());
    settings.setValue(QStringLiteral("milliampsPerChannel"), milliampsPerChannel_->value());
    settings.setValue(QStringLiteral("portLimitMilliamps"), portLimit_->value());
    settings.setValue(QStringLiteral("controllerLimitMilliamps"), controllerLimit_->value());
    settings.setValue(QStringLiteral("stepIntervalMs"), stepInterval_->value());
    settings.setValue(QStringLiteral("dimLevel"), dimLevel_->value());
}

cm::CurrentSettings CommissioningPane::CurrentSettingsFromControls() const {
    cm::CurrentSettings settings;
    settings.milliampsPerChannel = milliampsPerChannel_->value();
    settings.portLimitMilliamps = portLimit_->value();
    settings.controllerLimitMilliamps = controllerLimit_->value();
    return settings;
}

void CommissioningPane::OnLayoutLoaded() {
    // The document is loading (possibly with stateLock held): only the desk's own state changes here.
    autoStep_->stop();
    session_.Forget();
    typedNumber_.clear();
    QTimer::singleShot(0, this, [this]() {
        OpenRecord();
        RefreshEstimate();
        RefreshAll();
    });
}

void CommissioningPane::OpenRecord() {
    records_.reset();
    database_.reset();
    recordCache_.clear();
    othersPresent_ = false;
    const std::string& wiring = document_.wiringPath();
    instance_ = wiring.empty() ? nullptr : std::make_unique<cm::InstanceLock>(wiring);
    if (wiring.empty()) {
        recordMessage_.clear();
        ShowRecordStatus();
        return;
    }
    cm::RecordDatabase::OpenError error;
    database_ = cm::RecordDatabase::Open(wiring, error);
    if (!database_) {
        using Kind = cm::RecordDatabase::OpenError::Kind;
        switch (error.kind) {
        case Kind::OtherWiringFile:
            recordMessage_ =
                tr("调试记录 %1 属于另一个布线文件（或本文件的旧版本），未作任何改动；本次不保存记录。"
                   "要开始新的记录，请先移走该文件。")
                    .arg(Path(error.path));
            break;
        case Kind::NotADatabase:
            recordMessage_ =
                tr("%1 不是 Lumagrid 调试记录，未作任何改动；本次不保存记录。").arg(Path(error.path));
            break;
        case Kind::NewerSchema:
            recordMessage_ = tr("调试记录 %1 由较新版本的 Lumagrid 写入，未作任何改动；本次不保存记录。")
                                 .arg(Path(error.path));
            break;
        default:
            recordMessage_ =
                tr("无法打开调试记录，本次不保存记录：%1").arg(QString::fromStdString(error.message));
            break;
        }
        ShowRecordStatus();
        ui::ShowMessageBoxLater(this, recordMessage_);
        return;
    }
    try {
        records_ = std::make_unique<cm::PortRecordTable>(*database_);
        ReloadRecords();
        dataVersion_ = database_->DataVersion();
        recordMessage_ =
            database_->readOnly()
                ? tr("调试记录 %1 只读（所在文件夹不可写入）：显示其中的标记，新的标记无法保存。")
                      .arg(Path(database_->path()))
                : tr("调试记录：%1").arg(Path(database_->path()));
    } catch (const cm::DatabaseError& failure) {
        records_.reset();
        database_.reset();
        recordMessage_ = tr("无法读取调试记录，本次不保存记录：%1").arg(QString::fromUtf8(failure.what()));
        ui::ShowMessageBoxLater(this, recordMessage_);
    }
    ShowRecordStatus();
}

void CommissioningPane::ReloadRecords() {
    recordCache_.clear();
    if (!records_) {
        return;
    }
    for (cm::PortRecord& record : records_->All()) {
        const std::pair<std::int32_t, std::int32_t> key{record.controller, record.physicalPort};
        recordCache_[key] = std::move(record);
    }
}

void CommissioningPane::ShowRecordStatus() {
    // The message holds a path: shown as it is, never read as markup (also in the tool tip, which
    // would otherwise guess).
    QString text = recordMessage_;
    if (othersPresent_) {
        text += QLatin1Char('\n') +
                tr("另一个 Lumagrid 也打开了这个布线文件：双方的标记都记入同一记录，并在两边显示。");
    }
    recordStatus_->setText(text);
    recordStatus_->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
}

void CommissioningPane::WatchRecord() {
    // Another program's marks and its presence reach this one through the record file and the wiring
    // file's lock, which no event of this process announces: they are looked at every few seconds.
    const bool others = instance_ != nullptr && instance_->OthersPresent();
    bool changed = others != othersPresent_;
    othersPresent_ = others;
    if (database_ != nullptr && !database_->readOnly()) {
        try {
            const std::int64_t version = database_->DataVersion();
            if (version != dataVersion_) {
                dataVersion_ = version;
                ReloadRecords();
                changed = true;
            }
        } catch (const cm::DatabaseError&) {
            // The record is busy or gone for a moment; the next look tries again.
        }
    }
    if (changed) {
        ShowRecordStatus();
        RefreshAll();
    }
}

std::optional<cm::PortRecord> CommissioningPane::RecordOf(int controller, int physicalPort) const {
    const auto found = recordCache_.find({controller, physicalPort});
    if (found == recordCache_.end()) {
        return std::nullopt;
    }
    return found->second;
}

bool CommissioningPane::Mark(cm::PortStatus status, const QString& note, cm::MarkSource source,
                             QString* failure) {
    const auto tell = [this, failure](const QString& why) {
        if (failure != nullptr) {
            *failure = why;
        } else {
            ui::ShowMessageBox(this, why);
        }
        return false;
    };
    const auto port = CurrentPort();
    if (!port) {
        return tell(QString::fromUtf8(kTextNoPortSelected.data(),
                                      static_cast<qsizetype>(kTextNoPortSelected.size())));
    }
    if (!records_ || database_->readOnly()) {
        return tell(recordMessage_.isEmpty() ? tr("没有调试记录。") : recordMessage_);
    }
    cm::PortRecord record;
    record.controller = port->controller;
    record.physicalPort = port->physicalPort;
    record.status = status;
    record.note = note.toStdString();
    if (counted_->value() > 0 && counted_->value() != port->lightCount) {
        record.countedLights = counted_->value();
    }
    record.time = static_cast<std::int64_t>(std::time(nullptr));
    record.operatorName = operator_->text().trimmed().toStdString();
    record.source = source;
    try {
        records_->Put(record);
    } catch (const cm::DatabaseError& error) {
        // Shown where the laptop's operator sees it without having to answer it: a phone that asked is
        // told at once, not after someone at the laptop has closed a box.
        const QString why = tr("记录未保存：%1").arg(QString::fromUtf8(error.what()));
        ShowMarkProblem(why);
        return tell(why);
    }
    ShowMarkProblem({});
    recordCache_[{record.controller, record.physicalPort}] = record;
    try {
        // The record is the truth: another program may have marked other ports meanwhile.
        ReloadRecords();
    } catch (const cm::DatabaseError&) {
        // The mark is saved; the other ports keep what was read before.
    }
    note_->clear();
    counted_->setValue(0);
    RefreshAll();
    return true;
}

void CommissioningPane::ShowMarkProblem(const QString& text) {
    markProblem_->setText(text);
    markProblem_->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
    markProblem_->setVisible(!text.isEmpty());
}

bool CommissioningPane::MarkOk(cm::MarkSource source, QString* failure) {
    const auto port = CurrentPort();
    if (!Mark(cm::PortStatus::Ok, note_->text(), source, failure)) {
        return false;
    }
    // On to the next port still untested after this one, in the walk or pattern that was running; when
    // every port is marked the desk stays where it is.
    const auto ports = cm::ListPorts(document_);
    const auto here = std::find(ports.begin(), ports.end(), *port);
    if (here == ports.end()) {
        return true;
    }
    const auto start = static_cast<std::size_t>(here - ports.begin());
    for (std::size_t k = 1; k < ports.size(); ++k) {
        const cm::PortRef& next = ports[(start + k) % ports.size()];
        const auto mark = RecordOf(next.controller, next.physicalPort);
        if (!mark || mark->status == cm::PortStatus::Untested) {
            GoToPort(next);
            break;
        }
    }
    return true;
}

bool CommissioningPane::MarkFault(std::optional<QString> note, cm::MarkSource source, QString* failure) {
    const auto port = CurrentPort();
    if (!port) {
        return Mark(cm::PortStatus::Fault, {}, source, failure);
    }
    if (!note) {
        bool accepted = false;
        const QString typed = QInputDialog::getText(
            this, tr("标记为故障…"),
            tr("控制器 %1 · 端口 %2 的故障说明:").arg(port->controller + 1).arg(port->physicalPort + 1),
            QLineEdit::Normal, note_->text(), &accepted);
        if (!accepted) {
            return false;
        }
        note = typed;
    }
    return Mark(cm::PortStatus::Fault, *note, source, failure);
}

bool CommissioningPane::GoToPort(const cm::PortRef& port) {
    const auto& nodes = document_.nodes();
    if (port.controller < 0 || static_cast<std::size_t>(port.controller) >= nodes.size()) {
        return false;
    }
    const auto& children = nodes[static_cast<std::size_t>(port.controller)]->children;
    if (port.portIndex < 0 || static_cast<std::size_t>(port.portIndex) >= children.size()) {
        return false;
    }
    const auto mode = session_.mode();
    {
        const std::lock_guard guard(document_.stateLock);
        document_.SelectPort(*children[static_cast<std::size_t>(port.portIndex)]);
        if (mode == cm::Session::Mode::Walk) {
            session_.StartWalk(port, session_.walkOptions(), 1);
        } else if (mode == cm::Session::Mode::Pattern && session_.scope() != cm::Scope::All) {
            session_.ShowPattern(session_.pattern(), session_.scope(), port,
                                 static_cast<std::uint8_t>(whiteLevel_->value()));
        }
    }
    if (portTree_ != nullptr) {
        // Shows the row; the tree's selection does not choose ports, the document did.
        for (int c = 0; c < portTree_->topLevelItemCount(); ++c) {
            QTreeWidgetItem* controller = portTree_->topLevelItem(c);
            if (c == port.controller && port.portIndex < controller->childCount()) {
                portTree_->setCurrentItem(controller->child(port.portIndex));
            }
        }
    }
    RefreshAll();
    return true;
}

bool CommissioningPane::NextUntested() {
    const auto ports = cm::ListPorts(document_);
    if (ports.empty()) {
        return false;
    }
    std::size_t start = 0;
    if (const auto current = CurrentPort()) {
        for (std::size_t i = 0; i < ports.size(); ++i) {
            if (ports[i] == *current) {
                start = i + 1;
            }
        }
    }
    for (std::size_t k = 0; k < ports.size(); ++k) {
        const cm::PortRef& port = ports[(start + k) % ports.size()];
        const auto record = RecordOf(port.controller, port.physicalPort);
        if (!record || record->status == cm::PortStatus::Untested) {
            return GoToPort(port);
        }
    }
    ui::ShowMessageBox(this, tr("所有端口都已验证。"));
    return false;
}

bool CommissioningPane::ExportReport(const QString& htmlPath) {
    QString path = htmlPath;
    const std::string& wiring = document_.wiringPath();
    if (path.isEmpty()) {
        const QString suggested =
            wiring.empty() ? QStringLiteral("report.html") : Path(wiring) + QStringLiteral(".report.html");
        path = QFileDialog::getSaveFileName(this, tr("导出报告…"), suggested, tr("HTML 报告 (*.html)"));
        if (path.isEmpty()) {
            return false;
        }
    }
    // Every mark, as the record holds it now (another program may have marked too).
    std::vector<cm::PortRecord> records;
    try {
        if (records_) {
            records = records_->AllMarks();
        }
    } catch (const cm::DatabaseError&) {
        records.clear();
        for (const auto& [key, record] : recordCache_) {
            records.push_back(record);
        }
    }
    // The report's estimate follows one rule whatever is being sent: every light at full white.
    const cm::CurrentSettings settings = CurrentSettingsFromControls();
    cm::ReportData report = cm::CollectReport(
        document_, records, cm::EstimateCurrentForFill(document_.engine, cm::kEstimateFill, settings),
        settings, wiring.empty() ? std::string() : QFileInfo(Path(wiring)).fileName().toStdString(),
        database_ ? database_->wiringHash() : cm::RecordDatabase::HashFile(wiring).value_or(std::string()),
        static_cast<std::int64_t>(std::time(nullptr)));
    if (database_) {
        try {
            report.networkChecks = cm::NetworkCheckTable(*database_).All();
        } catch (const cm::DatabaseError& e) {
            ui::ShowMessageBox(this, tr("报告未写入：%1").arg(QString::fromUtf8(e.what())));
            return false;
        }
    }
    // The CSV goes beside the HTML, under the same name.
    const QFileInfo html(path);
    const QString csvPath = html.path() + QLatin1Char('/') + html.completeBaseName() + QStringLiteral(".csv");
    std::string error;
    if (!cm::WriteTextFile(path.toStdString(), cm::HtmlReport(report), error) ||
        !cm::WriteTextFile(csvPath.toStdString(), cm::CsvReport(report), error)) {
        ui::ShowMessageBox(this, tr("报告未写入：%1").arg(QString::fromStdString(error)));
        return false;
    }
    recordStatus_->setText(tr("报告已写入 %1 和 %2").arg(path, csvPath));
    recordStatus_->setToolTip(recordStatus_->text());
    return true;
}

void CommissioningPane::RefreshEstimate() {
    {
        const std::lock_guard guard(document_.stateLock);
        estimate_ = cm::EstimateCurrent(document_, CurrentSettingsFromControls());
    }
    QString text;
    if (const auto port = CurrentPort()) {
        for (const cm::PortCurrent& current : estimate_.ports) {
            if (current.port == *port) {
                text += tr("端口 %1：%2 mA").arg(port->physicalPort + 1).arg(std::llround(current.milliamps));
                text += current.overLimit ? tr("（超过限值）") : QString();
                text += QLatin1Char('\n');
            }
        }
        if (static_cast<std::size_t>(port->controller) < estimate_.controllers.size()) {
            const cm::ControllerCurrent& controller =
                estimate_.controllers[static_cast<std::size_t>(port->controller)];
            text += tr("控制器 %1：%2 mA").arg(port->controller + 1).arg(std::llround(controller.milliamps));
            text += controller.overLimit ? tr("（超过限值）") : QString();
            text += QLatin1Char('\n');
        }
    }
    text += tr("全部：%1 mA（估算值，非测量）").arg(std::llround(estimate_.totalMilliamps));
    current_->setText(text);
    RefreshTreeMarks();
}

void CommissioningPane::RefreshTreeMarks() {
    if (portTree_ == nullptr) {
        return;
    }
    PortStatusMarks::Apply(
        *portTree_,
        [this](int controller, int physical) -> std::optional<cm::PortStatus> {
            const auto record = RecordOf(controller, physical);
            return record ? std::optional(record->status) : std::nullopt;
        },
        [this](int controller, int portIndex) {
            const auto port = cm::FindPort(document_, controller, portIndex);
            return port ? port->physicalPort : -1;
        },
        estimate_, CurrentSettingsFromControls());
}

QString CommissioningPane::ReadoutText() const {
    const auto port =
        session_.mode() == cm::Session::Mode::Idle ? CurrentPort() : std::optional(session_.port());
    if (!port || !port->valid()) {
        return tr("未选中端口");
    }
    if (session_.mode() == cm::Session::Mode::Walk) {
        return tr("控制器 %1 · 端口 %2 · 灯 %3 / %4")
            .arg(port->controller + 1)
            .arg(port->physicalPort + 1)
            .arg(session_.light())
            .arg(port->lightCount);
    }
    return tr("控制器 %1 · 端口 %2 · %3 灯")
        .arg(port->controller + 1)
        .arg(port->physicalPort + 1)
        .arg(port->lightCount);
}

void CommissioningPane::FitReadout() {
    // As large as the pane's width allows, up to 32 pixels.
    QFont font = readout_->font();
    font.setPixelSize(
        std::min(32, ReadoutWindow::FittingPixelSize(readout_->text(),
                                                     readout_->contentsRect().size() - QSize(8, 0), font)));
    readout_->setFont(font);
}

QString CommissioningPane::ProgressText() const {
    const cm::Progress progress = cm::CountProgress(cm::ListPorts(document_), recordCache_);
    if (progress.complete()) {
        return tr("全部 %1 个端口已测：正常 %2 · 故障 %3")
            .arg(progress.total())
            .arg(progress.ok)
            .arg(progress.fault);
    }
    return tr("正常 %1 · 故障 %2 · 未测 %3").arg(progress.ok).arg(progress.fault).arg(progress.untested);
}

void CommissioningPane::RefreshAll() {
    QString text = ReadoutText();
    if (!typedNumber_.isEmpty()) {
        text += QStringLiteral("  → ") + typedNumber_;
    }
    readout_->setText(text);
    FitReadout();
    readoutWindow_->SetText(text);
    progress_->setText(ProgressText());

    // Per controller: "控制器 1：正常 3 · 故障 1 · 未测 12".
    QStringList lines;
    for (const auto& [controller, counts] :
         cm::CountProgressPerController(cm::ListPorts(document_), recordCache_)) {
        lines << tr("控制器 %1：正常 %2 · 故障 %3 · 未测 %4")
                     .arg(controller + 1)
                     .arg(counts.ok)
                     .arg(counts.fault)
                     .arg(counts.untested);
    }
    controllerProgress_->setText(lines.join(QLatin1Char('\n')));

    const auto port = CurrentPort();
    QString status = tr("未测");
    if (port) {
        if (const auto record = RecordOf(port->controller, port->physicalPort)) {
            status = record->status == cm::PortStatus::Ok      ? tr("正常")
                     : record->status == cm::PortStatus::Fault ? tr("故障")
                                                               : tr("未测");
            if (!record->note.empty()) {
                status += QStringLiteral(" · ") + QString::fromStdString(record->note);
            }
        }
    }
    portStatus_->setText(port ? status : QString());
    markOkAction_->setEnabled(port.has_value());
    markFaultAction_->setEnabled(port.has_value());
    RefreshTreeMarks();
}

} // namespace lumagrid

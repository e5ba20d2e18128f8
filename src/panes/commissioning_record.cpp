// The commissioning desk's record, progress, estimate and report (the walk and the keys are in
// commissioning_pane.cpp).
#include "panes/commissioning_pane.h"

#include "commissioning/network_check.h"
#include "commissioning/ports.h"
#include "commissioning/report.h"
#include "document/lumagrid_doc.h"
#include "document/texts.h"
#include "panes/port_status_marks.h"
#include "panes/readout_window.h"
#include "ui/message_box.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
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

// Carries values between the pane's widgets and desk_ in both directions. Changes in the controls
// go to the desk through the connections of ConnectDeskInputs, and the desk answers with change
// bits that OnDeskChanged turns into redraws of the readout, progress, estimate and tree marks.
// Because the same widgets are both input and display, values coming back from the desk are
// written with signals blocked. Opening the record after a load is put off to the event loop,
// while the report is gathered from the record, the document and the controls at the moment of
// export. The control values that outlive the session sit in a per-user INI file, under keys that
// loading and saving must spell alike.
QSettings Settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Lumagrid"),
                     QStringLiteral("commissioning"));
}

// The desk and document keep paths as std::string; fromStdString reads them as UTF-8, so non-ASCII
// file names come through only if they are stored that way.
QString Path(const std::string& path) {
    return QString::fromStdString(path);
}

} // namespace

// Fills the controls from the INI file. A missing limit falls back to the value of a
// default-constructed CurrentSettings, so those defaults are not repeated here, and the spin boxes
// clamp a stored number that lies outside their range.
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
    // Finishing the operator's name saves all six values, since SaveSettings writes the whole set.
    connect(operator_, &QLineEdit::editingFinished, this, &CommissioningPane::SaveSettings);
}

// Writes through a local QSettings, which flushes to disk when it is destroyed at the end of this
// method. A value added here needs its counterpart in LoadSettings.
void CommissioningPane::SaveSettings() const {
    QSettings settings = Settings();
    settings.setValue(QStringLiteral("operator"), operator_->text());
    settings.setValue(QStringLiteral("milliampsPerChannel"), milliampsPerChannel_->value());
    settings.setValue(QStringLiteral("portLimitMilliamps"), portLimit_->value());
    settings.setValue(QStringLiteral("controllerLimitMilliamps"), controllerLimit_->value());
    settings.setValue(QStringLiteral("stepIntervalMs"), stepInterval_->value());
    settings.setValue(QStringLiteral("dimLevel"), dimLevel_->value());
}

// Reads the boxes afresh on each call, so the desk's estimate and the exported report are given
// the same limits the operator sees.
cm::CurrentSettings CommissioningPane::CurrentSettingsFromControls() const {
    cm::CurrentSettings settings;
    settings.milliampsPerChannel = milliampsPerChannel_->value();
    settings.portLimitMilliamps = portLimit_->value();
    settings.controllerLimitMilliamps = controllerLimit_->value();
    return settings;
}

void CommissioningPane::ConnectDeskInputs() {
    // Every control that sets what the desk does next hands its value to the desk as it changes.
    const auto walkOptions = [this]() { desk_.SetWalkOptions(WalkOptionsFromControls()); };
    connect(dimLevel_, &QSpinBox::valueChanged, this, walkOptions);
    connect(fill_, &QCheckBox::toggled, this, walkOptions);
    // Setting the interval of a running QTimer restarts its countdown, so a new speed applies at
    // once; on a stopped timer it does not start the stepping.
    connect(stepInterval_, &QSpinBox::valueChanged, this, [this](int ms) { autoStep_->setInterval(ms); });
    // The combo box index is cast straight to the scope, so the items must stand in the order of
    // the enumerators of cm::Scope.
    connect(patternScope_, &QComboBox::currentIndexChanged, this,
            [this](int index) { desk_.SetPatternScope(static_cast<cm::Scope>(index)); });
    // The narrowing cast keeps the level only within 0 to 255; 256 would become 0, so the box's
    // range must stay inside that.
    connect(whiteLevel_, &QSpinBox::valueChanged, this,
            [this](int level) { desk_.SetWhiteLevel(static_cast<std::uint8_t>(level)); });
    connect(operator_, &QLineEdit::textChanged, this,
            [this](const QString& name) { desk_.SetOperator(name.toStdString()); });
    // The draft is handed over whole: editing the note also sends the present count, and the other
    // way round. OnDeskChanged has to reckon with this when it writes the two widgets.
    const auto draft = [this]() {
        desk_.SetDraft({note_->text().toStdString(), static_cast<std::int32_t>(counted_->value())});
    };
    connect(note_, &QLineEdit::textChanged, this, draft);
    connect(counted_, &QSpinBox::valueChanged, this, draft);
    for (auto* box : {milliampsPerChannel_, portLimit_, controllerLimit_}) {
        connect(box, &QDoubleSpinBox::valueChanged, this, [this]() {
            // The settings go first, so that the estimate asked for next is made with the new
            // figures.
            desk_.SetCurrentSettings(CurrentSettingsFromControls());
            desk_.RefreshEstimate();
        });
    }
    // No signal reports values that were already in the controls before the connections were made,
    // so these two sets are handed over once by hand.
    desk_.SetCurrentSettings(CurrentSettingsFromControls());
    desk_.SetWalkOptions(WalkOptionsFromControls());
}

void CommissioningPane::OnLayoutLoaded() {
    // The document is loading (possibly with stateLock held): only the desk's own state changes here.
    autoStep_->stop();
    // Dropped at once rather than in the deferred part, so that no walk, pattern or half-typed
    // light number of the old layout remains when events are next handled.
    desk_.ForgetLayout();
    typedNumber_.clear();
    // Zero delay means the next turn of the event loop, after the loading call has returned. With
    // the pane as context object, the call is dropped if the pane is destroyed first.
    QTimer::singleShot(0, this, [this]() {
        desk_.OpenRecord();
        ShowRecordStatus();
        // No database but a text means there is a reason to tell; no database and no text leaves
        // nothing to say, so no box appears.
        if (desk_.database() == nullptr && !desk_.RecordText().empty()) {
            ui::ShowMessageBoxLater(this, recordMessage());
        }
        // The estimate comes before the redraw because RefreshAll also draws the tree marks, which
        // read desk_.estimate().
        RefreshEstimate();
        RefreshAll();
    });
}

// Looks the text up in the translation catalogue first and fills in the argument afterwards, so
// that the lookup key stays the fixed source text.
QString CommissioningPane::Say(const cm::DeskText& text) {
    if (text.empty()) {
        return {};
    }
    const std::string source(text.text);
    const QString said = QCoreApplication::translate(text.context, source.c_str());
    // The source text decides whether there is an argument to fill in; calling arg() on a string
    // without a place marker would only log a warning.
    return source.find("%1") == std::string::npos ? said : said.arg(QString::fromStdString(text.arg));
}

QString CommissioningPane::recordMessage() const {
    return Say(desk_.RecordText());
}

void CommissioningPane::ShowRecordStatus() {
    // The message holds a path: shown as it is, never read as markup (also in the tool tip, which
    // would otherwise guess).
    QString message = recordMessage();
    if (desk_.othersPresent()) {
        message += QLatin1Char('\n') +
                   tr("另一个 Lumagrid 也打开了这个布线文件：双方的标记都记入同一记录，并在两边显示。");
    }
    recordStatus_->setText(message);
    // An empty message must give an empty tool tip: convertFromPlainText would wrap even an empty
    // string in paragraph markup, which no longer counts as empty.
    recordStatus_->setToolTip(message.isEmpty() ? QString() : Qt::convertFromPlainText(message));
}

// An empty text clears and hides the line, so a caller passes on the desk's current problem text
// without checking whether there is one.
void CommissioningPane::ShowMarkProblem(const QString& text) {
    markProblem_->setText(text);
    markProblem_->setToolTip(text.isEmpty() ? QString() : Qt::convertFromPlainText(text));
    markProblem_->setVisible(!text.isEmpty());
}

bool CommissioningPane::MarkOk() {
    return Tell(desk_.MarkOk());
}

// Only a missing note opens the dialog; an empty string counts as a given note. Without a current
// port the question is skipped and the desk's own answer goes through Tell. The dialog starts from
// the text in the note box, and its port numbers are one-based: controller 0, physical port 3
// reads as "控制器 1 · 端口 4".
bool CommissioningPane::MarkFault(std::optional<QString> note) {
    const auto port = desk_.CurrentPort();
    if (port && !note) {
        bool accepted = false;
        const QString typed = QInputDialog::getText(
            this, tr("标记为故障…"),
            tr("控制器 %1 · 端口 %2 的故障说明:").arg(port->controller + 1).arg(port->physicalPort + 1),
            QLineEdit::Normal, note_->text(), &accepted);
        // Cancelling marks nothing. Confirming an empty text still marks the fault, with an empty
        // note.
        if (!accepted) {
            return false;
        }
        note = typed;
    }
    return Tell(desk_.MarkFault(note.value_or(QString()).toStdString()));
}

void CommissioningPane::ShowCurrentPortInTree() {
    const auto port = desk_.CurrentPort();
    if (portTree_ == nullptr || !port) {
        return;
    }
    // Shows the row; the tree's selection does not choose ports, the document did.
    for (int c = 0; c < portTree_->topLevelItemCount(); ++c) {
        QTreeWidgetItem* controller = portTree_->topLevelItem(c);
        // Rows are found by position: the top-level row is the controller and the child row is
        // portIndex, not physicalPort. The count check covers a tree that holds fewer rows than
        // the document has ports.
        if (c == port->controller && port->portIndex < controller->childCount()) {
            portTree_->setCurrentItem(controller->child(port->portIndex));
        }
    }
}

bool CommissioningPane::NextUntested() {
    return Tell(desk_.NextUntested());
}

namespace {

// The language of the interface as its translation says: the English catalogue translates this code to
// "en" (Qt's own catalogues tell their layout direction the same way).
cm::ReportLanguage InterfaceReportLanguage() {
    const QString code = QCoreApplication::translate("lumagrid::ReportLanguage", "zh");
    // Without a matching catalogue entry translate() returns the source "zh", so anything other
    // than exactly "en" gives the Chinese report.
    return code == QLatin1String("en") ? cm::ReportLanguage::English : cm::ReportLanguage::Chinese;
}

// Writes the HTML at `htmlPath` and the CSV beside it under the same name; says which were written, or
// why not, in a box (and in `status` for the desk's record line). True when both were written.
bool WriteReportFiles(QWidget* parent, const cm::ReportData& report, const QString& htmlPath,
                      QString& status) {
    const QFileInfo html(htmlPath);
    // completeBaseName drops only the last suffix: "site.json.report.html" gives
    // "site.json.report.csv" in the same directory.
    const QString csvPath = html.path() + QLatin1Char('/') + html.completeBaseName() + QStringLiteral(".csv");
    std::string error;
    // The CSV is tried only once the HTML is written. If the CSV then fails, the HTML stays on
    // disk, the message names it, and the result is still false.
    if (!cm::WriteTextFile(htmlPath.toStdString(), cm::HtmlReport(report, InterfaceReportLanguage()),
                           error)) {
        status = QCoreApplication::translate("lumagrid::CommissioningPane", "报告未写入：%1")
                     .arg(QString::fromStdString(error));
    } else if (!cm::WriteTextFile(csvPath.toStdString(), cm::CsvReport(report), error)) {
        // Both values go into one arg() call, which replaces the markers in a single pass; with
        // chained calls a "%2" inside the path would be taken for a marker.
        status =
            QCoreApplication::translate("lumagrid::CommissioningPane", "报告已写入 %1，但 CSV 未写入：%2")
                .arg(htmlPath, QString::fromStdString(error));
    } else {
        status = QCoreApplication::translate("lumagrid::CommissioningPane", "报告已写入 %1 和 %2")
                     .arg(htmlPath, csvPath);
        ui::ShowMessageBox(parent, QCoreApplication::translate("lumagrid::CommissioningPane",
                                                               "报告已写入：\nHTML：%1\nCSV：%2")
                                       .arg(htmlPath, csvPath));
        return true;
    }
    ui::ShowMessageBox(parent, status);
    return false;
}

} // namespace

// Gathers marks, estimate and check tables into one ReportData, then has WriteReportFiles write
// it. With an empty path the operator is asked for one, and cancelling returns false before
// anything is read or written.
bool CommissioningPane::ExportReport(const QString& htmlPath) {
    QString path = htmlPath;
    const std::string& wiring = document_.wiringPath();
    if (path.isEmpty()) {
        // The suffix is added to the full wiring file name, so "site.json" suggests
        // "site.json.report.html" next to the wiring file.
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
        if (desk_.records() != nullptr) {
            records = desk_.records()->AllMarks();
        }
    } catch (const cm::DatabaseError&) {
        // If the record cannot be read, the report is made from the marks the desk holds in memory
        // instead of being given up.
        records.clear();
        for (const auto& [key, record] : desk_.latestMarks()) {
            records.push_back(record);
        }
    }
    // The report's estimate follows one rule whatever is being sent: every light at full white.
    const cm::CurrentSettings settings = CurrentSettingsFromControls();
    // The wiring hash is taken from the open record when there is one; otherwise the file is
    // hashed now, and a hash that cannot be had becomes an empty string.
    cm::ReportData report = cm::CollectReport(
        document_, records, cm::EstimateCurrentForFill(document_.engine, cm::kEstimateFill, settings),
        settings, wiring.empty() ? std::string() : QFileInfo(Path(wiring)).fileName().toStdString(),
        desk_.database() != nullptr ? desk_.database()->wiringHash()
                                    : cm::RecordDatabase::HashFile(wiring).value_or(std::string()),
        static_cast<std::int64_t>(std::time(nullptr)));
    if (desk_.database() != nullptr) {
        try {
            report.networkChecks = cm::NetworkCheckTable(*desk_.database()).All();
            report.cameraChecks = cm::CameraCheckTable(*desk_.database()).All();
        } catch (const cm::DatabaseError& e) {
            // Unlike the marks, the check tables have no copy to fall back on here, so a read
            // error ends the export before either file is written.
            ui::ShowMessageBox(this, tr("报告未写入：%1").arg(QString::fromUtf8(e.what())));
            return false;
        }
    }
    QString status;
    const bool written = WriteReportFiles(this, report, path, status);
    // Takes over the record's status line until ShowRecordStatus next writes it.
    recordStatus_->setText(status);
    recordStatus_->setToolTip(status);
    return written;
}

// Builds up to three lines: the current port, its controller, and the total, which is shown even
// with no port chosen. Rounding is for display only (1234.6 reads 1235 mA); the over-limit remark
// comes from the estimate's own flag, not from the rounded figure.
void CommissioningPane::ShowEstimate() {
    const cm::CurrentEstimate& estimate = desk_.estimate();
    QString text;
    if (const auto port = desk_.CurrentPort()) {
        for (const cm::PortCurrent& current : estimate.ports) {
            if (current.port == *port) {
                text += tr("端口 %1：%2 mA").arg(port->physicalPort + 1).arg(std::llround(current.milliamps));
                text += current.overLimit ? tr("（超过限值）") : QString();
                text += QLatin1Char('\n');
            }
        }
        // After the cast a negative controller index becomes a huge number, so this one comparison
        // rejects both ends of the range.
        if (static_cast<std::size_t>(port->controller) < estimate.controllers.size()) {
            const cm::ControllerCurrent& controller =
                estimate.controllers[static_cast<std::size_t>(port->controller)];
            text += tr("控制器 %1：%2 mA").arg(port->controller + 1).arg(std::llround(controller.milliamps));
            text += controller.overLimit ? tr("（超过限值）") : QString();
            text += QLatin1Char('\n');
        }
    }
    text += tr("全部：%1 mA（估算值，非测量）").arg(std::llround(estimate.totalMilliamps));
    current_->setText(text);
}

// Hands PortStatusMarks two lookups because the tree and the record number ports differently: the
// second turns a controller and child row into a physical port, with -1 for none, and the first
// finds the status by physical port. A port without a record yields no status.
void CommissioningPane::RefreshTreeMarks() {
    if (portTree_ == nullptr) {
        return;
    }
    PortStatusMarks::Apply(
        *portTree_,
        [this](int controller, int physical) -> std::optional<cm::PortStatus> {
            const auto record = desk_.RecordOf(controller, physical);
            return record ? std::optional(record->status) : std::nullopt;
        },
        [this](int controller, int portIndex) {
            const auto port = cm::FindPort(document_, controller, portIndex);
            return port ? port->physicalPort : -1;
        },
        desk_.estimate(), desk_.currentSettings());
}

QString CommissioningPane::ReadoutText() const {
    const auto port = desk_.ShownPort();
    if (!port || !port->valid()) {
        return tr("未选中端口");
    }
    if (desk_.session().mode() == cm::Session::Mode::Walk) {
        // Controller and port are zero-based and get one added; the light number is shown as the
        // session holds it. Controller 0, port 3, light 17 of 400 reads "控制器 1 · 端口 4 · 灯 17 /
        // 400".
        return tr("控制器 %1 · 端口 %2 · 灯 %3 / %4")
            .arg(port->controller + 1)
            .arg(port->physicalPort + 1)
            .arg(desk_.session().light())
            .arg(port->lightCount);
    }
    return tr("控制器 %1 · 端口 %2 · %3 灯")
        .arg(port->controller + 1)
        .arg(port->physicalPort + 1)
        .arg(port->lightCount);
}

// Measures the text the label holds now, so it has to run after setText; resizing the label calls
// for a new fit as well.
void CommissioningPane::FitReadout() {
    // As large as the pane's width allows, up to 32 pixels.
    QFont font = readout_->font();
    font.setPixelSize(
        std::min(32, ReadoutWindow::FittingPixelSize(readout_->text(),
                                                     readout_->contentsRect().size() - QSize(8, 0), font)));
    readout_->setFont(font);
}

QString CommissioningPane::ProgressText() const {
    const cm::Progress progress = desk_.CountProgress();
    // Once complete, the untested count is left out and the total takes its place.
    if (progress.complete()) {
        return tr("全部 %1 个端口已测：正常 %2 · 故障 %3")
            .arg(progress.total())
            .arg(progress.ok)
            .arg(progress.fault);
    }
    return tr("正常 %1 · 故障 %2 · 未测 %3").arg(progress.ok).arg(progress.fault).arg(progress.untested);
}

// Draws the same state twice, on the pane's label and in the full-screen window. Digits typed but
// not yet entered are appended as "  → 12".
void CommissioningPane::ShowReadout() {
    QString text = ReadoutText();
    const QString typed = typedNumber_.isEmpty() ? QString() : QStringLiteral("  → ") + typedNumber_;
    text += typed;
    readout_->setText(text);
    readout_->setAccessibleDescription(text); // what a screen reader says of the readout
    FitReadout();
    // The full-screen readout: the controller and port above, the light number (the port outside a walk)
    // as large as the screen allows.
    const auto port = desk_.ShownPort();
    if (!port || !port->valid()) {
        // With no port to show, the message itself takes the place of the large number and the
        // upper line stays empty.
        readoutWindow_->SetReadout({}, text, text);
        return;
    }
    const bool walking = desk_.session().mode() == cm::Session::Mode::Walk;
    const QString where = walking ? tr("控制器 %1 · 端口 %2 · 共 %3 灯")
                                        .arg(port->controller + 1)
                                        .arg(port->physicalPort + 1)
                                        .arg(port->lightCount)
                                  : tr("控制器 %1 · %2 灯").arg(port->controller + 1).arg(port->lightCount);
    const QString number =
        walking ? QString::number(desk_.session().light()) : tr("端口 %1").arg(port->physicalPort + 1);
    // The typed digits join the upper line, so the large number goes on showing the light that is
    // lit rather than the one being entered.
    readoutWindow_->SetReadout(where + typed, number, text);
}

void CommissioningPane::RefreshAll() {
    ShowReadout();
    progress_->setText(ProgressText());

    // Per controller: "控制器 1：正常 3 · 故障 1 · 未测 12".
    QStringList lines;
    // The counts are made from the port list together with the marks, which is how ports without a
    // mark come to be counted as untested.
    for (const auto& [controller, counts] :
         cm::CountProgressPerController(desk_.Ports(), desk_.latestMarks())) {
        lines << tr("控制器 %1：正常 %2 · 故障 %3 · 未测 %4")
                     .arg(controller + 1)
                     .arg(counts.ok)
                     .arg(counts.fault)
                     .arg(counts.untested);
    }
    controllerProgress_->setText(lines.join(QLatin1Char('\n')));

    const auto port = desk_.CurrentPort();
    QString status = tr("未测");
    if (port) {
        if (const auto record = desk_.RecordOf(port->controller, port->physicalPort)) {
            // Any status other than Ok or Fault reads as untested, the same as having no record. A
            // note follows it, as in "故障 · " and the note's text.
            status = record->status == cm::PortStatus::Ok      ? tr("正常")
                     : record->status == cm::PortStatus::Fault ? tr("故障")
                                                               : tr("未测");
            if (!record->note.empty()) {
                status += QStringLiteral(" · ") + QString::fromStdString(record->note);
            }
        }
    }
    portStatus_->setText(port ? status : QString());
    // Both mark actions depend on a current port, and are set again at each refresh because the
    // port can come and go.
    markOkAction_->setEnabled(port.has_value());
    markFaultAction_->setEnabled(port.has_value());
    RefreshTreeMarks();
}

// Receives a mask of the desk's change bits and redraws the parts they concern; several bits may
// be set in one call.
void CommissioningPane::OnDeskChanged(unsigned changes) {
    const cm::Session::Mode mode = desk_.session().mode();
    // The comparison with shownMode_ makes this run once, on the step from walk or pattern to
    // Idle, and not at each change while idle. shownMode_ is therefore updated only afterwards.
    if (mode == cm::Session::Mode::Idle && shownMode_ != cm::Session::Mode::Idle) {
        // Left, here or from a phone: the typed number and the full-screen readout go too.
        typedNumber_.clear();
        SetFullScreenReadout(false);
    }
    shownMode_ = mode;
    if ((changes & cm::Desk::kPlay) != 0U) {
        if (!desk_.playing()) {
            // The desk holds whether stepping is on, and this timer follows it. A timer already
            // running is left alone, since starting it again would restart the current interval.
            autoStep_->stop();
        } else if (!autoStep_->isActive()) {
            autoStep_->start(stepInterval_->value());
        }
    }
    if ((changes & cm::Desk::kWalk) != 0U && fill_->isChecked() != desk_.walkOptions().fill) {
        // Without the block, setChecked would emit toggled and send the walk options straight back
        // to the desk that has just reported them.
        const QSignalBlocker block(fill_);
        fill_->setChecked(desk_.walkOptions().fill);
    }
    if ((changes & cm::Desk::kDraft) != 0U) {
        const QString note = QString::fromStdString(desk_.draft().note);
        // Writing only a differing text matters while the operator types: setText moves the cursor
        // to the end even when the text is the same.
        if (note_->text() != note) {
            // Either widget's signal sends the whole draft. Unblocked, setting a new note while
            // the box still showed the old count would overwrite the desk's new count before it
            // was read below.
            const QSignalBlocker block(note_);
            note_->setText(note);
        }
        if (counted_->value() != desk_.draft().countedLights) {
            const QSignalBlocker block(counted_);
            counted_->setValue(desk_.draft().countedLights);
        }
    }
    if ((changes & cm::Desk::kRecord) != 0U) {
        ShowMarkProblem(Say(desk_.MarkProblemText()));
        ShowRecordStatus(); // another program may have come or gone
    }
    if ((changes & cm::Desk::kPort) != 0U) {
        ShowCurrentPortInTree();
    }
    if ((changes & (cm::Desk::kWalk | cm::Desk::kPort)) != 0U && mode == cm::Session::Mode::Walk) {
        emit walkedLightShown(desk_.session().light());
    }
    // A change of port alone also needs this, because the port and controller lines depend on
    // which port is current.
    if ((changes & (cm::Desk::kEstimate | cm::Desk::kPort)) != 0U) {
        ShowEstimate(); // the figures of the current port
    }
    // Masks out the estimate bit: when nothing else changed, only the tree's over-limit marks need
    // redrawing, and the readout and progress are left as they are.
    if ((changes & ~static_cast<unsigned>(cm::Desk::kEstimate)) != 0U) {
        RefreshAll(); // the tree's marks too
    } else {
        RefreshTreeMarks();
    }
}

} // namespace lumagrid

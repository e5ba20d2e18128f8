/*
 * Builds the monitor's window and joins two independent paths from the session to the screen.
 * Pictures come from the live feed's thread through a queued signal and end in OnPicture, which
 * ignores them while paused. Figures are pulled by a one-second timer in RefreshStatistics, which
 * fills the table, the sender banner and the totals, and goes on during a pause. Loading a wiring
 * file hands its mapper to the session, the feed and the picture, and its path later decides which
 * commissioning record a network check is written to.
 */
#include "monitor_window.h"

#include "controller_table_model.h"
#include "live_feed.h"
#include "picture_view.h"

#include "commissioning/network_check.h"
#include "monitor/wiring_loader.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStringList>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <set>

namespace lumagrid::monitor {

// The session is kept by reference and must outlive the window. The picture, the pause action and
// the frame label are made before the feed, because OnPicture uses all three.
MonitorWindow::MonitorWindow(MonitorSession& session, const QString& listeningOn, QWidget* parent)
    : QMainWindow(parent), session_(session), listeningOn_(listeningOn) {
    setWindowTitle(tr("Lumagrid 监视器 - 224.1.1.1:20823，接口 %1").arg(listeningOn));

    BuildCentral();
    BuildToolBar();

    frameLabel_ = new QLabel(tr("等待帧"), this);
    totalsLabel_ = new QLabel(this);
    statusBar()->addWidget(frameLabel_, 1);
    statusBar()->addPermanentWidget(totalsLabel_);

    feed_ = std::make_unique<LiveFeed>(session_);
    // The signal is emitted on the feed's thread. The queued connection moves the call to this
    // window's thread, where widgets may be touched.
    connect(feed_.get(), &LiveFeed::pictureReady, this, &MonitorWindow::OnPicture, Qt::QueuedConnection);

    statisticsTimer_ = new QTimer(this);
    connect(statisticsTimer_, &QTimer::timeout, this, &MonitorWindow::RefreshStatistics);
    statisticsTimer_->start(1000);
    // Started here so that the first restart() in RefreshStatistics already measures a real span.
    sinceStatistics_.start();
    resize(1000, 800);
}

// The picture over the controller table, under the banner that says when a second sender streams.
void MonitorWindow::BuildCentral() {
    auto* splitter = new QSplitter(Qt::Vertical, this);
    picture_ = new PictureView(splitter);
    picture_->setObjectName(QStringLiteral("picture"));
    table_ = new QTableView(splitter);
    table_->setObjectName(QStringLiteral("controllers"));
    model_ = new ControllerTableModel(table_);
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Adding the widgets in this order fixes their indices, picture 0 and table 1, which the
    // stretch factors below refer to.
    splitter->addWidget(picture_);
    splitter->addWidget(table_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    // Two programs streaming to one installation make lights flicker; nothing in the picture says why.
    senderBanner_ = new QLabel(this);
    senderBanner_->setObjectName(QStringLiteral("senderBanner"));
    // The banner shows sender names taken from received data, so plain text keeps Qt from reading
    // markup into them.
    senderBanner_->setTextFormat(Qt::PlainText);
    senderBanner_->setWordWrap(true);
    senderBanner_->setStyleSheet(
        QStringLiteral("background: #c02020; color: white; font-weight: bold; padding: 6px"));
    senderBanner_->hide();
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(senderBanner_);
    // With stretch 1 the splitter takes the spare height and the banner only what its wrapped text
    // needs. While the banner is hidden the layout gives it no room.
    layout->addWidget(splitter, 1);
    setCentralWidget(central);
}

// The captions are translated but the object names are fixed, so code that looks up an action by
// name works in either language.
void MonitorWindow::BuildToolBar() {
    QToolBar* tools = addToolBar(tr("监视器"));
    tools->setObjectName(QStringLiteral("tools"));
    QAction* wiring = tools->addAction(tr("布线文件..."));
    wiring->setObjectName(QStringLiteral("wiring"));
    connect(wiring, &QAction::triggered, this, &MonitorWindow::ChooseWiring);
    pauseAction_ = tools->addAction(tr("暂停"));
    pauseAction_->setObjectName(QStringLiteral("pause"));
    // The checked state of this action is the only record of the pause: SetPaused writes it,
    // paused() reads it and a click toggles it, so the button and the behaviour cannot disagree.
    pauseAction_->setCheckable(true);
    QAction* save = tools->addAction(tr("保存图片..."));
    save->setObjectName(QStringLiteral("save"));
    connect(save, &QAction::triggered, this, &MonitorWindow::ChooseSaveFile);
    // The record belongs to a wiring file: the check can be kept once one is loaded.
    recordAction_ = tools->addAction(tr("记录网络检查"));
    recordAction_->setObjectName(QStringLiteral("recordCheck"));
    recordAction_->setEnabled(false);
    connect(recordAction_, &QAction::triggered, this, &MonitorWindow::RecordCheckClicked);
}

MonitorWindow::~MonitorWindow() {
    // The feed's thread emits to this window: stop it before the window's parts go.
    feed_.reset();
}

bool MonitorWindow::LoadWiring(const QString& path, QString& error) {
    // On failure nothing has been changed yet, so the wiring loaded earlier, its path and its
    // picture stay in use.
    MonitorWiring wiring = LoadMonitorWiring(QFile::encodeName(path).toStdString());
    if (!wiring.mapper) {
        error = tr("%1 不是可用的布线文件：%2").arg(path, QString::fromStdString(wiring.error));
        return false;
    }
    // The lit cells and the plain pointer for the session must be taken before the mapper is moved
    // into the feed below; after the move wiring.mapper is null.
    picture_->SetLitCells(wiring.mapper->litCells());
    session_.SetWiring(wiring.mapper.get());
    wiringPath_ = path;
    recordAction_->setEnabled(true);
    feed_->SetWiring(std::move(wiring.mapper));
    setWindowFilePath(path);
    return true;
}

bool MonitorWindow::SavePicture(const QString& path) const {
    // Before the first picture there is nothing to write, which counts as failure just as an
    // unwritable path or an unknown extension does.
    return !picture_->picture().isNull() && picture_->picture().save(path);
}

void MonitorWindow::SetPaused(bool paused) {
    pauseAction_->setChecked(paused);
}

bool MonitorWindow::paused() const {
    return pauseAction_->isChecked();
}

void MonitorWindow::WatchKernelDrops(std::function<std::uint64_t()> drops) {
    kernelDrops_ = std::move(drops);
}

void MonitorWindow::RefreshStatistics() {
    // The span really elapsed is measured instead of assuming the timer's 1000 ms, as a busy event
    // loop delays timeouts. If 2500 ms passed, the table gets 2.5 seconds to go with the totals.
    const double seconds = static_cast<double>(sinceStatistics_.restart()) / 1000.0;
    const DecoderTotals totals = session_.Totals();
    // Without a drop source, as when the session is fed from memory, the count is 0 and the line
    // about the receive buffer is left out.
    const std::uint64_t drops = kernelDrops_ ? kernelDrops_() : 0;
    const HealthReport health = session_.Health(std::chrono::steady_clock::now(), drops);
    model_->Update(totals, seconds, health);
    ShowSenders(health);
    QString text = tr("%1 帧，%2 个数据报，%3 处违规，%4 帧未显示")
                       .arg(totals.frames)
                       .arg(totals.datagrams)
                       .arg(totals.violations)
                       .arg(session_.FramesDropped());
    // The monitor's own losses, so that a slow monitor is not taken for a bad network.
    if (drops > 0)
        text += tr("，接收缓冲区丢弃 %1 个数据报").arg(drops);
    totalsLabel_->setText(text);
}

// Collects the controllers that hear at least two senders and merges those senders into one set,
// so each is named once. If controllers 2 and 5 both hear the same two sources, the banner lists 2
// and 5 but only two names. With no such controller left, the next refresh hides the banner again.
void MonitorWindow::ShowSenders(const HealthReport& health) {
    QStringList controllers;
    std::set<std::string> senders;
    for (const ControllerHealth& c : health.controllers) {
        if (c.senderCount() < 2)
            continue;
        controllers << QString::number(c.controller);
        for (const SenderFigures& s : c.senders)
            senders.insert(SourceText(s.source));
        // Datagrams counted without a listed source appear under one collective name, which the
        // set also keeps single.
        if (c.otherSenderDatagrams > 0)
            senders.insert(tr("其他").toStdString());
    }
    if (controllers.isEmpty()) {
        senderBanner_->hide();
        return;
    }
    QStringList names;
    for (const std::string& s : senders)
        names << QString::fromStdString(s);
    senderBanner_->setText(tr("控制器 %1 收到多个发送方的数据：%2。可能有两个程序在驱动同一装置。")
                               .arg(controllers.join(tr("、")), names.join(tr("、"))));
    senderBanner_->show();
}

void MonitorWindow::OnPicture(const QImage& picture, const QString& summary, bool valid) {
    // Tested on arrival, so a picture already queued when pause was pressed is dropped too and the
    // one on screen stays, also for saving.
    if (paused())
        return;
    picture_->SetPicture(picture);
    frameLabel_->setText(summary);
    // An empty style sheet removes the red of an earlier invalid frame.
    frameLabel_->setStyleSheet(valid ? QString() : QStringLiteral("color: #b00000"));
}

void MonitorWindow::ChooseWiring() {
    const QString path =
        QFileDialog::getOpenFileName(this, tr("布线文件"), QString(), tr("布线文件 (*.lpx);;所有文件 (*)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!LoadWiring(path, error))
        QMessageBox::warning(this, tr("Lumagrid 监视器"), error);
}

bool MonitorWindow::RecordNetworkCheck(QString& message) {
    // The record is found through the path of the wiring file, so without one there is nowhere to
    // write.
    if (wiringPath_.isEmpty()) {
        message = tr("没有载入布线文件：网络检查记在布线文件的调试记录里");
        return false;
    }
    namespace cm = commissioning;
    cm::RecordDatabase::OpenError refused;
    // Opened anew for each check, from the wiring path in the file system's encoding. A refusal
    // comes back as a value here, whereas errors while writing are thrown and caught below.
    auto record = cm::RecordDatabase::Open(QFile::encodeName(wiringPath_).toStdString(), refused);
    if (!record) {
        message = tr("网络检查未记录：%1").arg(QString::fromStdString(refused.message));
        return false;
    }
    const std::uint64_t drops = kernelDrops_ ? kernelDrops_() : 0;
    const HealthReport health = session_.Health(std::chrono::steady_clock::now(), drops);
    // The check is dated by its beginning: the present time minus the listening time, cut to whole
    // seconds. With the clock at 1000 and 90.7 seconds of listening, it started at 910.
    const auto started =
        static_cast<std::int64_t>(std::time(nullptr)) - static_cast<std::int64_t>(health.seconds);
    // Nothing in the programs changes the environment, so reading it cannot race with a change.
    const char* user = std::getenv("USER"); // NOLINT(concurrency-mt-unsafe)
    try {
        // A missing USER is recorded as an empty name, since building a string from a null pointer
        // is not allowed.
        cm::NetworkCheckTable(*record).Add(
            cm::CheckFromHealth(health, started, user != nullptr ? user : "", cm::HostName()));
    } catch (const cm::DatabaseError& e) {
        message = tr("网络检查未记录：%1").arg(QString::fromUtf8(e.what()));
        return false;
    }
    message = tr("网络检查（%1 秒，%2 个问题）已记入 %3")
                  .arg(health.seconds, 0, 'f', 1)
                  .arg(health.problems.size())
                  .arg(QFile::decodeName(QByteArray::fromStdString(record->path())));
    return true;
}

void MonitorWindow::RecordCheckClicked() {
    QString message;
    if (RecordNetworkCheck(message))
        QMessageBox::information(this, tr("Lumagrid 监视器"), message);
    else
        QMessageBox::warning(this, tr("Lumagrid 监视器"), message);
}

void MonitorWindow::ChooseSaveFile() {
    const QString path = QFileDialog::getSaveFileName(this, tr("保存图片"), QStringLiteral("monitor.png"),
                                                      tr("PNG 图片 (*.png)"));
    // An empty path means the dialog was cancelled, which is no error and gets no message.
    if (path.isEmpty())
        return;
    if (!SavePicture(path))
        QMessageBox::warning(this, tr("Lumagrid 监视器"), tr("无法写入 %1").arg(path));
}

} // namespace lumagrid::monitor

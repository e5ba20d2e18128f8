#include "monitor_window.h"

#include "controller_table_model.h"
#include "live_feed.h"
#include "picture_view.h"

#include "monitor/wiring_loader.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>

namespace lumagrid::monitor {

MonitorWindow::MonitorWindow(MonitorSession& session, const QString& listeningOn, QWidget* parent)
    : QMainWindow(parent), session_(session), listeningOn_(listeningOn) {
    setWindowTitle(tr("Lumagrid 监视器 - 224.1.1.1:20823，接口 %1").arg(listeningOn));

    auto* splitter = new QSplitter(Qt::Vertical, this);
    picture_ = new PictureView(splitter);
    picture_->setObjectName(QStringLiteral("picture"));
    table_ = new QTableView(splitter);
    table_->setObjectName(QStringLiteral("controllers"));
    model_ = new ControllerTableModel(table_);
    table_->setModel(model_);
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    splitter->addWidget(picture_);
    splitter->addWidget(table_);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);

    QToolBar* tools = addToolBar(tr("监视器"));
    tools->setObjectName(QStringLiteral("tools"));
    QAction* wiring = tools->addAction(tr("布线文件..."));
    wiring->setObjectName(QStringLiteral("wiring"));
    connect(wiring, &QAction::triggered, this, &MonitorWindow::ChooseWiring);
    pauseAction_ = tools->addAction(tr("暂停"));
    pauseAction_->setObjectName(QStringLiteral("pause"));
    pauseAction_->setCheckable(true);
    QAction* save = tools->addAction(tr("保存图片..."));
    save->setObjectName(QStringLiteral("save"));
    connect(save, &QAction::triggered, this, &MonitorWindow::ChooseSaveFile);

    frameLabel_ = new QLabel(tr("等待帧"), this);
    totalsLabel_ = new QLabel(this);
    statusBar()->addWidget(frameLabel_, 1);
    statusBar()->addPermanentWidget(totalsLabel_);

    feed_ = std::make_unique<LiveFeed>(session_);
    connect(feed_.get(), &LiveFeed::pictureReady, this, &MonitorWindow::OnPicture, Qt::QueuedConnection);

    statisticsTimer_ = new QTimer(this);
    connect(statisticsTimer_, &QTimer::timeout, this, &MonitorWindow::RefreshStatistics);
    statisticsTimer_->start(1000);
    sinceStatistics_.start();
    resize(1000, 800);
}

MonitorWindow::~MonitorWindow() {
    // The feed's thread emits to this window: stop it before the window's parts go.
    feed_.reset();
}

bool MonitorWindow::LoadWiring(const QString& path, QString& error) {
    MonitorWiring wiring = LoadMonitorWiring(QFile::encodeName(path).toStdString());
    if (!wiring.mapper) {
        error = tr("%1 不是可用的布线文件：%2").arg(path, QString::fromStdString(wiring.error));
        return false;
    }
    picture_->SetLitCells(wiring.mapper->litCells());
    feed_->SetWiring(std::move(wiring.mapper));
    setWindowFilePath(path);
    return true;
}

bool MonitorWindow::SavePicture(const QString& path) const {
    return !picture_->picture().isNull() && picture_->picture().save(path);
}

void MonitorWindow::SetPaused(bool paused) {
    pauseAction_->setChecked(paused);
}

bool MonitorWindow::paused() const {
    return pauseAction_->isChecked();
}

void MonitorWindow::RefreshStatistics() {
    const double seconds = static_cast<double>(sinceStatistics_.restart()) / 1000.0;
    const DecoderTotals totals = session_.Totals();
    model_->Update(totals, seconds);
    totalsLabel_->setText(tr("%1 帧，%2 个数据报，%3 处违规，%4 帧未显示")
                              .arg(totals.frames)
                              .arg(totals.datagrams)
                              .arg(totals.violations)
                              .arg(session_.FramesDropped()));
}

void MonitorWindow::OnPicture(const QImage& picture, const QString& summary, bool valid) {
    if (paused())
        return;
    picture_->SetPicture(picture);
    frameLabel_->setText(summary);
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

void MonitorWindow::ChooseSaveFile() {
    const QString path = QFileDialog::getSaveFileName(this, tr("保存图片"), QStringLiteral("monitor.png"),
                                                      tr("PNG 图片 (*.png)"));
    if (path.isEmpty())
        return;
    if (!SavePicture(path))
        QMessageBox::warning(this, tr("Lumagrid 监视器"), tr("无法写入 %1").arg(path));
}

} // namespace lumagrid::monitor

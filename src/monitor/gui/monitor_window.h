#pragma once

#include "monitor/frame_mapper.h"
#include "monitor/monitor_session.h"

#include <QElapsedTimer>
#include <QMainWindow>

#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QTableView;
class QTimer;

namespace lumagrid::monitor {

class ControllerTableModel;
class LiveFeed;
class PictureView;

// lumagrid-monitor's window: the live picture of the installation above the table of controllers, with
// pause and save-picture commands. It reads a session that something else feeds (the multicast receiver
// in the program, datagrams made in memory in tests).
//
// User-interface thread only; the pictures are made on the live feed's thread.
class MonitorWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MonitorWindow(MonitorSession& session, const QString& listeningOn, QWidget* parent = nullptr);
    ~MonitorWindow() override;

    // Maps frames back through this wiring file from now on. false, with the reason, when it is unusable.
    bool LoadWiring(const QString& path, QString& error);
    // Keeps the network's health as it stands in the commissioning record of the wiring file loaded, as
    // proof of delivery. false, with the reason, when no wiring file is loaded or the record refuses;
    // `message` says where the check went otherwise.
    bool RecordNetworkCheck(QString& message);
    // Writes the picture shown (one pixel per cell) as an image file; the format follows the extension.
    bool SavePicture(const QString& path) const;
    void SetPaused(bool paused);
    bool paused() const;

    PictureView* pictureView() const { return picture_; }
    ControllerTableModel* tableModel() const { return model_; }
    QLabel* senderBanner() const { return senderBanner_; }
    // Where the receiver's kernel drops come from, so that the window shows them beside the health.
    void WatchKernelDrops(std::function<std::uint64_t()> drops);
    // Takes the session's totals and health into the table now (the window does it every second: the
    // receiver's thread writes them, and a second is as often as anyone reads them).
    void RefreshStatistics();

private:
    void BuildCentral();
    void BuildToolBar();
    void OnPicture(const QImage& picture, const QString& summary, bool valid);
    void ShowSenders(const HealthReport& health);
    void ChooseWiring();
    void ChooseSaveFile();
    void RecordCheckClicked();

    MonitorSession& session_;
    QString listeningOn_;
    PictureView* picture_ = nullptr;
    ControllerTableModel* model_ = nullptr;
    QTableView* table_ = nullptr;
    QAction* pauseAction_ = nullptr;
    QAction* recordAction_ = nullptr;
    QString wiringPath_;
    QLabel* frameLabel_ = nullptr;
    QLabel* totalsLabel_ = nullptr;
    QLabel* senderBanner_ = nullptr;
    std::function<std::uint64_t()> kernelDrops_;
    QTimer* statisticsTimer_ = nullptr;
    QElapsedTimer sinceStatistics_;
    std::unique_ptr<LiveFeed> feed_;
};

} // namespace lumagrid::monitor

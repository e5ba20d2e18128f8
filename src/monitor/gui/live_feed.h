#pragma once

#include "monitor/frame_renderer.h"
#include "monitor/monitor_session.h"

#include <QImage>
#include <QObject>
#include <QString>

#include <memory>
#include <mutex>
#include <thread>

namespace lumagrid::monitor {

// Turns the frames of a session into pictures on a thread of its own, so that mapping a million lights
// back never holds up the window or the receiver. Only the newest frame matters to a live picture: the
// session keeps one, and frames that arrive while a picture is being made are superseded.
//
// Threads: construct, SetWiring and destroy on the user-interface thread; pictureReady is emitted on the
// feed's thread and reaches the window queued. `mutex_` guards `mapper_`; `renderer_` is the feed
// thread's alone.
class LiveFeed : public QObject {
    Q_OBJECT
public:
    explicit LiveFeed(MonitorSession& session, QObject* parent = nullptr);
    ~LiveFeed() override;

    // The wiring that maps the next frames back; null shows raw port data instead.
    void SetWiring(std::shared_ptr<const FrameMapper> mapper);

signals:
    // One cell per pixel (or the grey-level board, or one row per port without wiring); `summary` is a
    // line about the frame for the status bar.
    void pictureReady(const QImage& picture, const QString& summary, bool valid);

private:
    void Run(const std::stop_token& stop);
    QImage Render(const DecodedFrame& frame, QString& summary);

    MonitorSession& session_;
    std::mutex mutex_;
    std::shared_ptr<const FrameMapper> mapper_;
    FrameRenderer renderer_; // the feed thread's own
    std::jthread thread_;
};

} // namespace lumagrid::monitor

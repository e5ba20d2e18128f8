/*
 * Runs a worker thread that takes frames from the session, renders them and emits each picture
 * with a summary line. The renderer is used by that thread alone; only the wiring is shared with
 * callers, under the mutex. Each frame goes back to the session before its picture is announced.
 */
#include "live_feed.h"

namespace lumagrid::monitor {

namespace {

// One pixel of the core's picture per pixel of the image.
QImage ToImage(const RgbPicture& picture) {
    QImage image(picture.width, picture.height, QImage::Format_RGB32);
    for (int y = 0; y < picture.height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        // Source rows are packed without padding: at width 4, pixel x 2 of row 1 starts at byte 12
        // + 6 = 18.
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) * 3;
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            line[x] = qRgb(picture.rgb[at], picture.rgb[at + 1], picture.rgb[at + 2]);
        }
    }
    return image;
}

} // namespace

LiveFeed::LiveFeed(MonitorSession& session, QObject* parent) : QObject(parent), session_(session) {
    // Started in the body, when all members are already initialised for Run to use.
    thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

LiveFeed::~LiveFeed() {
    // Joined here, before any member that Run uses is destroyed.
    thread_.request_stop();
    thread_.join();
}

void LiveFeed::SetWiring(std::shared_ptr<const FrameMapper> mapper) {
    std::scoped_lock guard(mutex_);
    mapper_ = std::move(mapper);
}

void LiveFeed::Run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        // The timeout lets the loop notice a stop request even when no frames arrive.
        auto frame = session_.WaitFrame(std::chrono::milliseconds(50));
        if (!frame)
            continue;
        std::shared_ptr<const FrameMapper> mapper;
        {
            // Held only for the copy, which keeps the wiring alive while this frame renders.
            std::scoped_lock guard(mutex_);
            mapper = mapper_;
        }
        renderer_.SetMapper(std::move(mapper));
        QString summary;
        QImage picture = Render(*frame, summary);
        // Read before the frame is moved away.
        const bool valid = frame->valid();
        session_.Recycle(std::move(frame));
        emit pictureReady(picture, summary, valid);
    }
}

QImage LiveFeed::Render(const DecodedFrame& frame, QString& summary) {
    summary = tr("第 %1 帧：%2 个控制器，%3 个数据报，%4 字节")
                  .arg(frame.number)
                  .arg(frame.controllers.size())
                  .arg(frame.datagrams)
                  .arg(frame.bytes);
    if (!frame.valid())
        summary += tr("，%1 处违规（第一处：%2）")
                       .arg(frame.violationCount)
                       .arg(QString::fromStdString(frame.violations.front().message));
    // Must come first: grey, mapped and Render all describe the frame last taken.
    renderer_.Take(frame);
    if (const GreyLevels* grey = renderer_.grey()) {
        summary += tr("，控制器 1-%1 的灰度").arg(grey->controllers);
    } else if (const MappedFrame* mapped = renderer_.mapped()) {
        summary += tr("，%1 格由数据点亮，%2 格冲突，%3 个通道无法解释，%4 个通道缺失")
                       .arg(mapped->cellsWritten)
                       .arg(mapped->conflictingCells)
                       .arg(mapped->unexplainedChannels)
                       .arg(mapped->missingChannels);
    }
    // The window scales the picture itself: one pixel per grey level.
    return ToImage(renderer_.Render(frame, 1));
}

} // namespace lumagrid::monitor

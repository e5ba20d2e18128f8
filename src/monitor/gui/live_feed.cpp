#include "live_feed.h"

#include <algorithm>

namespace lumagrid::monitor {

namespace {

QImage FromRgb(int width, int height, const std::vector<std::uint8_t>& rgb) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 3;
        for (int x = 0; x < width; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x) * 3;
            line[x] = qRgb(rgb[at], rgb[at + 1], rgb[at + 2]);
        }
    }
    return image;
}

} // namespace

LiveFeed::LiveFeed(MonitorSession& session, QObject* parent) : QObject(parent), session_(session) {
    thread_ = std::jthread([this](const std::stop_token& stop) { Run(stop); });
}

LiveFeed::~LiveFeed() {
    thread_.request_stop();
    thread_.join();
}

void LiveFeed::SetWiring(std::shared_ptr<const FrameMapper> mapper) {
    std::scoped_lock guard(mutex_);
    mapper_ = std::move(mapper);
}

void LiveFeed::Run(const std::stop_token& stop) {
    while (!stop.stop_requested()) {
        auto frame = session_.WaitFrame(std::chrono::milliseconds(50));
        if (!frame)
            continue;
        std::shared_ptr<const FrameMapper> mapper;
        {
            std::scoped_lock guard(mutex_);
            mapper = mapper_;
        }
        QString summary;
        QImage picture = Render(*frame, mapper.get(), summary);
        const bool valid = frame->valid();
        session_.Recycle(std::move(frame));
        emit pictureReady(picture, summary, valid);
    }
}

QImage LiveFeed::Render(const DecodedFrame& frame, const FrameMapper* mapper, QString& summary) {
    summary = tr("第 %1 帧：%2 个控制器，%3 个数据报，%4 字节")
                  .arg(frame.number)
                  .arg(frame.controllers.size())
                  .arg(frame.datagrams)
                  .arg(frame.bytes);
    if (!frame.valid())
        summary += tr("，%1 处违规（第一处：%2）")
                       .arg(frame.violationCount)
                       .arg(QString::fromStdString(frame.violations.front().message));
    if (auto grey = DetectGreyLevels(frame, mapper)) {
        summary += tr("，控制器 1-%1 的灰度").arg(grey->controllers);
        return FromRgb(16, 16, GreyPictureRgb(*grey, 1));
    }
    if (mapper != nullptr) {
        mapper->Map(frame, mapped_);
        summary += tr("，%1 格由数据点亮，%2 格冲突，%3 个通道无法解释，%4 个通道缺失")
                       .arg(mapped_.cellsWritten)
                       .arg(mapped_.conflictingCells)
                       .arg(mapped_.unexplainedChannels)
                       .arg(mapped_.missingChannels);
        QImage image(mapped_.width, mapped_.height, QImage::Format_RGB32);
        const auto& bytes = mapped_.image;
        for (int y = 0; y < mapped_.height; ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(mapped_.width) * 4;
            for (int x = 0; x < mapped_.width; ++x) {
                const std::size_t at = row + static_cast<std::size_t>(x) * 4;
                const int white = bytes[at + 3];
                line[x] = qRgb(std::min(255, bytes[at + 2] + white), std::min(255, bytes[at + 1] + white),
                               std::min(255, bytes[at] + white));
            }
        }
        return image;
    }
    const RawPicture raw = RawPictureRgb(frame);
    return FromRgb(raw.width, raw.height, raw.rgb);
}

} // namespace lumagrid::monitor

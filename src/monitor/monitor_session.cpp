#include "monitor_session.h"

#include <algorithm>

namespace lumagrid::monitor {

MonitorSession::MonitorSession(std::size_t queueDepth) : queueDepth_(std::max<std::size_t>(queueDepth, 1)) {}

void MonitorSession::MarkListening() {
    std::scoped_lock guard(mutex_);
    listeningSince_ = std::chrono::steady_clock::now();
    health_.Start(*listeningSince_);
}

bool MonitorSession::JoinedMidStream() const {
    std::scoped_lock guard(mutex_);
    return joinedMidStream_;
}

void MonitorSession::Push(std::span<const std::uint8_t> datagram) {
    Push(datagram, Arrival{{}, std::chrono::steady_clock::now()});
}

void MonitorSession::Push(std::span<const std::uint8_t> datagram, const Arrival& arrival) {
    {
        std::scoped_lock guard(mutex_);
        if (!firstDatagramSeen_) {
            firstDatagramSeen_ = true;
            // The sender rests 40 ms between passes; data right after we started listening is most likely
            // the rest of a pass that was under way.
            if (listeningSince_ && arrival.time - *listeningSince_ < kJoinWindow) {
                joinedMidStream_ = true;
                decoder_.SkipToNextTrailer();
            }
        }
        // The tail of a pass joined in the middle is no pass: the health does not see it.
        const bool skipped = decoder_.Skipping();
        const bool completed = decoder_.Feed(datagram);
        if (!skipped) {
            if (completed)
                health_.OnPass(decoder_.frame(), arrival.time);
            else
                health_.OnDatagram(decoder_.datagramController(), arrival.source, arrival.time);
        }
        if (!completed)
            return;
        QueueCompleted();
    }
    frameReady_.notify_one();
}

void MonitorSession::Flush() {
    {
        std::scoped_lock guard(mutex_);
        if (!decoder_.Flush())
            return;
        QueueCompleted();
    }
    frameReady_.notify_one();
}

void MonitorSession::QueueCompleted() {
    std::unique_ptr<DecodedFrame> frame;
    if (queue_.size() >= queueDepth_) {
        frame = std::move(queue_.front());
        queue_.pop_front();
        ++framesDropped_;
    } else if (!pool_.empty()) {
        frame = std::move(pool_.back());
        pool_.pop_back();
    } else {
        frame = std::make_unique<DecodedFrame>();
    }
    decoder_.SwapFrame(*frame);
    queue_.push_back(std::move(frame));
    // Frames wait for the consumer within a memory budget as well as a count: a burst of the largest
    // frames drops the oldest rather than holding a thousand of them.
    std::uint64_t held = 0;
    for (const auto& waiting : queue_)
        held += waiting->heldBytes;
    while (queue_.size() > 1 && held > kMaxQueuedBytes) {
        held -= queue_.front()->heldBytes;
        queue_.pop_front();
        ++framesDropped_;
    }
}

std::unique_ptr<DecodedFrame> MonitorSession::WaitFrame(std::chrono::milliseconds timeout) {
    std::unique_lock guard(mutex_);
    if (!frameReady_.wait_for(guard, timeout, [this] { return !queue_.empty(); }))
        return nullptr;
    auto frame = std::move(queue_.front());
    queue_.pop_front();
    return frame;
}

void MonitorSession::Recycle(std::unique_ptr<DecodedFrame> frame) {
    if (!frame)
        return;
    std::scoped_lock guard(mutex_);
    std::uint64_t pooled = frame->heldBytes;
    for (const auto& spare : pool_)
        pooled += spare->heldBytes;
    if (pool_.size() < queueDepth_ + 2 && pooled <= FrameDecoder::kMaxFrameBytes)
        pool_.push_back(std::move(frame));
}

DecoderTotals MonitorSession::Totals() const {
    std::scoped_lock guard(mutex_);
    return decoder_.totals();
}

HealthReport MonitorSession::Health(std::chrono::steady_clock::time_point now,
                                    std::uint64_t kernelDrops) const {
    std::scoped_lock guard(mutex_);
    return health_.Report(now, kernelDrops);
}

void MonitorSession::SetWiring(const FrameMapper* mapper) {
    std::scoped_lock guard(mutex_);
    health_.SetWiring(mapper);
}

std::uint64_t MonitorSession::FramesDropped() const {
    std::scoped_lock guard(mutex_);
    return framesDropped_;
}

} // namespace lumagrid::monitor

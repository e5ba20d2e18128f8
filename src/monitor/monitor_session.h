#pragma once

#include "datagram_source.h"
#include "frame_decoder.h"
#include "network_health.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <span>

namespace lumagrid::monitor {

// Joins a decoder to whoever consumes its frames on another thread. The receiver's thread pushes
// datagrams; completed frames wait in a bounded queue until a consumer takes them. When the consumer
// falls behind, the oldest waiting frame is dropped and counted: the receiving side never waits. The
// waiting frames and the recycled ones are bounded in memory as well as in number.
//
// Every datagram the decoder takes and every pass it completes also go to the network's health
// bookkeeping, with the datagram's sender and arrival time.
//
// Threads: Push and Flush on the receiving thread; WaitFrame, Recycle, Totals, Health, SetWiring and the
// counters on any thread. `mutex_` guards the decoder, the health and the queue.
class MonitorSession {
public:
    // queueDepth 1 keeps only the newest frame (a live view); a larger depth lets a consumer see every
    // frame of a burst (the command-line tool).
    explicit MonitorSession(std::size_t queueDepth);
    // Port data that waiting frames may hold together; past it the oldest are dropped (and counted).
    static constexpr std::uint64_t kMaxQueuedBytes = 2 * FrameDecoder::kMaxFrameBytes;

    // Call when the receiver starts listening. A first datagram that follows within kJoinWindow may be
    // the middle of a frame already on its way; the session then waits for the next trailer before it
    // assembles frames. Without this call every datagram counts from the first.
    void MarkListening();
    static constexpr std::chrono::milliseconds kJoinWindow{10};
    bool JoinedMidStream() const;

    // A datagram as the receiver read it: its bytes, sender and arrival time.
    void Push(std::span<const std::uint8_t> datagram, const Arrival& arrival);
    // A datagram without a known sender, arriving now (datagrams made in memory).
    void Push(std::span<const std::uint8_t> datagram);
    // Ends a frame in progress without its trailer and queues it.
    void Flush();

    // The oldest waiting frame, or nullptr when none came within `timeout`.
    std::unique_ptr<DecodedFrame> WaitFrame(std::chrono::milliseconds timeout);
    // Hands a frame back so that its buffers serve a later frame.
    void Recycle(std::unique_ptr<DecodedFrame> frame);

    DecoderTotals Totals() const;
    // The network's health as of `now`; `kernelDrops` are the receiver's.
    HealthReport Health(std::chrono::steady_clock::time_point now, std::uint64_t kernelDrops) const;
    // The port lengths the health expects from now on; null goes back to each port's usual length.
    void SetWiring(const FrameMapper* mapper);
    std::uint64_t FramesDropped() const;

private:
    void QueueCompleted(); // caller holds mutex_

    const std::size_t queueDepth_;
    mutable std::mutex mutex_;
    std::condition_variable frameReady_;
    FrameDecoder decoder_;
    NetworkHealth health_;
    std::deque<std::unique_ptr<DecodedFrame>> queue_;
    std::vector<std::unique_ptr<DecodedFrame>> pool_;
    std::uint64_t framesDropped_ = 0;
    std::optional<std::chrono::steady_clock::time_point> listeningSince_;
    bool firstDatagramSeen_ = false;
    bool joinedMidStream_ = false;
};

} // namespace lumagrid::monitor

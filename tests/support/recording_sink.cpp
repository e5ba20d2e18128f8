/*
 * Replaces the engine's network endpoint with sinks that append each datagram to a recorder in
 * memory. The engine opens sinks through Opener and sends into them, while the test drains the
 * list with Take or has NextFrame run the whole cycle. One mutex guards the list, the addresses
 * and the failure settings, so a test can change them while the engine is sending.
 */
#include "recording_sink.h"

#include "multicast_receiver.h"

#include <algorithm>
#include <thread>

namespace lumagrid::testing {

class RecordingSink final : public engine::DatagramSink {
public:
    explicit RecordingSink(std::shared_ptr<DatagramRecorder> recorder) : recorder_(std::move(recorder)) {}
    long Send(std::span<const std::uint8_t> bytes) override {
        {
            // Held only for the failure checks: Record locks the same mutex, so this scope has to
            // end first.
            std::scoped_lock guard(recorder_->mutex_);
            if (recorder_->failSends_)
                return -1;
            // An empty failDatagram_ means no datagram is singled out. Otherwise length and bytes
            // must both match, and the refused datagram is not recorded.
            if (!recorder_->failDatagram_.empty() &&
                std::equal(bytes.begin(), bytes.end(), recorder_->failDatagram_.begin(),
                           recorder_->failDatagram_.end()))
                return -1;
        }
        recorder_->Record({bytes.begin(), bytes.end()});
        return static_cast<long>(bytes.size());
    }

private:
    std::shared_ptr<DatagramRecorder> recorder_;
};

void DatagramRecorder::Record(std::vector<std::uint8_t> datagram) {
    std::scoped_lock guard(mutex_);
    datagrams_.push_back(std::move(datagram));
}

std::vector<std::vector<std::uint8_t>> DatagramRecorder::Take() {
    std::scoped_lock guard(mutex_);
    // Leaves an empty list behind, so each datagram is handed out once.
    return std::exchange(datagrams_, {});
}

std::size_t DatagramRecorder::Count() const {
    std::scoped_lock guard(mutex_);
    return datagrams_.size();
}

std::vector<std::string> DatagramRecorder::Addresses() const {
    std::scoped_lock guard(mutex_);
    return addresses_;
}

// Opener counts this down: after FailOpens(2) the next two opens fail and the third succeeds.
void DatagramRecorder::FailOpens(int count) {
    std::scoped_lock guard(mutex_);
    failOpens_ = count;
}

void DatagramRecorder::FailSends(bool fail) {
    std::scoped_lock guard(mutex_);
    failSends_ = fail;
}

void DatagramRecorder::FailSendsOf(std::vector<std::uint8_t> datagram) {
    std::scoped_lock guard(mutex_);
    failDatagram_ = std::move(datagram);
}

engine::EndpointOpener DatagramRecorder::Opener() {
    // The recorder must outlive the engine that uses the opener; tests keep it in their fixture.
    return [this](const std::string& address, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        std::scoped_lock guard(mutex_);
        // Noted before the failure check, so Addresses() includes refused attempts too.
        addresses_.push_back(address);
        if (failOpens_ > 0) {
            --failOpens_;
            error = "address in use";
            return nullptr;
        }
        // A non-owning shared_ptr: the sink only borrows the recorder.
        return std::make_unique<RecordingSink>(
            std::shared_ptr<DatagramRecorder>(this, [](DatagramRecorder*) {}));
    };
}

// Opens the endpoint, polls until a trailer has arrived, and closes it again on either outcome. An
// empty result means the open failed or the timeout passed.
std::vector<std::vector<std::uint8_t>> DatagramRecorder::NextFrame(engine::OutputEngine& engine,
                                                                   std::chrono::milliseconds timeout) {
    // Discards what earlier sending left, which would otherwise end up in the returned frame.
    Take();
    std::vector<std::vector<std::uint8_t>> all;
    if (engine.OpenEndpoint("127.0.0.1") == 0) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            auto more = Take();
            all.insert(all.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            // Splits everything gathered since the open, because a frame can be spread over
            // several polls. Datagrams after the first trailer are dropped.
            auto frames = SplitFrames(all);
            if (!frames.empty()) {
                engine.CloseEndpoint();
                return std::move(frames.front());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    engine.CloseEndpoint();
    return {};
}

} // namespace lumagrid::testing

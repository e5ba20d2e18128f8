#pragma once

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "monitor/multicast_receiver.h"

namespace lumagrid::testing {

// Collects every datagram of the group for a test: the monitor's receiver (which joins 224.1.1.1:20823 on
// an interface address and reads on its own thread from the moment it starts) feeding a list the test
// can wait on. Use only inside a loopback-only namespace.
class MulticastReceiver {
public:
    explicit MulticastReceiver(const std::string& interfaceAddress = "127.0.0.1");
    ~MulticastReceiver();
    MulticastReceiver(const MulticastReceiver&) = delete;
    MulticastReceiver& operator=(const MulticastReceiver&) = delete;

    bool ok() const { return receiver_ != nullptr; }
    const std::string& error() const { return error_; }

    // Waits until `count` datagrams have arrived or the timeout passes; returns what arrived.
    std::vector<std::vector<std::uint8_t>> WaitFor(std::size_t count, std::chrono::milliseconds timeout);
    // Waits until `count` trailers (frame ends) have arrived; returns everything received so far.
    std::vector<std::vector<std::uint8_t>> WaitForFrames(std::size_t count,
                                                         std::chrono::milliseconds timeout);

private:
    std::string error_;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::uint8_t>> datagrams_;
    std::size_t trailers_ = 0;
    std::unique_ptr<monitor::MulticastReceiver> receiver_; // last: stopped before the list goes
};

// Splits a capture into frames: each frame is the datagrams up to and including a trailer.
std::vector<std::vector<std::vector<std::uint8_t>>>
SplitFrames(const std::vector<std::vector<std::uint8_t>>& all);
bool IsTrailer(const std::vector<std::uint8_t>& datagram);

// Reassembles each controller's port data from the datagrams of one frame:
// result[controllerNumber][port] = the port's bytes (offsets relative to the port's window). A simple,
// trusting reading of the wire format for tests of the sender; the monitor checks it strictly.
using PortData = std::map<int, std::array<std::vector<std::uint8_t>, 16>>;
PortData ReassemblePorts(const std::vector<std::vector<std::uint8_t>>& frame);

} // namespace lumagrid::testing

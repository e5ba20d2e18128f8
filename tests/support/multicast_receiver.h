#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lumagrid::testing {

// Joins 224.1.1.1:20823 on an interface address and reads every datagram on its own thread from the
// moment it is constructed, so that a burst never overflows the socket's buffer. Use only inside a
// loopback-only namespace.
class MulticastReceiver {
public:
    explicit MulticastReceiver(const std::string& interfaceAddress = "127.0.0.1");
    ~MulticastReceiver();
    MulticastReceiver(const MulticastReceiver&) = delete;
    MulticastReceiver& operator=(const MulticastReceiver&) = delete;

    bool ok() const { return fd_ >= 0; }
    const std::string& error() const { return error_; }

    // Waits until `count` datagrams have arrived or the timeout passes; returns what arrived.
    std::vector<std::vector<std::uint8_t>> WaitFor(std::size_t count, std::chrono::milliseconds timeout);
    // Waits until `count` trailers (frame ends) have arrived; returns everything received so far.
    std::vector<std::vector<std::uint8_t>> WaitForFrames(std::size_t count,
                                                         std::chrono::milliseconds timeout);

private:
    void Run();

    int fd_ = -1;
    std::string error_;
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::vector<std::uint8_t>> datagrams_;
    std::size_t trailers_ = 0;
    std::thread thread_;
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

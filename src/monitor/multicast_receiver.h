#pragma once

#include "datagram_source.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <thread>

namespace lumagrid::monitor {

// Receives the frame datagrams: a UDP socket bound to 0.0.0.0:20823 that joins 224.1.1.1 on one local
// interface address, read on a thread of its own from the moment it starts, so that a burst of a large
// frame finds someone reading.
//
// Threads: Open, Start, Stop and the destructor on one owning thread; the handler runs on the receiver's
// thread, one datagram at a time; KernelDrops and receiveBufferBytes from any thread.
class MulticastReceiver {
public:
    using Handler = std::function<void(std::span<const std::uint8_t> datagram)>;
    // With the datagram's sender (address and port) and the time it was read.
    using ArrivalHandler =
        std::function<void(std::span<const std::uint8_t> datagram, const Arrival& arrival)>;

    // Opens the socket and joins the group on `interfaceAddress` (dotted IPv4). nullptr and a reason in
    // `error` when it cannot.
    static std::unique_ptr<MulticastReceiver> Open(const std::string& interfaceAddress, std::string& error);
    ~MulticastReceiver();
    MulticastReceiver(const MulticastReceiver&) = delete;
    MulticastReceiver& operator=(const MulticastReceiver&) = delete;

    void Start(Handler handler);
    void Start(ArrivalHandler handler);
    // Stops the thread and waits for it; the handler is not called after Stop returns.
    void Stop();

    // Datagrams the kernel dropped because this socket's receive buffer was full.
    std::uint64_t KernelDrops() const { return drops_.load(std::memory_order_relaxed); }
    // The receive buffer the kernel granted.
    int receiveBufferBytes() const { return receiveBufferBytes_; }

private:
    explicit MulticastReceiver(int fd, int receiveBufferBytes);
    void Run(ArrivalHandler handler);

    int fd_;
    int receiveBufferBytes_;
    std::atomic<bool> running_{false};
    std::atomic<std::uint64_t> drops_{0};
    std::thread thread_;
};

} // namespace lumagrid::monitor

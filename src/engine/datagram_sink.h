#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

namespace lumagrid::engine {

// Where the packetizer's datagrams go: the UDP multicast endpoint in the program, a recorder in tests,
// nothing at all in benchmarks.
class DatagramSink {
public:
    virtual ~DatagramSink() = default;
    // One send call offering `bytes`, the rest of one datagram. Returns the count accepted (> 0), or -1
    // when nothing was accepted (the system's buffer is full, or the send failed).
    virtual long Send(std::span<const std::uint8_t> bytes) = 0;
    // Offers whole datagrams in order; returns how many from the front were taken (0 when the first was
    // not). A datagram counts as taken only when one Send takes it whole. This one offers them one by
    // one; the network's sink hands them to the system in one call.
    virtual std::size_t SendMany(std::span<const std::span<const std::uint8_t>> datagrams) {
        std::size_t taken = 0;
        for (const std::span<const std::uint8_t> datagram : datagrams) {
            if (Send(datagram) != static_cast<long>(datagram.size()))
                break;
            ++taken;
        }
        return taken;
    }
    // Why the last failed Send failed, for people; empty when the sink cannot say.
    virtual std::string LastError() const { return {}; }
};

// Opens a sink on a local IPv4 address (dotted text). nullptr and a reason in `error` on failure.
using EndpointOpener =
    std::function<std::unique_ptr<DatagramSink>(const std::string& address, std::string& error)>;

// The real endpoint: UDP from address:21570 to 224.1.1.1:20823, non-blocking.
EndpointOpener UdpMulticastOpener();

} // namespace lumagrid::engine

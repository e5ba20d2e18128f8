#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace lumagrid::monitor {

// Where a datagram came from: the IPv4 address and UDP port of the socket that sent it. Two programs
// streaming to one installation show up as two sources for the same controllers.
struct DatagramSource {
    std::uint32_t address = 0; // host byte order; 0 when unknown (datagrams made in memory)
    std::uint16_t port = 0;

    bool known() const { return address != 0; }
    bool operator==(const DatagramSource&) const = default;
};

// "127.0.0.1:21570"; "unknown" for a source that was not captured.
std::string SourceText(const DatagramSource& source);

// What the receiver knows of a datagram besides its bytes: its sender and when it was read off the socket.
struct Arrival {
    DatagramSource source;
    std::chrono::steady_clock::time_point time{};
};

} // namespace lumagrid::monitor

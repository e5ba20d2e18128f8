#pragma once

#include "datagram_sink.h"
#include "wire_format.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::engine {

// Cuts one controller's port data into segmented datagrams and sends them, then the frame trailer.
// Owns the endpoint's send buffer and the sink the datagrams go to.
//
// Not thread-safe: the engine calls every operation with its lock held.
class Packetizer {
public:
    static constexpr std::size_t kSendBufferSize = 65555;
    static constexpr std::size_t kUnsentPrefix = 28; // datagram offset d is buffer offset 28 + d

    explicit Packetizer(EndpointOpener opener);

    // Makes the send buffer and opens the sink on a local address. 0, or -1 (reason in lastError()).
    int SetupEndpoint(const std::string& address);
    // Closes the sink and frees the send buffer.
    void ReleaseEndpoint();
    bool HasEndpoint() const { return sink_ != nullptr; }

    // Sends every datagram of one controller. Index p is the physical port; lengths[p] bytes of data[p]
    // are sent (lengths[p] must not exceed data[p].size()). 0, -1 when a send failed, -2 when every
    // length is 0.
    int PacketizeController(const std::array<std::uint32_t, wire::kPortsPerController>& lengths,
                            const std::array<std::span<const std::uint8_t>, wire::kPortsPerController>& data,
                            std::uint16_t controllerNumber);
    long SendTrailer();
    // Sends the datagram built so far; bytes sent, or -1.
    long SendDatagram();

    const std::string& lastError() const { return lastError_; }
    // Datagrams handed to the sink whole, and datagrams dropped because the sink would not take them,
    // since construction; with the reason of the last drop.
    std::uint64_t datagramsSent() const { return datagramsSent_; }
    std::uint64_t datagramsFailed() const { return datagramsFailed_; }
    const std::string& lastSendError() const { return lastSendError_; }

private:
    int AppendPort(std::span<const std::uint8_t> bytes, std::uint16_t controllerNumber);
    void CloseSegment(std::uint16_t controllerNumber);
    void Put16(std::size_t pos, std::uint16_t v);
    void Put32(std::size_t pos, std::uint32_t v);
    void PutSignature(std::size_t pos);

    EndpointOpener opener_;
    std::unique_ptr<DatagramSink> sink_;
    std::vector<std::uint8_t> sendBuffer;
    std::size_t writePos = 0;
    std::size_t segmentRoom = 0;
    int chunkCount = 0;
    int segmentCount = 0;
    std::uint32_t chunkOffset = 0;
    std::string lastError_;
    std::uint64_t datagramsSent_ = 0;
    std::uint64_t datagramsFailed_ = 0;
    std::string lastSendError_;
};

} // namespace lumagrid::engine

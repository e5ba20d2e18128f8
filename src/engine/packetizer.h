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
    static constexpr std::size_t kUnsentPrefix = 28; // datagram offset d is its slot's offset 28 + d
    // A datagram is built in a slot of the send buffer: room for the largest one after the prefix.
    static constexpr std::size_t kSlotSize = (kUnsentPrefix + wire::kMaxDatagramSize + 63) / 64 * 64;
    // Slots of the send buffer: the datagrams of a pass handed to the sink at once, at most.
    static constexpr std::size_t kBatchSlots = 64;

    explicit Packetizer(EndpointOpener opener);

    // Makes the send buffer and opens the sink on a local address. 0, or -1 (reason in lastError()).
    int SetupEndpoint(const std::string& address);
    // Closes the sink and frees the send buffer.
    void ReleaseEndpoint();
    bool HasEndpoint() const { return sink_ != nullptr; }

    // Between BeginPass and EndPass the datagrams are built side by side and handed to the sink many at
    // once (when the slots are full, and at EndPass): one system call for many datagrams. A datagram the
    // sink will not take drops the rest of its controller's datagrams of the pass, as it does when they
    // are sent one by one. Outside a pass every datagram is sent as soon as it is built.
    void BeginPass();
    void EndPass();
    // Sends the datagrams of the last pass again, unchanged, as a pass; false (nothing sent) when they are
    // no longer all in the send buffer (a pass of more datagrams than slots, or none since the endpoint
    // opened).
    bool ResendLastPass();

    // Sends every datagram of one controller. Index p is the physical port; lengths[p] bytes of data[p]
    // are sent (lengths[p] must not exceed data[p].size()). 0, -1 when a send failed, -2 when every
    // length is 0. In a pass, 0 means queued: a failure found later is counted when the pass is sent.
    int PacketizeController(const std::array<std::uint32_t, wire::kPortsPerController>& lengths,
                            const std::array<std::span<const std::uint8_t>, wire::kPortsPerController>& data,
                            std::uint16_t controllerNumber);
    // The trailer's bytes sent (or queued, in a pass), or -1.
    long SendTrailer();
    // Sends (or, in a pass, queues) the datagram built so far; its bytes, or -1.
    long SendDatagram();

    const std::string& lastError() const { return lastError_; }
    // Datagrams handed to the sink whole, and datagrams dropped because the sink would not take them,
    // since construction; with the reason of the last drop.
    std::uint64_t datagramsSent() const { return datagramsSent_; }
    std::uint64_t datagramsFailed() const { return datagramsFailed_; }
    const std::string& lastSendError() const { return lastSendError_; }

private:
    // A datagram built and waiting for the pass to be sent, with whose it is (a controller number, or
    // kTrailerTag).
    struct Queued {
        std::size_t start = 0;
        std::size_t size = 0;
        std::uint16_t tag = 0;
    };
    bool Ready() const { return sendBuffer.size() == kSlotSize * kBatchSlots; }
    std::size_t DatagramStart() const { return slot_ * kSlotSize + kUnsentPrefix; }
    long SendNow(std::span<const std::uint8_t> datagram);
    // Hands the queued datagrams to the sink; true when one of `tag`'s was dropped.
    bool Flush(std::uint16_t tag);
    void CountDrop();
    int AppendPort(std::span<const std::uint8_t> bytes, std::uint16_t controllerNumber);
    void CloseSegment(std::uint16_t controllerNumber);
    void Put16(std::size_t pos, std::uint16_t v);
    void Put32(std::size_t pos, std::uint32_t v);
    void PutSignature(std::size_t pos);

    EndpointOpener opener_;
    std::unique_ptr<DatagramSink> sink_;
    std::vector<std::uint8_t> sendBuffer;
    std::size_t writePos = 0;
    std::size_t slot_ = 0; // the slot the next datagram is built in; always 0 outside a pass
    bool inPass_ = false;
    bool passWhole_ = false; // every datagram of the pass so far is still in its slot
    std::uint16_t tag_ = 0;  // whose datagram is being built
    std::vector<Queued> queued_;
    std::vector<Queued> lastPass_; // the datagrams of the last pass when they all stayed in the buffer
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

/*
 * Collects datagrams on the monitor receiver's thread into one list under a mutex, and wakes tests
 * that wait for a number of datagrams or trailers. The free functions work on the copy a wait
 * returns: SplitFrames cuts it after each trailer, and ReassemblePorts turns one such frame into
 * bytes per controller and port.
 */
#include "multicast_receiver.h"

#include "engine/wire_format.h"

#include <cstring>

namespace lumagrid::testing {

namespace wire = engine::wire;

MulticastReceiver::MulticastReceiver(const std::string& interfaceAddress) {
    receiver_ = monitor::MulticastReceiver::Open(interfaceAddress, error_);
    if (!receiver_)
        return;
    receiver_->Start([this](std::span<const std::uint8_t> bytes) {
        std::vector<std::uint8_t> datagram(bytes.begin(), bytes.end());
        {
            std::scoped_lock guard(mutex_);
            // Tested before the move below, which leaves the local vector without its bytes.
            if (IsTrailer(datagram))
                ++trailers_;
            datagrams_.push_back(std::move(datagram));
        }
        // Notified after the lock is released, so a woken waiter need not block on the mutex
        // again.
        arrived_.notify_all();
    });
}

MulticastReceiver::~MulticastReceiver() {
    if (receiver_)
        receiver_->Stop();
}

std::vector<std::vector<std::uint8_t>> MulticastReceiver::WaitFor(std::size_t count,
                                                                  std::chrono::milliseconds timeout) {
    std::unique_lock guard(mutex_);
    // The list is never cleared, so the count runs from construction, not from this call. On
    // timeout the caller gets a shorter list, not an error.
    arrived_.wait_for(guard, timeout, [&] { return datagrams_.size() >= count; });
    return datagrams_;
}

std::vector<std::vector<std::uint8_t>> MulticastReceiver::WaitForFrames(std::size_t count,
                                                                        std::chrono::milliseconds timeout) {
    std::unique_lock guard(mutex_);
    arrived_.wait_for(guard, timeout, [&] { return trailers_ >= count; });
    return datagrams_;
}

// Bytes 4 and 5 hold 0xFFFF where a data segment has its controller number, and byte 6 gives zero
// chunks.
bool IsTrailer(const std::vector<std::uint8_t>& d) {
    return d.size() == 18 && std::memcmp(d.data(), "TBQW", 4) == 0 && d[4] == 0xFF && d[5] == 0xFF &&
           d[6] == 0 && d[7] == 0;
}

std::vector<std::vector<std::vector<std::uint8_t>>>
SplitFrames(const std::vector<std::vector<std::uint8_t>>& all) {
    // Starts with one empty frame so back() is valid. With D as data and T as trailer, D D T D
    // becomes {D D T} and {D}, and the second is dropped; a capture without a trailer gives no
    // frames.
    std::vector<std::vector<std::vector<std::uint8_t>>> frames(1);
    for (const auto& d : all) {
        frames.back().push_back(d);
        if (IsTrailer(d))
            frames.emplace_back();
    }
    frames.pop_back(); // the part after the last trailer is not a whole frame
    return frames;
}

PortData ReassemblePorts(const std::vector<std::vector<std::uint8_t>>& frame) {
    PortData ports;
    auto u16 = [](const std::uint8_t* p) { return static_cast<unsigned>(p[0] | (p[1] << 8)); };
    for (const auto& d : frame) {
        if (IsTrailer(d))
            continue;
        for (std::size_t seg = 0;; ++seg) {
            // Segment n starts one filler after the size of a datagram with n segments; the first
            // starts at 0.
            const std::size_t header =
                seg == 0 ? 0 : wire::DatagramSize(static_cast<int>(seg)) + wire::kFillerSize;
            if (header + wire::kFirstSegmentSize > d.size())
                break;
            const int controller = static_cast<int>(u16(&d[header + 4]));
            const int chunks = d[header + 6];
            std::size_t at = header + wire::kSegmentHeaderSize;
            const std::size_t end = at + wire::kPayloadSize;
            // Trusting, but never past the segment: a broken datagram gives wrong bytes, not a crash.
            for (int c = 0; c < chunks && at + wire::kChunkHeaderSize <= end; ++c) {
                // The high half is the port and the low half the position: bytes 0C 00 02 00 read
                // as 0x0002000C, port 2, byte 12.
                const std::uint32_t offset = u16(&d[at]) | (u16(&d[at + 2]) << 16);
                const std::size_t length = u16(&d[at + 4]);
                const std::size_t port = offset >> 16;
                // Leaves only the chunk loop; the next segment of the datagram is still read.
                if (port >= wire::kPortsPerController || at + wire::kChunkHeaderSize + length > end)
                    break;
                auto& bytes = ports[controller][port];
                const std::size_t pos = offset & 0xFFFF;
                // Grows to fit, so chunks may come in any order; bytes no chunk covers stay zero.
                if (bytes.size() < pos + length)
                    bytes.resize(pos + length);
                std::memcpy(bytes.data() + pos, &d[at + wire::kChunkHeaderSize], length);
                at += wire::kChunkHeaderSize + length;
            }
        }
    }
    return ports;
}

} // namespace lumagrid::testing

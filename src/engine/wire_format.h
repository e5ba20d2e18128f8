/*
 * Fixes the sizes and addresses of the frame protocol at compile time, deriving segment and
 * datagram sizes from a few base lengths so that they change together.
 */
#pragma once

#include <cstddef>
#include <cstdint>

// The frame packet protocol as it appears on the wire. Multi-byte fields are little-endian.
namespace lumagrid::engine::wire {

inline constexpr const char* kGroupAddress = "224.1.1.1";
// Both ports are in host byte order; the endpoint applies htons when it fills in its socket
// addresses.
inline constexpr std::uint16_t kGroupPort = 20823;
inline constexpr std::uint16_t kLocalPort = 21570;
inline constexpr int kSocketBufferBytes = 134217728;

inline constexpr std::uint8_t kSignature[4] = {'T', 'B', 'Q', 'W'};
inline constexpr std::size_t kSegmentHeaderSize = 8;
inline constexpr std::size_t kPayloadSize = 1464;
inline constexpr std::size_t kFillerSize = 8;
inline constexpr std::size_t kChunkHeaderSize = 6;
inline constexpr std::size_t kFirstSegmentSize = kSegmentHeaderSize + kPayloadSize;               // 1472
inline constexpr std::size_t kLaterSegmentSize = kFillerSize + kSegmentHeaderSize + kPayloadSize; // 1480
inline constexpr int kMaxSegments = 10;
// One first segment and nine later ones: 1472 + 9 * 1480 = 14792 bytes.
inline constexpr std::size_t kMaxDatagramSize = kFirstSegmentSize + kLaterSegmentSize * (kMaxSegments - 1);
inline constexpr std::size_t kTrailerSize = 18;
inline constexpr std::uint32_t kTrailerMarker = 0x0000FFFF;
// Port 3, for example, starts at 0x30000.
inline constexpr std::uint32_t kPortWindow = 0x10000; // port p owns wire offsets p * 0x10000 upward
inline constexpr int kPortsPerController = 16;

// Needs segments >= 1: with 0 the unsigned arithmetic wraps to a huge size. Three segments give
// 1472 + 2 * 1480 = 4432.
constexpr std::size_t DatagramSize(int segments) {
    return kFirstSegmentSize + kLaterSegmentSize * static_cast<std::size_t>(segments - 1);
}

} // namespace lumagrid::engine::wire

// The decoder's memory under datagrams that try to make it hold more than any layout sends.
#include "monitor/frame_decoder.h"
#include "monitor/monitor_session.h"

#include "engine/wire_format.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumagrid::monitor {
namespace {

namespace wire = engine::wire;
using Datagram = std::vector<std::uint8_t>;

void Put16(Datagram& d, std::size_t at, std::uint16_t v) {
    d[at] = static_cast<std::uint8_t>(v);
    d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(Datagram& d, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        d[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One well-formed segment for `controller` with a one-byte chunk at byte `at` of each of the 16 ports:
// 1472 bytes on the wire that ask the receiver to hold 16 x (at + 1) bytes.
Datagram FarChunks(std::uint16_t controller, std::uint32_t at) {
    Datagram d(wire::kFirstSegmentSize, 0);
    std::copy(std::begin(wire::kSignature), std::end(wire::kSignature), d.begin());
    Put16(d, 4, controller);
    d[6] = 16;
    d[7] = 1;
    std::size_t pos = wire::kSegmentHeaderSize;
    for (std::uint32_t p = 0; p < 16; ++p) {
        Put32(d, pos, p * wire::kPortWindow + at);
        Put16(d, pos + 4, 1);
        d[pos + 6] = 0x5A;
        pos += wire::kChunkHeaderSize + 1;
    }
    return d;
}

Datagram Trailer() {
    Datagram d(wire::kTrailerSize, 0);
    std::copy(std::begin(wire::kSignature), std::end(wire::kSignature), d.begin());
    Put32(d, 4, wire::kTrailerMarker);
    return d;
}

bool HasViolation(const DecodedFrame& frame, ViolationKind kind) {
    return std::any_of(frame.violations.begin(), frame.violations.end(),
                       [kind](const Violation& v) { return v.kind == kind; });
}

TEST(DecoderMemory, AThousandNewControllersStayWithinTheLargestFrame) {
    FrameDecoder decoder;
    for (std::uint16_t c = 1; c <= 1000; ++c)
        decoder.Feed(FarChunks(c, wire::kPortWindow - 1));
    ASSERT_TRUE(decoder.Feed(Trailer()));
    const DecodedFrame& frame = decoder.frame();
    EXPECT_LE(frame.heldBytes, FrameDecoder::kMaxFrameBytes);
    EXPECT_GT(frame.heldBytes, FrameDecoder::kMaxFrameBytes - 16 * wire::kPortWindow);
    EXPECT_GT(decoder.totals().droppedChunks, 0u);
    EXPECT_TRUE(HasViolation(frame, ViolationKind::kFrameSize));
}

TEST(DecoderMemory, ControllersThatStopSendingAreForgotten) {
    FrameDecoder decoder;
    for (std::uint16_t c = 1; c <= 200; ++c)
        decoder.Feed(FarChunks(c, 0));
    ASSERT_TRUE(decoder.Feed(Trailer()));
    // From now on only controller 7 sends: two frames later the records of the other 199 are gone.
    for (int frame = 0; frame < 3; ++frame) {
        decoder.Feed(FarChunks(7, 0));
        ASSERT_TRUE(decoder.Feed(Trailer()));
    }
    EXPECT_EQ(decoder.frame().controllers.size(), 1u);
    EXPECT_GE(decoder.totals().droppedControllers, 199u);
    EXPECT_TRUE(decoder.frame().valid());
}

TEST(DecoderMemory, WaitingFramesAreBoundedInBytes) {
    MonitorSession session(1024);
    // Frames of 16 MiB each, none taken by a consumer.
    for (int frame = 0; frame < 12; ++frame) {
        for (std::uint16_t c = 1; c <= 16; ++c)
            session.Push(FarChunks(c, wire::kPortWindow - 1));
        session.Push(Trailer());
    }
    std::uint64_t held = 0;
    int waiting = 0;
    while (auto frame = session.WaitFrame(std::chrono::milliseconds(0))) {
        held += frame->heldBytes;
        ++waiting;
    }
    EXPECT_LE(held, MonitorSession::kMaxQueuedBytes);
    EXPECT_EQ(static_cast<std::uint64_t>(waiting) + session.FramesDropped(), 12u);
    EXPECT_GT(session.FramesDropped(), 0u);
}

} // namespace
} // namespace lumagrid::monitor

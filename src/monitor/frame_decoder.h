#pragma once

#include "engine/wire_format.h"
#include "wire_reader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::monitor {

// Every way a datagram can break the frame packet protocol.
enum class ViolationKind : std::uint8_t {
    kDatagramLength,   // neither 18 bytes nor 1472 + 1480 x (n - 1) for n = 1..10
    kSignature,        // a segment header that does not start with "TBQW"
    kSegmentFlag,      // byte 7 of a segment header is not 1
    kFiller,           // the 8 bytes before a later segment are not "TBQW" and 4 zeros
    kControllerNumber, // controller number 0, or a segment of another controller than the datagram's first
    kChunkCount,       // a segment that announces no chunk
    kChunkHeader,      // a chunk header that does not fit in the 1464-byte payload area
    kChunkBounds,      // a chunk whose data runs past the payload area
    kEmptyChunk,       // a chunk of length 0
    kPadding,          // a non-zero byte between the last chunk and the end of the payload area
    kPortWindow,       // a chunk outside ports 0-15, or crossing the end of its port's 65536-byte window
    kOverlap,          // a chunk for port bytes that already arrived in this frame
    kGap,              // at the trailer: port data with bytes that never arrived
    kTrailer,          // an 18-byte datagram that is not a well-formed trailer
    kMissingTrailer,   // a frame that was ended without its trailer (the monitor stopped or timed out)
    kFrameSize,        // a frame holding more port data than any layout sends
};

// Short stable name, used in the command-line tool's output ("chunk-bounds").
const char* ViolationName(ViolationKind kind);

struct Violation {
    ViolationKind kind = ViolationKind::kDatagramLength;
    std::uint64_t datagram = 0;   // 1-based number of the datagram since the decoder started
    std::size_t offset = 0;       // byte offset in that datagram where the fault lies
    std::uint16_t controller = 0; // controller number the fault concerns, 0 when unknown
    std::string message;          // what was found, for people
};

// A range of a port's data [begin, end) that arrived.
struct ByteRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool operator==(const ByteRange&) const = default;
};

struct PortData {
    bool present = false;
    std::vector<std::uint8_t> bytes; // the port's data; bytes that never arrived are 0
    std::vector<ByteRange> received; // sorted, merged
};

// What one controller received within one frame.
struct ControllerFrame {
    std::uint16_t number = 0;
    std::uint32_t datagrams = 0;
    std::uint32_t segments = 0;
    std::uint64_t bytes = 0; // UDP payload bytes of its datagrams
    std::uint32_t violations = 0;
    std::array<PortData, engine::wire::kPortsPerController> ports;
};

// One frame as it arrived: everything between two trailers.
struct DecodedFrame {
    std::uint64_t number = 0; // 1-based count of frames the decoder completed
    bool trailer = false;     // false when ended by Flush()
    std::uint32_t datagrams = 0;
    std::uint64_t bytes = 0;
    std::vector<ControllerFrame> controllers; // sorted by controller number
    std::vector<Violation> violations;        // at most kMaxViolationsKept; the rest only counted
    std::uint64_t violationCount = 0;
    std::uint64_t heldBytes = 0; // port data bytes held for this frame (what its memory is bounded by)

    const ControllerFrame* Find(std::uint16_t controllerNumber) const;
    bool valid() const { return violationCount == 0; }
};

// Running totals of one controller since the decoder started.
struct ControllerTotals {
    std::uint64_t frames = 0;
    std::uint64_t datagrams = 0;
    std::uint64_t bytes = 0;
    std::uint64_t violations = 0;
};

struct DecoderTotals {
    std::uint64_t frames = 0;
    std::uint64_t datagrams = 0;
    std::uint64_t bytes = 0;
    std::uint64_t violations = 0;
    std::map<std::uint16_t, ControllerTotals> controllers; // key 0: datagrams with no valid controller
    // What the decoder would not keep: chunks past a frame's budget, and records of controllers that
    // stopped sending (their buffers freed).
    std::uint64_t droppedChunks = 0;
    std::uint64_t droppedControllers = 0;
};

// Checks datagrams of the frame packet protocol one by one and reassembles, per frame, what every
// controller received on every port.
//
// A datagram is checked completely before anything of it is used. A segment whose header or chunk
// structure is broken contributes nothing; a datagram of a wrong length contributes nothing. Nothing a
// datagram holds can make the decoder read outside it, and a frame's state is dropped at its trailer,
// so a malformed datagram spoils at most the frame it arrived in.
//
// Memory is bounded whatever arrives: a frame keeps at most kMaxFrameBytes of port data (the most any
// layout within the engine's limits sends; chunks past it are dropped and counted), and the records of
// controllers that are missing from the last frame are freed at its end.
//
// Not thread-safe: one thread feeds it and reads its results.
class FrameDecoder {
public:
    static constexpr std::size_t kMaxViolationsKept = 256;
    static constexpr std::uint64_t kMaxFrameBytes = 64ull * 1024 * 1024;

    FrameDecoder();

    // Takes one datagram (the UDP payload). Returns true when it was a trailer that completed a frame;
    // the frame is then available through frame() until the next completion.
    bool Feed(std::span<const std::uint8_t> datagram);
    // Ends the frame in progress without a trailer (the sender stopped, or the monitor is closing).
    // Returns true when there was anything to end; frame() then holds it, marked with kMissingTrailer.
    bool Flush();
    bool FrameInProgress() const { return building_.datagrams > 0; }
    // Drops what has arrived of the frame in progress and ignores everything up to the next trailer,
    // counting it only in the totals. For a monitor that joins a stream in the middle of a frame: the
    // tail of that frame is not a frame.
    void SkipToNextTrailer();
    bool Skipping() const { return skipping_; }

    const DecodedFrame& frame() const { return completed_; }
    // Exchanges the last completed frame with `other`, so that a consumer can keep it without copying;
    // the decoder reuses the buffers it gets back.
    void SwapFrame(DecodedFrame& other);

    const DecoderTotals& totals() const { return totals_; }
    // The controller the last datagram fed belonged to: 0 for a trailer, a skipped datagram, or one that
    // named no usable controller.
    std::uint16_t datagramController() const { return datagramController_; }

private:
    // A chunk of a segment that passed the walk, waiting until the whole segment is known to be sound.
    struct PendingChunk {
        std::uint32_t wireOffset = 0;
        std::size_t pos = 0; // of its header in the datagram
        std::span<const std::uint8_t> data;
    };
    struct SegmentHeader {
        std::size_t pos = 0; // of the header in the datagram
        int number = 0;      // 1-based within the datagram, as messages name it
        std::uint16_t controller = 0;
        std::uint8_t chunkCount = 0;
    };

    void CheckTrailer(std::span<const std::uint8_t> datagram);
    // The steps of a data datagram, in order: each segment's filler, header and chunk walk, then the
    // datagram counted for the controller it belongs to.
    void DecodeData(std::span<const std::uint8_t> datagram);
    void DecodeSegment(const WireReader& reader, int index);
    void CheckFiller(const WireReader& reader, std::size_t pos, int segment);
    std::optional<SegmentHeader> ReadSegmentHeader(const WireReader& reader, std::size_t pos, int segment);
    void CheckHeaderFields(const WireReader& reader, const SegmentHeader& header);
    std::optional<std::size_t> WalkChunks(const WireReader& reader, const SegmentHeader& header);
    void CheckPadding(const WireReader& reader, std::size_t pos, std::size_t areaEnd,
                      const SegmentHeader& header);
    void CountDatagram(std::size_t size);
    ControllerFrame& Controller(std::uint16_t number);
    void ApplyChunk(ControllerFrame& controller, std::uint32_t wireOffset, std::span<const std::uint8_t> data,
                    std::size_t chunkPos);
    void Report(ViolationKind kind, std::size_t offset, std::uint16_t controller, std::string message);
    void CompleteFrame(bool withTrailer);
    void ResetBuilding();

    DecodedFrame building_;
    DecodedFrame completed_;
    std::vector<ControllerFrame> spare_; // recycled controller records, buffers kept
    std::vector<std::int32_t> slotOf_;   // controller number -> index in building_.controllers, or -1
    std::vector<PendingChunk> pending_;  // the chunks of the segment being walked; capacity kept
    std::uint64_t datagramNumber_ = 0;
    std::uint16_t datagramController_ = 0; // controller of the datagram being decoded
    bool skipping_ = false;
    DecoderTotals totals_;
};

} // namespace lumagrid::monitor

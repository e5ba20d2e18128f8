#include "frame_decoder.h"

#include "wire_reader.h"

#include "engine/wire_format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumagrid::monitor {

namespace wire = engine::wire;

namespace {

constexpr auto kPortCount = static_cast<std::uint32_t>(wire::kPortsPerController);

bool IsSignature(const WireReader& reader, std::size_t pos) {
    auto bytes = reader.Bytes(pos, 4);
    return bytes && std::equal(bytes->begin(), bytes->end(), std::begin(wire::kSignature));
}

// Position of the first byte of [pos, pos + 4) that differs from the signature.
std::size_t SignatureMismatch(const WireReader& reader, std::size_t pos) {
    for (std::size_t i = 0; i < 4; ++i) {
        if (reader.U8(pos + i) != wire::kSignature[i])
            return pos + i;
    }
    return pos;
}

std::string Hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// Number of segments of a data datagram of `size` bytes, or 0 when no segment count gives that size.
int SegmentsForSize(std::size_t size) {
    if (size < wire::kFirstSegmentSize || size > wire::kMaxDatagramSize)
        return 0;
    if ((size - wire::kFirstSegmentSize) % wire::kLaterSegmentSize != 0)
        return 0;
    return 1 + static_cast<int>((size - wire::kFirstSegmentSize) / wire::kLaterSegmentSize);
}

// Where segment `index` (0-based) of a data datagram starts: its header, after the filler of a later
// segment.
std::size_t SegmentHeaderPos(int index) {
    if (index == 0)
        return 0;
    return wire::DatagramSize(index) + wire::kFillerSize;
}

// The end of a segment's payload area. A segment's area is always whole inside its datagram, whose
// length was checked first.
std::size_t PayloadEnd(std::size_t headerPos) {
    return headerPos + wire::kSegmentHeaderSize + wire::kPayloadSize;
}

} // namespace

const char* ViolationName(ViolationKind kind) {
    switch (kind) {
    case ViolationKind::kDatagramLength:
        return "datagram-length";
    case ViolationKind::kSignature:
        return "signature";
    case ViolationKind::kSegmentFlag:
        return "segment-flag";
    case ViolationKind::kFiller:
        return "filler";
    case ViolationKind::kControllerNumber:
        return "controller-number";
    case ViolationKind::kChunkCount:
        return "chunk-count";
    case ViolationKind::kChunkHeader:
        return "chunk-header";
    case ViolationKind::kChunkBounds:
        return "chunk-bounds";
    case ViolationKind::kEmptyChunk:
        return "empty-chunk";
    case ViolationKind::kPadding:
        return "padding";
    case ViolationKind::kPortWindow:
        return "port-window";
    case ViolationKind::kOverlap:
        return "overlap";
    case ViolationKind::kGap:
        return "gap";
    case ViolationKind::kTrailer:
        return "trailer";
    case ViolationKind::kMissingTrailer:
        return "missing-trailer";
    case ViolationKind::kFrameSize:
        return "frame-size";
    }
    return "unknown";
}

const ControllerFrame* DecodedFrame::Find(std::uint16_t controllerNumber) const {
    auto it = std::lower_bound(controllers.begin(), controllers.end(), controllerNumber,
                               [](const ControllerFrame& c, std::uint16_t n) { return c.number < n; });
    if (it == controllers.end() || it->number != controllerNumber)
        return nullptr;
    return &*it;
}

FrameDecoder::FrameDecoder() : slotOf_(65536, -1) {
    // A chunk takes at least 7 bytes of the 1464-byte area, so no segment holds more than 209: the walk
    // never allocates.
    pending_.reserve(wire::kPayloadSize / (wire::kChunkHeaderSize + 1) + 1);
}

bool FrameDecoder::Feed(std::span<const std::uint8_t> datagram) {
    ++datagramNumber_;
    datagramController_ = 0;
    ++totals_.datagrams;
    totals_.bytes += datagram.size();
    if (skipping_) {
        WireReader reader(datagram);
        totals_.controllers[0].datagrams += 1;
        totals_.controllers[0].bytes += datagram.size();
        if (datagram.size() == wire::kTrailerSize && IsSignature(reader, 0) &&
            reader.U32LE(4) == wire::kTrailerMarker)
            skipping_ = false;
        return false;
    }
    building_.datagrams += 1;
    building_.bytes += datagram.size();
    if (datagram.size() == wire::kTrailerSize) {
        WireReader reader(datagram);
        if (IsSignature(reader, 0) && reader.U32LE(4) == wire::kTrailerMarker) {
            CheckTrailer(datagram);
            CompleteFrame(true);
            return true;
        }
        std::size_t at = IsSignature(reader, 0) ? 4 : SignatureMismatch(reader, 0);
        Report(ViolationKind::kTrailer, at, 0,
               "18-byte datagram without the trailer's signature and end marker");
        totals_.controllers[0].datagrams += 1;
        totals_.controllers[0].bytes += datagram.size();
        return false;
    }
    DecodeData(datagram);
    auto& totals = totals_.controllers[datagramController_];
    totals.datagrams += 1;
    totals.bytes += datagram.size();
    return false;
}

void FrameDecoder::CheckTrailer(std::span<const std::uint8_t> datagram) {
    WireReader reader(datagram);
    if (auto nonZero = reader.FirstNonZero(8, wire::kTrailerSize - 8)) {
        Report(ViolationKind::kTrailer, *nonZero, 0, "non-zero reserved byte in the trailer");
    }
}

void FrameDecoder::DecodeData(std::span<const std::uint8_t> datagram) {
    const int segments = SegmentsForSize(datagram.size());
    if (segments == 0) {
        Report(ViolationKind::kDatagramLength, 0, 0,
               std::to_string(datagram.size()) + " bytes is not 18 nor 1472 + 1480 x (n - 1) for n = 1..10");
        return;
    }
    const WireReader reader(datagram);
    for (int k = 0; k < segments; ++k)
        DecodeSegment(reader, k);
    CountDatagram(datagram.size());
}

// One segment: a fault in its filler, flag, padding or in one chunk is reported and the rest of it used;
// a broken header or chunk walk drops the whole segment, and only it.
void FrameDecoder::DecodeSegment(const WireReader& reader, int index) {
    const std::size_t pos = SegmentHeaderPos(index);
    if (index > 0)
        CheckFiller(reader, pos - wire::kFillerSize, index + 1);
    const std::optional<SegmentHeader> header = ReadSegmentHeader(reader, pos, index + 1);
    if (!header)
        return;
    ControllerFrame& owner = Controller(header->controller);
    CheckHeaderFields(reader, *header);
    const std::optional<std::size_t> chunksEnd = WalkChunks(reader, *header);
    if (!chunksEnd)
        return;
    CheckPadding(reader, *chunksEnd, PayloadEnd(pos), *header);
    owner.segments += 1;
    for (const PendingChunk& chunk : pending_)
        ApplyChunk(owner, chunk.wireOffset, chunk.data, chunk.pos);
}

void FrameDecoder::CheckFiller(const WireReader& reader, std::size_t pos, int segment) {
    if (!IsSignature(reader, pos)) {
        Report(ViolationKind::kFiller, SignatureMismatch(reader, pos), datagramController_,
               "filler before segment " + std::to_string(segment) + " does not start with TBQW");
    } else if (auto nonZero = reader.FirstNonZero(pos + 4, 4)) {
        Report(ViolationKind::kFiller, *nonZero, datagramController_,
               "non-zero byte in the filler before segment " + std::to_string(segment));
    }
}

// The segment's signature and controller number. nullopt when the segment cannot be used at all: no
// signature, controller 0, or another controller than the datagram's earlier segments named. Otherwise
// the datagram belongs to the header's controller from now on.
std::optional<FrameDecoder::SegmentHeader> FrameDecoder::ReadSegmentHeader(const WireReader& reader,
                                                                           std::size_t pos, int segment) {
    if (!IsSignature(reader, pos)) {
        Report(ViolationKind::kSignature, SignatureMismatch(reader, pos), datagramController_,
               "segment " + std::to_string(segment) + " does not start with TBQW; segment ignored");
        return std::nullopt;
    }
    SegmentHeader header;
    header.pos = pos;
    header.number = segment;
    header.controller = reader.U16LE(pos + 4).value_or(0);
    header.chunkCount = reader.U8(pos + 6).value_or(0);
    if (header.controller == 0) {
        Report(ViolationKind::kControllerNumber, pos + 4, 0,
               "segment " + std::to_string(segment) + " names controller 0; segment ignored");
        return std::nullopt;
    }
    if (datagramController_ != 0 && header.controller != datagramController_) {
        Report(ViolationKind::kControllerNumber, pos + 4, datagramController_,
               "segment " + std::to_string(segment) + " names controller " +
                   std::to_string(header.controller) + " in a datagram of controller " +
                   std::to_string(datagramController_) + "; segment ignored");
        return std::nullopt;
    }
    datagramController_ = header.controller;
    return header;
}

// The flag and the chunk count are reported when wrong; neither stops the segment from being used.
void FrameDecoder::CheckHeaderFields(const WireReader& reader, const SegmentHeader& header) {
    const std::uint8_t flag = reader.U8(header.pos + 7).value_or(0);
    if (flag != 1) {
        Report(ViolationKind::kSegmentFlag, header.pos + 7, header.controller,
               "segment " + std::to_string(header.number) + " header byte 7 is " + std::to_string(flag) +
                   ", not 1");
    }
    if (header.chunkCount == 0) {
        Report(ViolationKind::kChunkCount, header.pos + 6, header.controller,
               "segment " + std::to_string(header.number) + " announces no chunk");
    }
}

// Chunks lie back to back from the start of the payload area; the count in the header says how many.
// Collects them in pending_ (chunks of length 0 reported and left out) and returns where the last one
// ends, or nullopt when an announced chunk does not lie inside the area: the segment is then unusable.
std::optional<std::size_t> FrameDecoder::WalkChunks(const WireReader& reader, const SegmentHeader& header) {
    const std::size_t areaEnd = PayloadEnd(header.pos);
    std::size_t pos = header.pos + wire::kSegmentHeaderSize;
    pending_.clear();
    for (int i = 0; i < header.chunkCount; ++i) {
        if (pos + wire::kChunkHeaderSize > areaEnd) {
            Report(ViolationKind::kChunkHeader, pos, header.controller,
                   "chunk " + std::to_string(i + 1) + " of " + std::to_string(header.chunkCount) +
                       " in segment " + std::to_string(header.number) +
                       " has no room for its header; segment ignored");
            return std::nullopt;
        }
        const std::uint32_t wireOffset = reader.U32LE(pos).value_or(0);
        const std::uint16_t length = reader.U16LE(pos + 4).value_or(0);
        const std::size_t dataPos = pos + wire::kChunkHeaderSize;
        if (dataPos + length > areaEnd) {
            Report(ViolationKind::kChunkBounds, pos + 4, header.controller,
                   "chunk of " + std::to_string(length) + " bytes in segment " +
                       std::to_string(header.number) + " runs " + std::to_string(dataPos + length - areaEnd) +
                       " bytes past the payload area; segment ignored");
            return std::nullopt;
        }
        if (length == 0) {
            Report(ViolationKind::kEmptyChunk, pos + 4, header.controller,
                   "chunk of length 0 at wire offset " + Hex(wireOffset));
        } else {
            pending_.push_back({wireOffset, pos, *reader.Bytes(dataPos, length)});
        }
        pos = dataPos + length;
    }
    return pos;
}

void FrameDecoder::CheckPadding(const WireReader& reader, std::size_t pos, std::size_t areaEnd,
                                const SegmentHeader& header) {
    if (auto nonZero = reader.FirstNonZero(pos, areaEnd - pos)) {
        Report(ViolationKind::kPadding, *nonZero, header.controller,
               "non-zero byte after the last chunk of segment " + std::to_string(header.number));
    }
}

// A datagram counts for the controller its usable segments name; one without any is counted by Feed
// where no controller owns it.
void FrameDecoder::CountDatagram(std::size_t size) {
    if (datagramController_ == 0)
        return;
    ControllerFrame& owner = Controller(datagramController_);
    owner.datagrams += 1;
    owner.bytes += size;
}

ControllerFrame& FrameDecoder::Controller(std::uint16_t number) {
    std::int32_t& slot = slotOf_[number];
    if (slot < 0) {
        slot = static_cast<std::int32_t>(building_.controllers.size());
        if (!spare_.empty()) {
            building_.controllers.push_back(std::move(spare_.back()));
            spare_.pop_back();
        } else {
            building_.controllers.emplace_back();
        }
        ControllerFrame& fresh = building_.controllers.back();
        fresh.number = number;
        fresh.datagrams = 0;
        fresh.segments = 0;
        fresh.bytes = 0;
        fresh.violations = 0;
        for (PortData& port : fresh.ports) {
            port.present = false;
            port.bytes.clear();
            port.received.clear();
        }
    }
    return building_.controllers[static_cast<std::size_t>(slot)];
}

namespace {

// Notes the bytes [begin, end) of a port among those received, merged with the ranges they touch; false
// (nothing noted) when they repeat bytes already received.
bool NoteRange(std::vector<ByteRange>& ranges, std::uint32_t begin, std::uint32_t end) {
    // The sender writes every port from its first byte on, so the usual chunk extends the last range.
    if (!ranges.empty() && ranges.back().end == begin) {
        ranges.back().end = end;
        return true;
    }
    auto after = std::lower_bound(ranges.begin(), ranges.end(), begin,
                                  [](const ByteRange& r, std::uint32_t b) { return r.begin < b; });
    const bool overlapsNext = after != ranges.end() && after->begin < end;
    const bool overlapsPrevious = after != ranges.begin() && std::prev(after)->end > begin;
    if (overlapsNext || overlapsPrevious)
        return false;
    after = ranges.insert(after, ByteRange{begin, end});
    // Merge with the neighbours that touch it.
    if (after + 1 != ranges.end() && (after + 1)->begin == end) {
        after->end = (after + 1)->end;
        ranges.erase(after + 1);
    }
    if (after != ranges.begin() && std::prev(after)->end == begin) {
        std::prev(after)->end = after->end;
        ranges.erase(after);
    }
    return true;
}

} // namespace

void FrameDecoder::ApplyChunk(ControllerFrame& controller, std::uint32_t wireOffset,
                              std::span<const std::uint8_t> data, std::size_t chunkPos) {
    const std::uint32_t port = wireOffset / wire::kPortWindow;
    const std::uint32_t begin = wireOffset % wire::kPortWindow;
    const auto length = static_cast<std::uint32_t>(data.size());
    if (port >= kPortCount) {
        Report(ViolationKind::kPortWindow, chunkPos, controller.number,
               "wire offset " + Hex(wireOffset) + " names port " + std::to_string(port + 1) +
                   " of a controller with 16; chunk ignored");
        return;
    }
    if (begin + length > wire::kPortWindow) {
        Report(ViolationKind::kPortWindow, chunkPos, controller.number,
               "chunk at wire offset " + Hex(wireOffset) + " of " + std::to_string(length) +
                   " bytes crosses the end of port " + std::to_string(port + 1) + "'s window; chunk ignored");
        return;
    }
    const std::uint32_t end = begin + length;
    PortData& target = controller.ports[port];
    const std::uint64_t growth = target.bytes.size() < end ? end - target.bytes.size() : 0;
    if (building_.heldBytes + growth > kMaxFrameBytes) {
        totals_.droppedChunks += 1;
        Report(ViolationKind::kFrameSize, chunkPos, controller.number,
               "the frame already holds " + std::to_string(building_.heldBytes) +
                   " bytes of port data, the most any layout sends; chunk dropped");
        return;
    }
    if (!NoteRange(target.received, begin, end)) {
        Report(ViolationKind::kOverlap, chunkPos, controller.number,
               "chunk at wire offset " + Hex(wireOffset) + " repeats bytes of port " +
                   std::to_string(port + 1) + " that already arrived in this frame; chunk ignored");
        return;
    }
    target.present = true;
    building_.heldBytes += growth;
    // The usual chunk continues the port's data: appended into the capacity the record kept from earlier
    // frames, without first zeroing what it then overwrites.
    if (begin == target.bytes.size()) {
        target.bytes.insert(target.bytes.end(), data.begin(), data.end());
        return;
    }
    if (target.bytes.size() < end)
        target.bytes.resize(end, 0);
    std::copy(data.begin(), data.end(), target.bytes.begin() + begin);
}

void FrameDecoder::Report(ViolationKind kind, std::size_t offset, std::uint16_t controller,
                          std::string message) {
    building_.violationCount += 1;
    totals_.violations += 1;
    if (controller != 0) {
        Controller(controller).violations += 1;
        totals_.controllers[controller].violations += 1;
    } else {
        totals_.controllers[0].violations += 1;
    }
    if (building_.violations.size() < kMaxViolationsKept)
        building_.violations.push_back({kind, datagramNumber_, offset, controller, std::move(message)});
}

bool FrameDecoder::Flush() {
    if (!FrameInProgress())
        return false;
    Report(ViolationKind::kMissingTrailer, 0, 0, "frame ended without a trailer");
    CompleteFrame(false);
    return true;
}

void FrameDecoder::CompleteFrame(bool withTrailer) {
    for (ControllerFrame& controller : building_.controllers) {
        for (std::uint32_t p = 0; p < kPortCount; ++p) {
            const PortData& port = controller.ports[p];
            if (!port.present)
                continue;
            const auto& ranges = port.received;
            if (ranges.size() == 1 && ranges.front().begin == 0)
                continue;
            // Name the first hole: from the start, or between the first two ranges.
            const std::uint32_t holeBegin = ranges.front().begin == 0 ? ranges.front().end : 0;
            const std::uint32_t holeEnd = ranges.front().begin == 0 ? ranges[1].begin : ranges.front().begin;
            Report(ViolationKind::kGap, 0, controller.number,
                   "port " + std::to_string(p + 1) + ": bytes " + std::to_string(holeBegin) + " to " +
                       std::to_string(holeEnd - 1) + " never arrived (" + std::to_string(ranges.size()) +
                       " separate ranges)");
        }
    }
    for (const ControllerFrame& controller : building_.controllers) {
        totals_.controllers[controller.number].frames += 1;
        slotOf_[controller.number] = -1;
    }
    std::sort(building_.controllers.begin(), building_.controllers.end(),
              [](const ControllerFrame& a, const ControllerFrame& b) { return a.number < b.number; });
    totals_.frames += 1;
    building_.number = totals_.frames;
    building_.trailer = withTrailer;
    std::swap(building_, completed_);
    ResetBuilding();
    // Keep spare records for as many controllers as the frame just completed had: the records of
    // controllers that stopped sending are freed, with their buffers.
    if (spare_.size() > completed_.controllers.size()) {
        totals_.droppedControllers += spare_.size() - completed_.controllers.size();
        spare_.resize(completed_.controllers.size());
    }
}

void FrameDecoder::ResetBuilding() {
    // Highest number first: Controller() takes spare records from the back, and senders go through their
    // controllers in number order, so each record serves the controller whose buffers it grew for.
    for (auto controller = building_.controllers.rbegin(); controller != building_.controllers.rend();
         ++controller)
        spare_.push_back(std::move(*controller));
    building_.controllers.clear();
    building_.violations.clear();
    building_.violationCount = 0;
    building_.heldBytes = 0;
    building_.datagrams = 0;
    building_.bytes = 0;
    building_.trailer = false;
    building_.number = 0;
}

void FrameDecoder::SkipToNextTrailer() {
    for (const ControllerFrame& controller : building_.controllers)
        slotOf_[controller.number] = -1;
    ResetBuilding();
    skipping_ = true;
}

void FrameDecoder::SwapFrame(DecodedFrame& other) {
    std::swap(completed_, other);
}

} // namespace lumagrid::monitor

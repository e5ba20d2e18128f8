#include "frame_decoder.h"

#include "wire_reader.h"

#include <engine/wire_format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace lumagrid::monitor {

namespace wire = engine::wire;

namespace {

constexpr std::uint32_t kPortCount = 16;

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

struct Chunk {
    std::uint32_t wireOffset;
    std::size_t pos; // of its header in the datagram
    std::span<const std::uint8_t> data;
};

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

FrameDecoder::FrameDecoder() : slotOf_(65536, -1) {}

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
    WireReader reader(datagram);
    const int segments = SegmentsForSize(datagram.size());
    if (segments == 0) {
        Report(ViolationKind::kDatagramLength, 0, 0,
               std::to_string(datagram.size()) + " bytes is not 18 nor 1472 + 1480 x (n - 1) for n = 1..10");
        return;
    }
    std::vector<Chunk> chunks;
    chunks.reserve(8);
    for (int k = 0; k < segments; ++k) {
        const std::size_t header = k == 0 ? 0
                                          : wire::kFirstSegmentSize +
                                                wire::kLaterSegmentSize * static_cast<std::size_t>(k - 1) +
                                                wire::kFillerSize;
        if (k > 0) {
            const std::size_t filler = header - wire::kFillerSize;
            if (!IsSignature(reader, filler)) {
                Report(ViolationKind::kFiller, SignatureMismatch(reader, filler), datagramController_,
                       "filler before segment " + std::to_string(k + 1) + " does not start with TBQW");
            } else if (auto nonZero = reader.FirstNonZero(filler + 4, 4)) {
                Report(ViolationKind::kFiller, *nonZero, datagramController_,
                       "non-zero byte in the filler before segment " + std::to_string(k + 1));
            }
        }
        if (!IsSignature(reader, header)) {
            Report(ViolationKind::kSignature, SignatureMismatch(reader, header), datagramController_,
                   "segment " + std::to_string(k + 1) + " does not start with TBQW; segment ignored");
            continue;
        }
        const std::uint16_t controller = reader.U16LE(header + 4).value_or(0);
        const std::uint8_t chunkCount = reader.U8(header + 6).value_or(0);
        const std::uint8_t flag = reader.U8(header + 7).value_or(0);
        if (controller == 0) {
            Report(ViolationKind::kControllerNumber, header + 4, 0,
                   "segment " + std::to_string(k + 1) + " names controller 0; segment ignored");
            continue;
        }
        if (datagramController_ != 0 && controller != datagramController_) {
            Report(ViolationKind::kControllerNumber, header + 4, datagramController_,
                   "segment " + std::to_string(k + 1) + " names controller " + std::to_string(controller) +
                       " in a datagram of controller " + std::to_string(datagramController_) +
                       "; segment ignored");
            continue;
        }
        datagramController_ = controller;
        ControllerFrame& owner = Controller(controller);
        if (flag != 1) {
            Report(ViolationKind::kSegmentFlag, header + 7, controller,
                   "segment " + std::to_string(k + 1) + " header byte 7 is " + std::to_string(flag) +
                       ", not 1");
        }
        if (chunkCount == 0) {
            Report(ViolationKind::kChunkCount, header + 6, controller,
                   "segment " + std::to_string(k + 1) + " announces no chunk");
        }

        // Chunks lie back to back from the start of the payload area; the count in the header says how
        // many. The segment is used only when every announced chunk lies inside the area.
        const std::size_t areaEnd = header + wire::kSegmentHeaderSize + wire::kPayloadSize;
        std::size_t pos = header + wire::kSegmentHeaderSize;
        bool broken = false;
        chunks.clear();
        for (int i = 0; i < chunkCount; ++i) {
            if (pos + wire::kChunkHeaderSize > areaEnd) {
                Report(ViolationKind::kChunkHeader, pos, controller,
                       "chunk " + std::to_string(i + 1) + " of " + std::to_string(chunkCount) +
                           " in segment " + std::to_string(k + 1) +
                           " has no room for its header; segment ignored");
                broken = true;
                break;
            }
            const std::uint32_t wireOffset = reader.U32LE(pos).value_or(0);
            const std::uint16_t length = reader.U16LE(pos + 4).value_or(0);
            const std::size_t dataPos = pos + wire::kChunkHeaderSize;
            if (dataPos + length > areaEnd) {
                Report(ViolationKind::kChunkBounds, pos + 4, controller,
                       "chunk of " + std::to_string(length) + " bytes in segment " + std::to_string(k + 1) +
                           " runs " + std::to_string(dataPos + length - areaEnd) +
                           " bytes past the payload area; segment ignored");
                broken = true;
                break;
            }
            if (length == 0) {
                Report(ViolationKind::kEmptyChunk, pos + 4, controller,
                       "chunk of length 0 at wire offset " + Hex(wireOffset));
            } else {
                chunks.push_back({wireOffset, pos, *reader.Bytes(dataPos, length)});
            }
            pos = dataPos + length;
        }
        if (broken)
            continue;
        if (auto nonZero = reader.FirstNonZero(pos, areaEnd - pos)) {
            Report(ViolationKind::kPadding, *nonZero, controller,
                   "non-zero byte after the last chunk of segment " + std::to_string(k + 1));
        }
        owner.segments += 1;
        for (const Chunk& chunk : chunks)
            ApplyChunk(owner, chunk.wireOffset, chunk.data, chunk.pos);
    }
    if (datagramController_ != 0)
        Controller(datagramController_).datagrams += 1;
    if (datagramController_ != 0)
        Controller(datagramController_).bytes += datagram.size();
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
    auto& ranges = target.received;
    // The sender writes every port from its first byte on, so the usual chunk extends the last range.
    if (!ranges.empty() && ranges.back().end == begin) {
        ranges.back().end = end;
    } else {
        auto after = std::lower_bound(ranges.begin(), ranges.end(), begin,
                                      [](const ByteRange& r, std::uint32_t b) { return r.begin < b; });
        const bool overlapsNext = after != ranges.end() && after->begin < end;
        const bool overlapsPrevious = after != ranges.begin() && std::prev(after)->end > begin;
        if (overlapsNext || overlapsPrevious) {
            Report(ViolationKind::kOverlap, chunkPos, controller.number,
                   "chunk at wire offset " + Hex(wireOffset) + " repeats bytes of port " +
                       std::to_string(port + 1) + " that already arrived in this frame; chunk ignored");
            return;
        }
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
    }
    target.present = true;
    building_.heldBytes += growth;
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
    for (ControllerFrame& controller : building_.controllers)
        spare_.push_back(std::move(controller));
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

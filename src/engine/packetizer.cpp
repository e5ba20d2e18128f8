/*
 * Cuts controller data into datagrams of fixed-size segments, building each one in place in a slot
 * of a shared send buffer. PacketizeController feeds the ports through AppendPort and
 * CloseSegment; SendDatagram then sends the result at once or, inside a pass, queues its slot for
 * Flush. The write position, the room left and the segment and chunk counts describe the datagram
 * under construction and carry over from port to port. A pass runs BeginPass, the controllers,
 * SendTrailer and EndPass; its slots keep their bytes afterwards, which is what lets
 * ResendLastPass send them again.
 */
#include "packetizer.h"

#include "wire_format.h"

#include <algorithm>
#include <cstring>

namespace lumagrid::engine {

namespace {
// Room below which a segment closes: a chunk header and at least four data bytes no longer fit.
constexpr std::size_t kCloseBelow = 10;
// Flush counts refusals in a row and starts again after progress; SendNow counts all its calls for
// one datagram.
constexpr int kSendAttempts = 1000;
constexpr std::uint16_t kTrailerTag = 0; // controllers are numbered from 1
} // namespace

Packetizer::Packetizer(EndpointOpener opener) : opener_(std::move(opener)) {}

int Packetizer::SetupEndpoint(const std::string& address) {
    // Ready() tests for exactly this size, so the buffer doubles as the sign that datagrams can be
    // built.
    sendBuffer.assign(kSlotSize * kBatchSlots, 0);
    writePos = 0;
    slot_ = 0;
    inPass_ = false;
    queued_.clear();
    queued_.reserve(kBatchSlots);
    lastPass_.clear();
    lastError_.clear();
    sink_ = opener_ ? opener_(address, lastError_) : nullptr;
    if (!sink_) {
        if (lastError_.empty())
            lastError_ = "cannot open the output endpoint on " + address;
        return -1;
    }
    return 0;
}

void Packetizer::ReleaseEndpoint() {
    sink_.reset();
    sendBuffer.clear();
    sendBuffer.shrink_to_fit();
    writePos = 0;
    slot_ = 0;
    inPass_ = false;
    queued_.clear();
    lastPass_.clear();
}

void Packetizer::BeginPass() {
    // Without a send buffer the pass does not begin, and EndPass then has nothing to flush.
    inPass_ = Ready();
    // The new pass builds over the slots these entries point at.
    lastPass_.clear();
    passWhole_ = true;
}

void Packetizer::EndPass() {
    if (inPass_) {
        // Copied before Flush empties queued_. A datagram the sink refuses stays in the copy, so a
        // resend tries it again.
        if (passWhole_)
            lastPass_ = queued_;
        Flush(kTrailerTag);
    }
    inPass_ = false;
}

bool Packetizer::ResendLastPass() {
    if (!Ready() || lastPass_.empty())
        return false;
    // A copy, not a move: the same pass can be resent again and again while its slots are
    // untouched.
    queued_ = lastPass_;
    Flush(kTrailerTag);
    return true;
}

void Packetizer::Put16(std::size_t pos, std::uint16_t v) {
    sendBuffer[pos] = static_cast<std::uint8_t>(v);
    sendBuffer[pos + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Low half first, so 0x11223344 is stored as 44 33 22 11.
void Packetizer::Put32(std::size_t pos, std::uint32_t v) {
    Put16(pos, static_cast<std::uint16_t>(v));
    Put16(pos + 2, static_cast<std::uint16_t>(v >> 16));
}

void Packetizer::PutSignature(std::size_t pos) {
    std::copy(std::begin(wire::kSignature), std::end(wire::kSignature),
              sendBuffer.begin() + static_cast<long>(pos));
}

int Packetizer::PacketizeController(
    const std::array<std::uint32_t, wire::kPortsPerController>& lengths,
    const std::array<std::span<const std::uint8_t>, wire::kPortsPerController>& data,
    std::uint16_t controllerNumber) {
    if (std::all_of(lengths.begin(), lengths.end(), [](std::uint32_t l) { return l == 0; }))
        return -2;
    if (!Ready())
        return -1;
    if (!inPass_)
        lastPass_.clear(); // built over the first slot
    tag_ = controllerNumber;
    segmentCount = 0;
    chunkCount = 0;
    segmentRoom = wire::kPayloadSize;
    writePos = DatagramStart() + wire::kSegmentHeaderSize;
    chunkOffset = 0;
    for (std::size_t p = 0; p < lengths.size(); ++p) {
        if (lengths[p] == 0)
            continue;
        // Chunk offsets count through all ports in one range: port 2 starts at 2 * kPortWindow,
        // whether or not ports 0 and 1 sent anything.
        chunkOffset = static_cast<std::uint32_t>(p) * wire::kPortWindow;
        const std::size_t length = std::min<std::size_t>(lengths[p], data[p].size());
        if (AppendPort(data[p].first(length), controllerNumber) == -1)
            return -1;
    }
    if (segmentCount > 0 && chunkCount == 0) {
        // The segment begun last holds nothing: drop its filler and header.
        writePos -= wire::kFillerSize + wire::kSegmentHeaderSize;
    } else if (chunkCount > 0) {
        CloseSegment(controllerNumber);
    } else {
        // Nothing is left over: the last chunk completed a datagram that AppendPort has already
        // sent, or the ports had no bytes.
        return 0;
    }
    return SendDatagram() < 0 ? -1 : 0;
}

void Packetizer::CloseSegment(std::uint16_t controllerNumber) {
    // Every byte of a datagram is written while it is built (headers, chunks, this padding, fillers), so
    // nothing of an earlier datagram can show through and the buffer never needs clearing as a whole.
    std::fill_n(sendBuffer.begin() + static_cast<long>(writePos), segmentRoom, std::uint8_t{0});
    writePos += segmentRoom;
    // The padding has brought the segment to its full payload size, so its header lies at a fixed
    // distance back. It is written last because the chunk count is known only now.
    const std::size_t header = writePos - wire::kPayloadSize - wire::kSegmentHeaderSize;
    PutSignature(header);
    Put16(header + 4, controllerNumber);
    sendBuffer[header + 6] = static_cast<std::uint8_t>(chunkCount);
    sendBuffer[header + 7] = 1;
    segmentCount += 1;
}

// Relies on segmentRoom being at least kCloseBelow on entry and keeps it so after each chunk, so
// every round places some bytes and the loop ends.
int Packetizer::AppendPort(std::span<const std::uint8_t> bytes, std::uint16_t controllerNumber) {
    while (!bytes.empty()) {
        chunkCount += 1;
        const std::size_t fits = segmentRoom - wire::kChunkHeaderSize;
        // A split chunk is cut to a multiple of four: with 11 bytes fitting, 8 go in and the 3
        // left over close the segment. A port's last chunk keeps its exact length.
        const std::size_t size = bytes.size() <= fits ? bytes.size() : fits & ~std::size_t{3};
        Put32(writePos, chunkOffset);
        Put16(writePos + 4, static_cast<std::uint16_t>(size));
        std::memcpy(sendBuffer.data() + writePos + wire::kChunkHeaderSize, bytes.data(), size);
        writePos += wire::kChunkHeaderSize + size;
        segmentRoom -= wire::kChunkHeaderSize + size;
        chunkOffset += static_cast<std::uint32_t>(size);
        bytes = bytes.subspan(size);

        if (segmentRoom < kCloseBelow) {
            CloseSegment(controllerNumber);
            if (segmentCount == wire::kMaxSegments) {
                if (SendDatagram() < 0)
                    return -1;
                segmentCount = 0;
                // Within a pass SendDatagram has moved on to another slot, so the start is worked
                // out anew.
                writePos = DatagramStart() + wire::kSegmentHeaderSize;
            } else {
                PutSignature(writePos); // the filler: signature and four zero bytes
                Put32(writePos + 4, 0);
                writePos += wire::kFillerSize + wire::kSegmentHeaderSize;
            }
            segmentRoom = wire::kPayloadSize;
            chunkCount = 0;
        }
    }
    return 0;
}

long Packetizer::SendDatagram() {
    const std::size_t start = DatagramStart();
    // After a send writePos is 0, which lies below any start, so a second call with nothing built
    // is refused.
    if (!Ready() || writePos < start || writePos - start > kSlotSize - kUnsentPrefix)
        return -1;
    const std::span<const std::uint8_t> datagram(sendBuffer.data() + start, writePos - start);
    writePos = 0;
    if (!inPass_ || datagram.empty())
        return SendNow(datagram);
    queued_.push_back({start, datagram.size(), tag_});
    slot_ += 1;
    // The 64th datagram fills the last slot and is flushed at once, so the longest pass that can
    // be resent has 63.
    if (slot_ < kBatchSlots)
        return static_cast<long>(datagram.size());
    passWhole_ = false; // the slots are used again: this pass cannot be sent again from them
    // Only a drop of the controller being built is reported; losses of earlier controllers are
    // just counted.
    if (Flush(tag_))
        return -1;
    return static_cast<long>(datagram.size());
}

// Resumes after a partial send with the remaining bytes. A datagram still incomplete when the
// attempts run out counts as dropped.
long Packetizer::SendNow(std::span<const std::uint8_t> datagram) {
    std::size_t sent = 0;
    for (int attempt = 0; attempt < kSendAttempts && sent < datagram.size() && sink_; ++attempt) {
        const long n = sink_->Send(datagram.subspan(sent));
        if (n > 0)
            sent += static_cast<std::size_t>(n);
    }
    if (sent == datagram.size() && !datagram.empty()) {
        ++datagramsSent_;
        return static_cast<long>(datagram.size());
    }
    CountDrop();
    return -1;
}

bool Packetizer::Flush(std::uint16_t tag) {
    bool dropped = false;
    std::array<std::span<const std::uint8_t>, kBatchSlots> batch;
    std::size_t next = 0;
    int attempts = 0;
    while (next < queued_.size()) {
        std::size_t count = 0;
        // The batch array cannot overflow, because SendDatagram flushes as soon as kBatchSlots
        // datagrams are queued.
        for (std::size_t k = next; k < queued_.size(); ++k)
            batch[count++] = {sendBuffer.data() + queued_[k].start, queued_[k].size};
        const std::size_t taken = sink_ ? sink_->SendMany(std::span(batch.data(), count)) : 0;
        if (taken > 0) {
            datagramsSent_ += std::min(taken, count);
            next += std::min(taken, count);
            attempts = 0;
            continue;
        }
        if (++attempts < kSendAttempts && sink_)
            continue;
        // The datagram is dropped, and with it the rest of its controller's datagrams of the pass.
        CountDrop();
        // One controller's datagrams stand next to each other in the queue, so skipping equal tags
        // passes over its remainder. If the first of three is refused, all three are skipped but
        // one drop is counted.
        const std::uint16_t droppedTag = queued_[next].tag;
        dropped = dropped || droppedTag == tag;
        while (next < queued_.size() && queued_[next].tag == droppedTag)
            ++next;
        attempts = 0;
    }
    queued_.clear();
    // Building starts again at the first slot, even in the middle of a pass.
    slot_ = 0;
    return dropped;
}

void Packetizer::CountDrop() {
    ++datagramsFailed_;
    lastSendError_ = sink_ ? sink_->LastError() : std::string("the endpoint is closed");
    if (lastSendError_.empty())
        lastSendError_ = "the system did not take the datagram";
}

long Packetizer::SendTrailer() {
    if (!Ready())
        return -1;
    if (!inPass_)
        lastPass_.clear();
    // Its own tag keeps a dropped controller from taking the trailer with it.
    tag_ = kTrailerTag;
    const std::size_t at = DatagramStart();
    // The slot may still hold bytes of an earlier datagram, and the trailer sets only its
    // signature and marker.
    std::fill(sendBuffer.begin() + static_cast<long>(at),
              sendBuffer.begin() + static_cast<long>(at + wire::kTrailerSize), std::uint8_t{0});
    PutSignature(at);
    Put32(at + 4, wire::kTrailerMarker);
    writePos = at + wire::kTrailerSize;
    return SendDatagram();
}

} // namespace lumagrid::engine

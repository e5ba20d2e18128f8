/*
 * Places the port bytes of a decoded frame into an image of four bytes per cell and counts what
 * does not fit the wiring. The constructor turns each wired port's source map into a table of
 * targets once, so that Map only walks tables, port by port through MapPort. DetectGreyLevels
 * instead recognises frames that repeat one block of levels on every port. The last three
 * functions turn a mapped frame, grey levels or a raw frame into RGB pictures. Map is const but
 * writes the scratch array byteWritten_, so calls on one mapper with shared bytes must not
 * overlap.
 */
#include "frame_mapper.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace lumagrid::monitor {

namespace source = engine::source;
namespace wire = engine::wire;

namespace {

constexpr auto kPorts = static_cast<std::size_t>(wire::kPortsPerController);

// The image byte a source code names, or nothing for a code whose channel always sends 0.
std::optional<std::uint32_t> ImageByte(std::uint32_t code) {
    // Codes below kNeutral are image byte offsets already and pass through unchanged.
    if (code < source::kNeutral)
        return code;
    const std::uint32_t flag = code & source::kFlagMask;
    // Both flags lead to the fourth byte of a cell, the one PictureRgb adds to all colours: an
    // offset of 8 gives byte 11, in cell 2.
    if (flag == source::kWhite || flag == source::kNeutral)
        return (code & source::kOffsetMask) + 3;
    return std::nullopt;
}

} // namespace

FrameMapper::FrameMapper(std::int32_t width, std::int32_t height,
                         const std::vector<engine::ControllerLayout>& controllers)
    : width_(std::max(width, 0)), height_(std::max(height, 0)) {
    // Widened before multiplying, so that a large grid does not overflow 32-bit arithmetic. A
    // negative size was clamped to 0 and gives an empty grid.
    const std::size_t cells = static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
    lit_.assign(cells, 0);
    // Controller numbers are 16-bit on the wire; index 65535 and beyond can never be addressed.
    const std::size_t usable = std::min<std::size_t>(controllers.size(), 65535);
    controllers_.resize(usable);
    for (std::size_t c = 0; c < usable; ++c) {
        for (const engine::PortLayout& port : controllers[c].ports) {
            if (port.physicalPort >= wire::kPortsPerController)
                continue;
            for (const engine::LightPoint& light : port.positions) {
                // Lights may lie outside the grid; without this test they would index past lit_.
                if (light.x >= 0 && light.x < width_ && light.y >= 0 && light.y < height_)
                    lit_[static_cast<std::size_t>(light.y) * static_cast<std::size_t>(width_) +
                         static_cast<std::size_t>(light.x)] = 1;
            }
        }
    }
    BuildTargets(controllers);
}

// Works out every port's targets, and which image bytes more than one channel carries: only those need
// the written-once check of Map.
void FrameMapper::BuildTargets(const std::vector<engine::ControllerLayout>& controllers) {
    // Four bytes per cell. Targets at or past this bound are rejected below, which is what lets
    // MapPort index the image without a check.
    const std::size_t imageBytes = lit_.size() * 4;
    std::vector<std::uint8_t> carriers(imageBytes, 0); // channels per image byte, counted up to 2
    for (std::size_t c = 0; c < controllers_.size(); ++c) {
        for (const engine::PortLayout& port : controllers[c].ports) {
            if (port.physicalPort >= wire::kPortsPerController)
                continue;
            PortMap map;
            map.startOffset = port.startOffset;
            map.channelCount = port.channelCount;
            const std::size_t first = static_cast<std::size_t>(std::max(port.startOffset, 0));
            const std::size_t last = static_cast<std::size_t>(std::max(port.channelCount, 0));
            // Entry 0 belongs to channel startOffset, not channel 0. With startOffset 3 and
            // channelCount 12 there are 9 entries. Channels beyond the end of sourceMap keep
            // kNoLight.
            map.targets.assign(last > first ? last - first : 0, kNoLight);
            for (std::size_t ch = first; ch < last && ch < port.sourceMap.size(); ++ch) {
                const std::optional<std::uint32_t> target = ImageByte(port.sourceMap[ch]);
                if (!target || *target >= imageBytes)
                    continue; // a light outside the grid: the sender sends 0 for it
                map.targets[ch - first] = *target;
                // Stops at 2 because only "more than one" matters, and a plain 8-bit count could
                // wrap.
                carriers[*target] = static_cast<std::uint8_t>(std::min(carriers[*target] + 1, 2));
            }
            // A later layout for the same physical port replaces the earlier one.
            controllers_[c].ports[port.physicalPort] = std::move(map);
        }
    }
    // Needs a second pass: whether a byte is shared is known only once the channels of all
    // controllers have been counted.
    for (ControllerMap& controller : controllers_) {
        for (std::optional<PortMap>& map : controller.ports) {
            if (!map)
                continue;
            for (std::uint32_t& target : map->targets) {
                if (target != kNoLight && carriers[target] > 1)
                    target |= kShared;
            }
        }
    }
    for (std::size_t b = 0; b < imageBytes; ++b) {
        if (carriers[b] > 1)
            sharedBytes_.push_back(static_cast<std::uint32_t>(b));
    }
    // Stays unallocated when nothing is shared, since MapPort touches it only for shared targets.
    if (!sharedBytes_.empty())
        byteWritten_.assign(imageBytes, 0);
}

// Number of channels the wiring gives a port, leading ones before its start offset included.
// Controller numbers start at 1, so number 1 is index 0. Returns 0 for a controller or port the
// wiring does not have, which DetectGreyLevels relies on.
std::uint32_t FrameMapper::ExpectedLength(std::uint16_t controllerNumber, int physicalPort) const {
    if (controllerNumber == 0 || controllerNumber > controllers_.size() || physicalPort < 0 ||
        physicalPort >= wire::kPortsPerController)
        return 0;
    const auto& port = controllers_[controllerNumber - 1u].ports[static_cast<std::size_t>(physicalPort)];
    return port ? static_cast<std::uint32_t>(port->channelCount) : 0;
}

void FrameMapper::Map(const DecodedFrame& frame, MappedFrame& out) const {
    const std::size_t cells = lit_.size();
    out.width = width_;
    out.height = height_;
    out.image.assign(cells * 4, 0);
    out.cellFlags.assign(cells, 0);
    // Only shared bytes are ever looked up, so clearing just these is enough and saves a pass over
    // the whole array. Without it, marks from the previous frame would suppress this frame's
    // values.
    for (std::uint32_t shared : sharedBytes_)
        byteWritten_[shared] = 0;
    out.cellsWritten = 0;
    out.conflictingCells = 0;
    out.unexplainedChannels = 0;
    out.missingChannels = 0;

    for (std::size_t c = 0; c < controllers_.size(); ++c) {
        const ControllerFrame* received = frame.Find(static_cast<std::uint16_t>(c + 1));
        for (std::size_t p = 0; p < kPorts; ++p) {
            const auto& map = controllers_[c].ports[p];
            if (!map)
                continue;
            // Stands in for a controller that sent nothing, so that its wired channels are counted
            // as missing like those of a short port.
            static const PortData kNothing;
            const PortData& data = received != nullptr ? received->ports[p] : kNothing;
            const auto arrived = static_cast<std::int64_t>(data.bytes.size());
            // Counts only the missing tail from the start offset on. With startOffset 6,
            // channelCount 12 and 4 bytes arrived, channels 6 to 11 are missing, so 6. Gaps inside
            // the received data are not counted here, because the decoder fills them with 0.
            if (arrived < map->channelCount)
                out.missingChannels += static_cast<std::uint64_t>(
                    map->channelCount - std::max<std::int64_t>(arrived, map->startOffset));
            MapPort(*map, data, out);
        }
    }
    // What arrived for controllers and ports the wiring does not know.
    for (const ControllerFrame& controller : frame.controllers) {
        const bool known = controller.number <= controllers_.size();
        // Here every byte counts, zero or not; the extra bytes of wired ports were already counted
        // in MapPort.
        for (std::size_t p = 0; p < kPorts; ++p) {
            if (!known || !controllers_[controller.number - 1u].ports[p])
                out.unexplainedChannels += controller.ports[p].bytes.size();
        }
    }
    std::uint64_t written = 0;
    std::uint64_t conflicting = 0;
    // Each cell adds 0 or 1 to either sum. This relies on kCellWritten being 1 and kCellConflict
    // being 2; changing those values breaks the counts.
    for (std::uint8_t flags : out.cellFlags) {
        written += flags & MappedFrame::kCellWritten;
        conflicting += (flags & MappedFrame::kCellConflict) >> 1;
    }
    out.cellsWritten = written;
    out.conflictingCells = conflicting;
}

// Splits a port's bytes into three ranges. With startOffset 3, channelCount 12 and 20 bytes,
// channels 0 to 2 are unexplained only where non-zero, 3 to 11 go through the targets, and the
// last 8 are unexplained whatever their value.
void FrameMapper::MapPort(const PortMap& map, const PortData& data, MappedFrame& out) const {
    const std::size_t length = data.bytes.size();
    const std::size_t start = std::min<std::size_t>(static_cast<std::size_t>(map.startOffset), length);
    const std::size_t mapped = std::min<std::size_t>(static_cast<std::size_t>(map.channelCount), length);
    const std::span<const std::uint8_t> bytes(data.bytes);

    for (std::size_t ch = 0; ch < start; ++ch)
        out.unexplainedChannels += bytes[ch] != 0;
    if (length > mapped && mapped >= start)
        out.unexplainedChannels += length - mapped;
    // Also taken when the data ends at or before the start offset, as start is then cut down to
    // length.
    if (mapped <= start)
        return;

    // Here start is the port's start offset, whose channel is the first of the targets.
    const std::uint32_t* targets = map.targets.data();
    const std::uint8_t* values = bytes.data() + start;
    // At most channelCount minus startOffset, the size of the targets table, so neither table nor
    // data is read past its end.
    const std::size_t count = mapped - start;
    std::uint8_t* image = out.image.data();
    std::uint8_t* flags = out.cellFlags.data();
    std::uint64_t unexplained = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t target = targets[i];
        const std::uint8_t value = values[i];
        // kNoLight must have the kShared bit set too. Otherwise a channel without a light would
        // take this branch and use kNoLight as an image index.
        if ((target & kShared) == 0) { // the common case: this channel alone carries the byte
            image[target] = value;
            flags[target >> 2] |= MappedFrame::kCellWritten;
            continue;
        }
        // Must be tested before kShared is masked off, since the masked value would look like an
        // ordinary image byte.
        if (target == kNoLight) {
            unexplained += value != 0;
            continue;
        }
        const std::uint32_t shared = target & ~kShared;
        // The first channel wins, in order of controller, port and channel. If 10 arrives first
        // and then 12, the image keeps 10 and the cell is marked as conflicting; a second 10
        // changes nothing.
        if (byteWritten_[shared] == 0) {
            byteWritten_[shared] = 1;
            image[shared] = value;
            flags[shared >> 2] |= MappedFrame::kCellWritten;
        } else if (image[shared] != value) {
            flags[shared >> 2] |= MappedFrame::kCellConflict;
        }
    }
    out.unexplainedChannels += unexplained;
}

// Accepts a frame only if its controllers are numbered 1 to n without a gap and every port carries
// exactly the bytes of the first controller's port 0. A frame whose port lengths all equal the
// wiring's is taken as an ordinary picture and refused. Without a mapper that last test is
// skipped.
std::optional<GreyLevels> DetectGreyLevels(const DecodedFrame& frame, const FrameMapper* mapper) {
    if (frame.controllers.empty())
        return std::nullopt;
    const std::vector<std::uint8_t>& first = frame.controllers.front().ports[0].bytes;
    // Levels take two bytes each, so 512 bytes are 256 levels, one for each tile of the 16 by 16
    // grid in GreyPictureRgb.
    if (first.empty() || first.size() % 2 != 0 || first.size() > 512)
        return std::nullopt;
    bool matchesWiring = mapper != nullptr;
    for (std::size_t i = 0; i < frame.controllers.size(); ++i) {
        const ControllerFrame& controller = frame.controllers[i];
        if (controller.number != i + 1)
            return std::nullopt;
        for (int p = 0; p < wire::kPortsPerController; ++p) {
            const PortData& port = controller.ports[static_cast<std::size_t>(p)];
            if (!port.present || port.bytes != first)
                return std::nullopt;
            // One port of a different length is enough to rule out an ordinary picture.
            if (mapper != nullptr && mapper->ExpectedLength(controller.number, p) != port.bytes.size())
                matchesWiring = false;
        }
    }
    if (matchesWiring)
        return std::nullopt;
    GreyLevels grey;
    grey.controllers = static_cast<int>(frame.controllers.size());
    grey.channels = static_cast<int>(first.size() / 2);
    // High byte first: 0x12 followed by 0x34 gives 0x1234.
    for (std::size_t n = 0; n < first.size() / 2; ++n)
        grey.levels[n] = static_cast<std::uint16_t>((first[2 * n] << 8) | first[2 * n + 1]);
    return grey;
}

// Image cells hold blue, green, red and white in that order, and the output is red, green, blue.
// White is added to each colour and the sum capped: blue 200 with white 100 gives 255 instead of
// wrapping to 44.
std::vector<std::uint8_t> PictureRgb(const MappedFrame& frame) {
    const std::size_t cells = frame.image.size() / 4;
    std::vector<std::uint8_t> rgb(cells * 3);
    for (std::size_t i = 0; i < cells; ++i) {
        const unsigned white = frame.image[4 * i + 3];
        rgb[3 * i + 0] = static_cast<std::uint8_t>(std::min(255u, frame.image[4 * i + 2] + white));
        rgb[3 * i + 1] = static_cast<std::uint8_t>(std::min(255u, frame.image[4 * i + 1] + white));
        rgb[3 * i + 2] = static_cast<std::uint8_t>(std::min(255u, frame.image[4 * i + 0] + white));
    }
    return rgb;
}

std::vector<std::uint8_t> GreyPictureRgb(const GreyLevels& grey, int tile) {
    tile = std::max(tile, 1);
    const std::size_t side = 16 * static_cast<std::size_t>(tile);
    std::vector<std::uint8_t> rgb(side * side * 3, 0);
    for (std::size_t y = 0; y < side; ++y) {
        for (std::size_t x = 0; x < side; ++x) {
            // Channels run left to right, 16 to a row. With tile 4, the pixel at x 9, y 5 lies in
            // column 2 of row 1, which is channel 18.
            const std::size_t channel =
                (y / static_cast<std::size_t>(tile)) * 16 + x / static_cast<std::size_t>(tile);
            // Keeps the high byte, so 0x1234 is shown as 0x12.
            const auto level = static_cast<std::uint8_t>(grey.levels[channel] >> 8);
            std::uint8_t* pixel = &rgb[(y * side + x) * 3];
            pixel[0] = pixel[1] = pixel[2] = level;
        }
    }
    return rgb;
}

// Shows the bytes without any wiring: one row per present port, by controller and then port, with
// three consecutive bytes forming a pixel.
RgbPicture RawPictureRgb(const DecodedFrame& frame) {
    RgbPicture picture;
    std::size_t longest = 0;
    int rows = 0;
    for (const ControllerFrame& controller : frame.controllers) {
        for (const PortData& port : controller.ports) {
            if (port.present) {
                longest = std::max(longest, port.bytes.size());
                ++rows;
            }
        }
    }
    // Rounded up so that the longest port fits: 512 bytes need 171 pixels, and the one byte left
    // over stays 0. A frame without port data gives a single black pixel.
    picture.width = std::max(1, static_cast<int>((longest + 2) / 3));
    picture.height = std::max(1, rows);
    picture.rgb.assign(static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height) * 3,
                       0);
    std::size_t row = 0;
    for (const ControllerFrame& controller : frame.controllers) {
        for (const PortData& port : controller.ports) {
            // Must skip the same ports the counting pass skipped, or row would run past the
            // picture's height.
            if (!port.present)
                continue;
            std::copy(port.bytes.begin(), port.bytes.end(),
                      picture.rgb.begin() +
                          static_cast<std::ptrdiff_t>(row * static_cast<std::size_t>(picture.width) * 3));
            ++row;
        }
    }
    return picture;
}

} // namespace lumagrid::monitor

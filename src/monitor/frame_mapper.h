#pragma once

#include "frame_decoder.h"

#include "engine/layout_tables.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace lumagrid::monitor {

// A frame turned back into a picture of the installation.
struct MappedFrame {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::vector<std::uint8_t> image;       // frame-image layout: per cell blue, green, red, white
    std::vector<std::uint8_t> cellFlags;   // per cell: kCellWritten, kCellConflict
    std::uint64_t cellsWritten = 0;        // cells that got at least one channel
    std::uint64_t conflictingCells = 0;    // cells that got one byte twice with different values
    std::uint64_t unexplainedChannels = 0; // channel bytes that arrived where no light takes them (see Map)
    std::uint64_t missingChannels = 0;     // light channels the wiring expects that did not arrive

    static constexpr std::uint8_t kCellWritten = 1;
    static constexpr std::uint8_t kCellConflict = 2;
};

// Turns the port data of received frames back into frame images through each port's channel map.
// Holds its own copy of what it needs of the layout, so it may be used on any one thread at a time
// while the layout it was made from changes.
class FrameMapper {
public:
    // Controller index c of the layout receives the frames of controller number c + 1.
    FrameMapper(std::int32_t width, std::int32_t height,
                const std::vector<engine::ControllerLayout>& controllers);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    // Per cell, 1 where the wiring places a light (the picture draws the other cells as empty).
    const std::vector<std::uint8_t>& litCells() const { return lit_; }
    // Channel bytes the wiring sends for a controller number's physical port; 0 when it has none.
    std::uint32_t ExpectedLength(std::uint16_t controllerNumber, int physicalPort) const;
    // Controllers of the layout: numbers 1 to controllerCount().
    std::size_t controllerCount() const { return controllers_.size(); }

    // Every channel byte of a light goes to the image byte its source code names; W and N codes go to
    // the white byte. A byte that lands on an image byte already written with another value marks the
    // cell as conflicting. Bytes the wiring has no light for count as unexplained: all bytes of
    // controllers and ports it does not know, bytes past a port's channel count, and non-zero bytes on
    // channels that always send 0 (before the start offset, Y and unknown schema items, lights outside
    // the grid). `out` keeps its buffers from frame to frame.
    void Map(const DecodedFrame& frame, MappedFrame& out) const;

private:
    // Per channel of a port from its start offset on: the image byte it carries, flagged kShared when
    // other channels carry the same byte, or kNoLight for a channel that always sends 0 (Y and unknown
    // schema items, lights outside the grid). Worked out once, so that a frame maps back as a plain
    // walk over each port's bytes. Image offsets stay below the engine's frame limit of 2^28 bytes, so
    // the top bit is free for the flag.
    static constexpr std::uint32_t kShared = 0x80000000u;
    static constexpr std::uint32_t kNoLight = 0xFFFFFFFFu;
    struct PortMap {
        std::int32_t startOffset = 0;
        std::int32_t channelCount = 0;
        std::vector<std::uint32_t> targets; // channel startOffset + i at index i
    };
    struct ControllerMap {
        std::array<std::optional<PortMap>, engine::wire::kPortsPerController> ports;
    };

    void BuildTargets(const std::vector<engine::ControllerLayout>& controllers);
    void MapPort(const PortMap& map, const PortData& data, MappedFrame& out) const;

    std::int32_t width_;
    std::int32_t height_;
    std::vector<ControllerMap> controllers_;
    std::vector<std::uint8_t> lit_;
    std::vector<std::uint32_t> sharedBytes_;        // image bytes that more than one channel carries
    mutable std::vector<std::uint8_t> byteWritten_; // scratch of Map: per image byte, for shared bytes only
};

// The 256 channels of a grey-level test frame, as the test window set them.
struct GreyLevels {
    int controllers = 0;                     // controllers that got them (numbers 1..controllers)
    int channels = 0;                        // channels per port (bytes / 2)
    std::array<std::uint16_t, 256> levels{}; // channel n at index n - 1; high byte first on the wire
};

// Recognises a grey-level test frame: controllers 1..n, each with all 16 ports carrying the same even
// number of bytes (at most 512), every port the same bytes. With a mapper, a frame whose port lengths
// are exactly the wiring's is taken as a picture instead.
std::optional<GreyLevels> DetectGreyLevels(const DecodedFrame& frame, const FrameMapper* mapper);

// A picture as RGB bytes, 3 per pixel, top row first.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// RGB bytes (3 per cell, top row first) of a mapped frame: red, green and blue each with the white
// byte added, saturating at 255. The one place the monitor folds white into a picture.
std::vector<std::uint8_t> PictureRgb(const MappedFrame& frame);

// A picture of grey levels: a 16 x 16 board of tiles, channel 1 top left, row by row, each tile
// `tile` pixels square in the grey of the level's high byte. Width and height are 16 x tile.
std::vector<std::uint8_t> GreyPictureRgb(const GreyLevels& grey, int tile);

// Without a wiring file: one pixel row per port that carried data (controllers in number order, ports
// in order), each pixel three consecutive bytes as red, green, blue. Width is the longest port / 3
// (rounded up), at least 1; height the number of rows, at least 1.
RgbPicture RawPictureRgb(const DecodedFrame& frame);

} // namespace lumagrid::monitor

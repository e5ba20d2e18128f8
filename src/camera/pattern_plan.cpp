/*
 * Numbers the lights of the chosen controllers and plans the pictures that tell them apart.
 * CollectLights flattens the layout into one list, and a light's index in that list determines its
 * code. PlanFrames derives the sequence of pictures from the number of lights, FrameColour says
 * what a light shows in one of them, and LightIndex leads from a code that was read back to the
 * light. All of them depend on the same list order, so the list must not be rearranged between
 * showing and decoding.
 */
#include "camera/pattern_plan.h"

#include <algorithm>

namespace lumagrid::camera {
namespace {

// The colour letter of a frame-image byte (blue, green, red, white per pixel).
char ChannelLetter(std::uint32_t sourceCode) {
    // A code with a flag bit set gets no letter; for the others the remainder is the channel's
    // place within its pixel.
    if ((sourceCode & engine::source::kFlagMask) != 0) {
        return 0;
    }
    switch (sourceCode % pixel::kBytes) {
    case pixel::kRed:
        return 'R';
    case pixel::kGreen:
        return 'G';
    case pixel::kBlue:
        return 'B';
    default:
        return 0;
    }
}

// Reads the letters of the three map entries from the port's start offset. If the map ends before
// the third, RGB is assumed.
std::array<char, 3> FileOrder(const engine::PortLayout& port) {
    std::array<char, 3> order{};
    const auto begin = static_cast<std::size_t>(port.startOffset);
    for (std::size_t k = 0; k < order.size(); ++k) {
        if (begin + k >= port.sourceMap.size()) {
            return {'R', 'G', 'B'};
        }
        order[k] = ChannelLetter(port.sourceMap[begin + k]);
    }
    // Only a plain permutation of red, green and blue names an order; anything else is read as RGB.
    std::array<char, 3> sorted = order;
    // Sorting makes any permutation B, G, R, the alphabetical order. A repeated letter or a 0 for
    // an unnamed channel gives something else.
    std::sort(sorted.begin(), sorted.end());
    if (sorted != std::array<char, 3>{'B', 'G', 'R'}) {
        return {'R', 'G', 'B'};
    }
    return order;
}

} // namespace

// With ports starting at 0, 50 and 80, light 60 finds the port at 80 and steps back to the one at
// 50. There must be at least one port; an index past the last light yields the last port.
const PlanPort& CheckLights::PortOf(std::size_t light) const {
    // Ports hold consecutive runs of lights in order: the last port that starts at or before it.
    auto it = std::upper_bound(ports.begin(), ports.end(), light,
                               [](std::size_t value, const PlanPort& port) { return value < port.first; });
    return *(it - 1);
}

CheckLights CollectLights(const std::vector<engine::ControllerLayout>& layout,
                          std::span<const std::int32_t> controllers) {
    CheckLights out;
    for (std::size_t c = 0; c < layout.size(); ++c) {
        const auto controller = static_cast<std::int32_t>(c);
        // The loop runs over the layout and not over the list, so the list's order and duplicates
        // in it have no effect on the numbering.
        if (!controllers.empty() &&
            std::find(controllers.begin(), controllers.end(), controller) == controllers.end()) {
            continue;
        }
        const auto& ports = layout[c].ports;
        for (std::size_t p = 0; p < ports.size(); ++p) {
            const engine::PortLayout& port = ports[p];
            if (port.lightCount < 1) {
                continue;
            }
            // lights.size() is read before this port's lights are added, which makes it the index
            // of its first light.
            PlanPort entry{controller,        static_cast<std::int32_t>(p),
                           port.physicalPort, port.lightCount,
                           out.lights.size(), FileOrder(port)};
            for (std::int32_t n = 1; n <= port.lightCount; ++n) {
                // `positions` must hold at least lightCount entries; this is not checked here.
                const engine::LightPoint cell = port.positions[static_cast<std::size_t>(n - 1)];
                out.lights.push_back(
                    PlanLight{controller, entry.portIndex, entry.physicalPort, n, cell.x, cell.y});
            }
            out.ports.push_back(entry);
        }
    }
    return out;
}

int CodeBits(std::size_t lightCount) {
    int bits = 0;
    // Three lights need 2 bits (4 values with the unused 0), four need 3, and no lights need none.
    // The bound of 63 keeps the shift defined.
    while (bits < 63 && (std::uint64_t{1} << bits) < std::uint64_t{lightCount} + 1) {
        ++bits;
    }
    return bits;
}

std::optional<std::size_t> LightIndex(std::uint32_t code, std::size_t lightCount) {
    // Code 0 belongs to no light. The bits can also spell codes beyond the last light: four lights
    // use 3 bits, so a misread can give 7.
    if (code == 0 || code > lightCount) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(code - 1);
}

// Three lights need 2 bits and so 9 pictures: dark, all on, two pairs and three colours.
std::vector<PlannedFrame> PlanFrames(std::size_t lightCount) {
    std::vector<PlannedFrame> frames{{FrameKind::Dark, -1}, {FrameKind::AllOn, -1}};
    const int bits = CodeBits(lightCount);
    for (int b = 0; b < bits; ++b) {
        frames.push_back({FrameKind::Bit, b});
        frames.push_back({FrameKind::Inverse, b});
    }
    frames.push_back({FrameKind::Red, -1});
    frames.push_back({FrameKind::Green, -1});
    frames.push_back({FrameKind::Blue, -1});
    return frames;
}

LightColor FrameColour(const PlannedFrame& frame, std::size_t index, std::uint8_t level) {
    const LightColor on = PackColour(level, level, level, level);
    const std::uint32_t code = LightCode(index);
    // Light 4 has code 5, binary 101, so it is lit for bits 0 and 2 and dark for bit 1. The range
    // test comes first because shifting by -1, the value in frames without a bit, or by 32 and
    // more is undefined.
    const bool bit = frame.bit >= 0 && frame.bit < 32 && ((code >> frame.bit) & 1u) != 0;
    switch (frame.kind) {
    case FrameKind::Dark:
        return 0;
    case FrameKind::AllOn:
        return on;
    case FrameKind::Bit:
        return bit ? on : 0;
    case FrameKind::Inverse:
        return bit ? 0 : on;
    case FrameKind::Red:
        return PackColour(level, 0, 0);
    case FrameKind::Green:
        return PackColour(0, level, 0);
    case FrameKind::Blue:
        return PackColour(0, 0, level);
    }
    return 0;
}

} // namespace lumagrid::camera

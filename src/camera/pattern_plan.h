#pragma once

#include "engine/layout_tables.h"
#include "engine/light_colour.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The camera check tells every light of the chosen controllers apart by a code: its index among them
// plus one. A sequence of pictures shows the codes bit by bit, each bit picture followed by its inverse,
// so that a light's bit is read by comparing the light with itself (ambient light and reflections cancel).
namespace lumagrid::camera {

// One light of the check, as the wiring file places it.
struct PlanLight {
    std::int32_t controller = 0;   // 0-based, file order
    std::int32_t portIndex = 0;    // the document's port index (position among ports with lights)
    std::int32_t physicalPort = 0; // 0-based socket
    std::int32_t number = 0;       // 1-based on the port's chain
    std::int32_t x = 0;            // grid cell
    std::int32_t y = 0;
};

// One port of the check; its lights are lights[first, first + lightCount) in chain order.
struct PlanPort {
    std::int32_t controller = 0;
    std::int32_t portIndex = 0;
    std::int32_t physicalPort = 0;
    std::int32_t lightCount = 0;
    std::size_t first = 0;
    // The channel order the file gives the port's first light ('R', 'G', 'B'), so that the order the
    // strip really has can be named in the installer's terms.
    std::array<char, 3> fileOrder{'R', 'G', 'B'};
};

struct CheckLights {
    std::vector<PlanLight> lights; // index i carries code i + 1
    std::vector<PlanPort> ports;   // controller by controller, file order
    // The port a light index belongs to.
    const PlanPort& PortOf(std::size_t light) const;
};

// The lights of `controllers` (0-based; empty: every controller) of a layout, ports in file order.
// Controllers the layout does not have are skipped.
CheckLights CollectLights(const std::vector<engine::ControllerLayout>& layout,
                          std::span<const std::int32_t> controllers);

enum class FrameKind : std::uint8_t { Dark, AllOn, Bit, Inverse, Red, Green, Blue };

struct PlannedFrame {
    FrameKind kind = FrameKind::Dark;
    int bit = -1; // Bit and Inverse: which bit of the code, 0 the lowest
    bool operator==(const PlannedFrame&) const = default;
};

// Bits of a code for `lightCount` lights: codes run 1 … lightCount, so ⌈log2(lightCount + 1)⌉.
int CodeBits(std::size_t lightCount);

constexpr std::uint32_t LightCode(std::size_t index) {
    return static_cast<std::uint32_t>(index) + 1;
}
// The light index a decoded code names, if it names one of `lightCount` lights.
std::optional<std::size_t> LightIndex(std::uint32_t code, std::size_t lightCount);

// Dark, all on, each bit followed by its inverse (lowest bit first), then red, green and blue:
// 2 · CodeBits + 5 pictures.
std::vector<PlannedFrame> PlanFrames(std::size_t lightCount);

// The colour light `index` shows in `frame`. Codes light every channel (white included), so that a
// strip with another colour order still shows them; red, green and blue light one channel at `level`.
LightColor FrameColour(const PlannedFrame& frame, std::size_t index, std::uint8_t level = 255);

} // namespace lumagrid::camera

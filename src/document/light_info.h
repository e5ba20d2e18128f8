#pragma once

#include "engine/light_colour.h"
#include "engine/wire_format.h"

#include <cstdint>
#include <vector>

namespace lumagrid {

// Key of an output port: controller index (0-based) * 16 + port index (0 to 15).
using PortKey = std::int32_t;

inline constexpr int kPortsPerController = engine::wire::kPortsPerController;

constexpr PortKey MakePortKey(std::int32_t controller, std::int32_t port) {
    return controller * kPortsPerController + port;
}

// One entry of a port's light list.
struct LightInfo {
    std::int32_t lightNumber = 0; // 1-based position on the port's chain, as GetLightPosition takes it
    LightColor colour = 0;        // 0 when the light is added
    std::int32_t selected = 0;    // 0 or 1; shared by the light list pane and the canvas

    bool operator==(const LightInfo&) const = default;
};

// A port's light list: entries in the order they were added, no light number twice.
using LightList = std::vector<LightInfo>;

} // namespace lumagrid

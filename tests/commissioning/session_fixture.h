#pragma once

#include "commissioning/patterns.h"
#include "commissioning/ports.h"
#include "commissioning/session.h"
#include "document/lumagrid_doc.h"

#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lumagrid::commissioning::test {

// One controller with an RGB port of 12 lights at socket 1, an empty socket 2, a GRB port with a start
// offset of 3 channels and 12 lights at socket 3, and an RGBW port of 12 lights at socket 4; a second
// controller with one RGB port of 25 lights. Every light on its own cell.
inline testing::WiringSpec ThreeSchemaSpec() {
    testing::WiringSpec spec;
    spec.width = 16;
    spec.height = 8;
    spec.schemas = {"RGB", "GRB", "RGBW"};
    testing::PortSpec rgb;
    rgb.lights = testing::RowOfLights(12, 0, 0, spec.width);
    testing::PortSpec empty;
    testing::PortSpec grb;
    grb.defaultSchema = 1;
    grb.startOffset = 3;
    grb.lights = testing::RowOfLights(12, 0, 1, spec.width);
    testing::PortSpec rgbw;
    rgbw.defaultSchema = 2;
    rgbw.typeLabel = "RGBW";
    rgbw.lights = testing::RowOfLights(12, 0, 2, spec.width);
    testing::PortSpec second;
    second.lights = testing::RowOfLights(25, 0, 4, spec.width);
    spec.controllers = {testing::ControllerSpec{{'A'}, {rgb, empty, grb, rgbw}},
                        testing::ControllerSpec{{'B'}, {second}}};
    return spec;
}

// What a port's window on the wire carries when light n has colours[n - 1]: the start offset's zero
// bytes, then each light's channels in its schema's order.
inline std::vector<std::uint8_t> WireBytes(const testing::WiringSpec& spec, const testing::PortSpec& port,
                                           const std::vector<LightColor>& colours) {
    std::vector<std::uint8_t> bytes(port.startOffset, 0);
    const std::string& schema = spec.schemas[port.defaultSchema];
    for (const LightColor colour : colours) {
        for (const char channel : schema) {
            const int shift = channel == 'R' ? 0 : channel == 'G' ? 8 : channel == 'B' ? 16 : 24;
            bytes.push_back(static_cast<std::uint8_t>(colour >> shift));
        }
    }
    return bytes;
}

inline std::vector<LightColor> PatternColours(Pattern pattern, int count, int physicalPort,
                                              std::uint8_t level) {
    std::vector<LightColor> colours;
    for (int n = 1; n <= count; ++n) {
        colours.push_back(PatternColour(pattern, n, count, physicalPort, level));
    }
    return colours;
}

} // namespace lumagrid::commissioning::test

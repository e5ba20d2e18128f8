#pragma once

#include "document/light_info.h"

#include <array>
#include <cstdint>

namespace lumagrid::commissioning {

// The static test pictures of the commissioning desk. Each gives every light of a port a colour from its
// number alone, so that what the installer sees can be checked against the wiring file at a glance.
enum class Pattern {
    PortColours, // every light of a port in the port's colour (fixed palette of 16, by physical port)
    EndMarkers,  // first light green, last red, every 10th blue, the rest dim white
    CountBands,  // lights 1-10 one colour, 11-20 the next …, every 100th white: count them
    ColourOrder, // red, green, blue, red … from light 1: a wrong channel order shows another sequence
    FullWhite,   // every channel at one level: a power stress test
};
inline constexpr int kPatternCount = 5;

// Which ports a pattern (and the current estimate's marks) cover.
enum class Scope { Port, Controller, All };

constexpr LightColor Rgbw(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t white = 0) {
    return PackColour(red, green, blue, white);
}
// Every channel of a light at `level` (white included, for four-channel lights).
constexpr LightColor Grey(std::uint8_t level) {
    return Rgbw(level, level, level, level);
}

// The port palette: 16 colours told apart easily at a distance, indexed by physical port (0-15).
const std::array<LightColor, kPortsPerController>& PortPalette();
// The colours of the count bands, one per band of ten, repeating.
const std::array<LightColor, 4>& BandColours();

// The dim white of the marker pattern's plain lights.
inline constexpr LightColor kMarkerRest = Rgbw(24, 24, 24);

// The colour of light `number` (1-based) of a port with `count` lights at socket `physicalPort`.
// `level` is the full-white level (FullWhite only).
LightColor PatternColour(Pattern pattern, std::int32_t number, std::int32_t count, std::int32_t physicalPort,
                         std::uint8_t level);

} // namespace lumagrid::commissioning

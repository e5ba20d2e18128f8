/*
 * Holds the fixed colour tables and works out the colour of a single light from its number, its
 * port's light count and its socket. Nothing is remembered between calls, so lights can be asked
 * for in any order.
 */
#include "commissioning/patterns.h"

namespace lumagrid::commissioning {

// The array's size is fixed by its type: an entry too many does not compile, but a missing one
// would silently become 0.
const std::array<LightColor, kPortsPerController>& PortPalette() {
    static constexpr std::array<LightColor, kPortsPerController> kPalette = {
        Rgbw(255, 0, 0),     Rgbw(0, 255, 0),     Rgbw(0, 0, 255),     Rgbw(255, 255, 0),
        Rgbw(0, 255, 255),   Rgbw(255, 0, 255),   Rgbw(255, 128, 0),   Rgbw(128, 0, 255),
        Rgbw(0, 255, 128),   Rgbw(255, 0, 128),   Rgbw(128, 255, 0),   Rgbw(0, 128, 255),
        Rgbw(255, 255, 255), Rgbw(255, 128, 128), Rgbw(128, 128, 255), Rgbw(128, 255, 128),
    };
    return kPalette;
}

const std::array<LightColor, 4>& BandColours() {
    // Neighbouring bands always differ in two channels, so the border between them is plain.
    static constexpr std::array<LightColor, 4> kBands = {
        Rgbw(255, 0, 0),
        Rgbw(0, 255, 0),
        Rgbw(0, 0, 255),
        Rgbw(255, 255, 0),
    };
    return kBands;
}

LightColor PatternColour(Pattern pattern, std::int32_t number, std::int32_t count, std::int32_t physicalPort,
                         std::uint8_t level) {
    switch (pattern) {
    case Pattern::PortColours:
        // The remainder keeps the index inside the palette: socket 17 would take entry 1.
        return PortPalette()[static_cast<std::size_t>(physicalPort) % PortPalette().size()];
    case Pattern::EndMarkers:
        // The order of the tests decides where markers meet: a port with one light shows green,
        // and the last of 50 lights shows red, not blue.
        if (number == 1) {
            return Rgbw(0, 255, 0);
        }
        if (number == count) {
            return Rgbw(255, 0, 0);
        }
        return number % 10 == 0 ? Rgbw(0, 0, 255) : kMarkerRest;
    case Pattern::CountBands:
        if (number % 100 == 0) {
            return Rgbw(255, 255, 255);
        }
        // Taking 1 off first puts lights 1 to 10 in band 0 and 11 to 20 in band 1; light 41 is in
        // band 4, which wraps to the first colour.
        return BandColours()[static_cast<std::size_t>((number - 1) / 10) % BandColours().size()];
    case Pattern::ColourOrder: {
        static constexpr std::array<LightColor, 3> kOrder = {Rgbw(255, 0, 0), Rgbw(0, 255, 0),
                                                             Rgbw(0, 0, 255)};
        // Light 4 gives 3 % 3 = 0, red again. Numbers must start at 1, since 0 would give a
        // negative index.
        return kOrder[static_cast<std::size_t>((number - 1) % 3)];
    }
    case Pattern::FullWhite:
        return Grey(level);
    }
    return 0;
}

} // namespace lumagrid::commissioning

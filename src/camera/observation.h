#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lumagrid::camera {

// What the camera showed at the place where the wiring file puts a light.
enum class Seen : std::uint8_t {
    Right,   // lit, showing its own code
    Other,   // lit, showing another light's code (`shows`), or no readable code (`shows` = kNoLight)
    Dark,    // in the picture, but not lit
    Outside, // its place lies outside the picture: not seen, never a fault
};

inline constexpr std::int64_t kNoLight = -1;

struct Observation {
    Seen seen = Seen::Outside;
    std::int64_t shows = kNoLight; // Other: the index of the light whose code it showed
    // The colour the light showed ('R', 'G', 'B'; 0 unknown) while red, green and blue were sent.
    std::array<char, 3> colours{};
    float x = 0; // its predicted place in the picture, pixels
    float y = 0;
};

// One observation per light of the check, in light index order.
using Observations = std::vector<Observation>;

} // namespace lumagrid::camera

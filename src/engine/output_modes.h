#pragma once

namespace lumagrid::engine {

// What the sender thread streams. The values are those the document and the tools have always set.
enum class OutputMode : int {
    Frames = 0,     // the submitted frame image, through the wiring
    GreyLevels = 1, // the grey-level buffer, to every port of the addressed controllers
    Quiet = 2,      // nothing: whoever holds the engine runs its passes itself (the fuzzers, the seeds)
};

// How SubmitFrame derives a pixel's white byte from its red, green and blue. Named after the colour
// panel's items; the numbers are the items' data. 9 has no item and, like any other number, changes
// nothing.
enum class FourColourMode : int {
    Disabled = 0,                  // "禁用": no conversion
    EnergySaving = 1,              // "节能模式": the common part of R, G, B moves to W
    HighBrightness = 2,            // "高亮度模式": W from the weighted sum of R, G, B
    Basic = 3,                     // "基本模式": W = min(R, G, B)
    WhiteAnimation = 4,            // "白光动画模式": W = the mean of R, G, B, which go dark
    Lighting = 5,                  // "照明模式": W = the white level, R, G, B dark
    Basic2 = 6,                    // "基本模式2": greys move to W, colours get no white
    Special1 = 7,                  // "特殊模式1": full white also lights W
    Free = 8,                      // "任性模式": as energy saving, on the white map's cells only
    EqualGreyEqualBrightness = 10, // "等灰同亮模式": greys also light W
    FixedWhiteBrightness = 11,     // "白光固亮模式": W = the white level, R, G, B kept
};

} // namespace lumagrid::engine

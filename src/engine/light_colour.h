#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

// A light's colour in every form it takes: the 32-bit LightColor that the panes compose and the light
// lists store, the 4-byte pixel of the frame image that the engine converts and sends, and the 32-bit
// RRGGBBWW word in which the command-line tool reads colours. Every conversion between them is here,
// so the three byte orders are written down once.
namespace lumagrid {

// Colour of a light: red in bits 0-7, green 8-15, blue 16-23, white 24-31.
using LightColor = std::uint32_t;

struct ColourChannels {
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
    std::uint8_t white = 0;
    bool operator==(const ColourChannels&) const = default;
};

constexpr LightColor PackColour(std::uint8_t red, std::uint8_t green, std::uint8_t blue,
                                std::uint8_t white = 0) {
    return LightColor{red} | (LightColor{green} << 8) | (LightColor{blue} << 16) | (LightColor{white} << 24);
}

constexpr LightColor PackColour(const ColourChannels& c) {
    return PackColour(c.red, c.green, c.blue, c.white);
}

constexpr ColourChannels UnpackColour(LightColor colour) {
    return {static_cast<std::uint8_t>(colour), static_cast<std::uint8_t>(colour >> 8),
            static_cast<std::uint8_t>(colour >> 16), static_cast<std::uint8_t>(colour >> 24)};
}

// A frame image pixel: 4 bytes in the order blue, green, red, white.
namespace pixel {
inline constexpr std::size_t kBytes = 4;
inline constexpr std::size_t kBlue = 0;
inline constexpr std::size_t kGreen = 1;
inline constexpr std::size_t kRed = 2;
inline constexpr std::size_t kWhite = 3;
} // namespace pixel

constexpr void WritePixel(std::span<std::uint8_t, pixel::kBytes> at, LightColor colour) {
    const ColourChannels c = UnpackColour(colour);
    at[pixel::kBlue] = c.blue;
    at[pixel::kGreen] = c.green;
    at[pixel::kRed] = c.red;
    at[pixel::kWhite] = c.white;
}

constexpr LightColor ReadPixel(std::span<const std::uint8_t, pixel::kBytes> at) {
    return PackColour(at[pixel::kRed], at[pixel::kGreen], at[pixel::kBlue], at[pixel::kWhite]);
}

// The command line's colour word: 0xRRGGBBWW, the order in which an installer writes "--fill FF8000".
constexpr LightColor ColourFromRgbwWord(std::uint32_t rrggbbww) {
    return PackColour(static_cast<std::uint8_t>(rrggbbww >> 24), static_cast<std::uint8_t>(rrggbbww >> 16),
                      static_cast<std::uint8_t>(rrggbbww >> 8), static_cast<std::uint8_t>(rrggbbww));
}

} // namespace lumagrid

#pragma once

#include <array>
#include <cstdint>

namespace lumagrid {

inline constexpr int kGreyChannelCount = 256;

// The grey-level test's 256 channel levels as the controllers receive them: channel n (1 to 256) at
// bytes 2(n - 1) (bits 8-15 of the level) and 2(n - 1) + 1 (bits 0-7). The engine sends it unchanged.
using GreyLevelBuffer = std::array<std::uint8_t, std::size_t{2} * kGreyChannelCount>;

// The level of channel n (1 to 256) as stored in the buffer; 0 for any other channel.
constexpr std::uint16_t GreyLevelOf(const GreyLevelBuffer& buffer, int channel) {
    if (channel < 1 || channel > kGreyChannelCount) {
        return 0;
    }
    const std::size_t at = 2 * static_cast<std::size_t>(channel - 1);
    return static_cast<std::uint16_t>((buffer[at] << 8) | buffer[at + 1]);
}

} // namespace lumagrid

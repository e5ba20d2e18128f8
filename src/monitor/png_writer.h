#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::monitor {

// CRC-32 (ISO 3309, as PNG and zip use it) of `bytes`, continuing from `crc` (0 to start).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// A PNG file of an 8-bit RGB picture, `rgb` holding width x height x 3 bytes, top row first. The image
// data is stored uncompressed (deflate stored blocks), which every PNG reader accepts and which needs
// no compression library. Empty when the sizes do not match.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgb);

// Writes EncodePng's bytes to `path`. false, with the reason in `error`, when it cannot.
bool WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgb,
              std::string& error);

} // namespace lumagrid::monitor

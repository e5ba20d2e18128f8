#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::monitor {

// CRC-32 (ISO 3309, as PNG and zip use it) of `bytes`, continuing from `crc` (0 to start).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc = 0);

// How a PNG's image data is packed: stored deflate blocks (fast, as large as the pixels, readable by the
// simplest reader) or compressed with zlib (small; for pictures that travel, such as a report's).
enum class PngCompression { Stored, Deflate };

// A PNG file of an 8-bit RGB picture, `rgb` holding width x height x 3 bytes, top row first. Empty when
// the sizes do not match.
std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgb,
                                    PngCompression compression = PngCompression::Stored);

// Writes EncodePng's bytes to `path`. false, with the reason in `error`, when it cannot.
bool WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgb,
              std::string& error);

} // namespace lumagrid::monitor

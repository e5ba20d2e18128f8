/*
 * Parses a PNG held in memory back into packed RGB bytes, so that tests can compare what was
 * encoded with what was meant. One pass walks the chunks and gathers the size and the IDAT bytes,
 * a second unwraps the stored blocks, and the last steps verify the checksum and strip the filter
 * byte from each row. The file variant loads the bytes and goes through the same path. A failure
 * returns at once with its reason in the caller's string, which a success leaves untouched.
 */
#pragma once

#include "monitor/png_writer.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace lumagrid::monitor::test {

// Rows lie one after another, width * 3 bytes each, with no padding and no filter byte.
struct RgbPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgb;
};

// Reads back the PNG files the monitor writes: 8-bit RGB, stored deflate blocks, filter 0. Checks every
// chunk CRC and the zlib checksum on the way; nullopt with `why` set when anything is off.
inline std::optional<RgbPicture> ReadMonitorPng(const std::vector<std::uint8_t>& png, std::string& why) {
    auto u32 = [&](std::size_t at) {
        return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) |
               (std::uint32_t{png[at + 2]} << 8) | std::uint32_t{png[at + 3]};
    };
    const std::vector<std::uint8_t> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (png.size() < 8 || !std::equal(signature.begin(), signature.end(), png.begin())) {
        why = "no PNG signature";
        return std::nullopt;
    }
    RgbPicture picture;
    std::vector<std::uint8_t> zlib;
    std::size_t at = 8;
    bool ended = false;
    while (!ended) {
        // A chunk costs 12 bytes besides its data: length, type and CRC, four each. Checking that
        // first keeps the reads of length and type inside the buffer.
        if (at + 12 > png.size()) {
            why = "truncated chunk at " + std::to_string(at);
            return std::nullopt;
        }
        const std::uint32_t length = u32(at);
        const std::string type(png.begin() + static_cast<long>(at + 4),
                               png.begin() + static_cast<long>(at + 8));
        if (at + 12 + length > png.size()) {
            why = "chunk " + type + " runs past the file";
            return std::nullopt;
        }
        // The CRC spans the type and the data but not the length field, hence 4 + length.
        const std::span<const std::uint8_t> covered(png.data() + at + 4, 4 + length);
        if (Crc32(covered) != u32(at + 8 + length)) {
            why = "bad CRC in " + type;
            return std::nullopt;
        }
        const std::size_t data = at + 8;
        if (type == "IHDR") {
            picture.width = static_cast<int>(u32(data));
            picture.height = static_cast<int>(u32(data + 4));
            if (png[data + 8] != 8 || png[data + 9] != 2) {
                why = "not 8-bit RGB";
                return std::nullopt;
            }
        } else if (type == "IDAT") {
            zlib.insert(zlib.end(), png.begin() + static_cast<long>(data),
                        png.begin() + static_cast<long>(data + length));
        } else if (type == "IEND") {
            ended = true;
        }
        at += 12 + length;
    }
    // Two header bytes and a four-byte checksum make 6 the minimum. The header, read as a
    // big-endian number, must divide by 31, as 0x7801 = 30721 = 31 * 991 does.
    if (zlib.size() < 6 || ((zlib[0] << 8) | zlib[1]) % 31 != 0) {
        why = "bad zlib header";
        return std::nullopt;
    }
    std::vector<std::uint8_t> raw;
    std::size_t pos = 2;
    for (bool last = false; !last;) {
        if (pos + 5 > zlib.size() || (zlib[pos] & 6) != 0) {
            why = "not a stored deflate block at " + std::to_string(pos);
            return std::nullopt;
        }
        last = (zlib[pos] & 1) != 0;
        const std::size_t n = zlib[pos + 1] | (zlib[pos + 2] << 8);
        // The length comes low byte first, followed by its complement: 5 is stored as 05 00 FA FF,
        // and 0x0005 ^ 0xFFFA gives 0xFFFF.
        if ((n ^ (zlib[pos + 3] | (zlib[pos + 4] << 8))) != 0xFFFF || pos + 5 + n > zlib.size()) {
            why = "bad stored block length";
            return std::nullopt;
        }
        raw.insert(raw.end(), zlib.begin() + static_cast<long>(pos + 5),
                   zlib.begin() + static_cast<long>(pos + 5 + n));
        pos += 5 + n;
    }
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : raw) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    const std::uint32_t adler = (std::uint32_t{zlib[pos]} << 24) | (std::uint32_t{zlib[pos + 1]} << 16) |
                                (std::uint32_t{zlib[pos + 2]} << 8) | zlib[pos + 3];
    if (adler != ((b << 16) | a)) {
        why = "bad Adler-32";
        return std::nullopt;
    }
    const auto w = static_cast<std::size_t>(picture.width);
    const auto h = static_cast<std::size_t>(picture.height);
    // Each row carries one filter byte ahead of its pixels, so 64 x 32 needs 32 * 193 = 6176
    // bytes.
    if (raw.size() != h * (w * 3 + 1)) {
        why = "image data of " + std::to_string(raw.size()) + " bytes";
        return std::nullopt;
    }
    for (std::size_t y = 0; y < h; ++y) {
        if (raw[y * (w * 3 + 1)] != 0) {
            why = "row filter is not 0";
            return std::nullopt;
        }
        const auto row = raw.begin() + static_cast<long>(y * (w * 3 + 1) + 1);
        picture.rgb.insert(picture.rgb.end(), row, row + static_cast<long>(w * 3));
    }
    return picture;
}

inline std::optional<RgbPicture> ReadMonitorPngFile(const std::string& path, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = "cannot open " + path;
        return std::nullopt;
    }
    return ReadMonitorPng({std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}, why);
}

} // namespace lumagrid::monitor::test

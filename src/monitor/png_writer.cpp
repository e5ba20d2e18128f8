/*
 * Turns a raw RGB picture into the bytes of a PNG and writes them to disk. EncodePng puts a filter
 * byte before each row, packs all rows into one zlib stream and hands header, stream and end mark
 * to PutChunk, which frames them with length and CRC. The stream is built by hand in ZlibStored or
 * by zlib in ZlibDeflated. WritePng encodes first and opens the file only for a non-empty result,
 * so refused sizes leave the path untouched.
 */
#include "png_writer.h"

#include "engine/errno_text.h"

#include <array>
#include <cerrno>
#include <fstream>
#include <zlib.h>

namespace lumagrid::monitor {

namespace {

// Entry n is byte n put through eight shifts, lowest bit first. For n = 128 seven shifts bring the
// bit down to 1 and the eighth yields 0xEDB88320.
const std::array<std::uint32_t, 256>& CrcTable() {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void Put32BE(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 24));
    out.push_back(static_cast<std::uint8_t>(v >> 16));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

// The length counts the data alone, while the CRC covers type and data. The literal's closing zero
// is not written.
void PutChunk(std::vector<std::uint8_t>& out, const char (&type)[5], std::span<const std::uint8_t> data) {
    Put32BE(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    // Taken after both inserts, since either may move the buffer. The CRC is finished before
    // Put32BE appends and may move it again.
    const std::span<const std::uint8_t> covered(out.data() + typeAt, 4 + data.size());
    Put32BE(out, Crc32(covered));
}

// A zlib stream of stored deflate blocks (at most 65535 bytes each).
std::vector<std::uint8_t> ZlibStored(std::span<const std::uint8_t> raw) {
    std::vector<std::uint8_t> out;
    out.reserve(raw.size() + raw.size() / 65535 * 5 + 16);
    out.push_back(0x78); // deflate, 32 KiB window
    out.push_back(0x01); // no preset dictionary, fastest; (0x78 << 8 | 0x01) is a multiple of 31
    std::uint32_t a = 1;
    std::uint32_t b = 0;
    std::size_t pos = 0;
    // Runs at least once, so empty input still gets its final block. 70000 bytes give 65535 with
    // flag 0, then 4465 with flag 1.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        const bool last = pos + n == raw.size();
        out.push_back(last ? 1 : 0);
        // Length, then its complement, low byte first: 4465 (0x1171) becomes 71 11 8E EE.
        out.push_back(static_cast<std::uint8_t>(n));
        out.push_back(static_cast<std::uint8_t>(n >> 8));
        out.push_back(static_cast<std::uint8_t>(~n));
        out.push_back(static_cast<std::uint8_t>(~n >> 8));
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint8_t byte = raw[pos + i];
            out.push_back(byte);
            a = (a + byte) % 65521;
            b = (b + a) % 65521;
        }
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the unpacked bytes, high byte first, unlike the block lengths.
    Put32BE(out, (b << 16) | a);
    return out;
}

// A zlib stream compressed at zlib's default level; the stored form if zlib fails (out of memory).
std::vector<std::uint8_t> ZlibDeflated(std::span<const std::uint8_t> raw) {
    // `size` goes in as the room available and comes back as the bytes used, hence the resize
    // below.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    std::vector<std::uint8_t> out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_DEFAULT_COMPRESSION) !=
        Z_OK) {
        return ZlibStored(raw);
    }
    out.resize(size);
    return out;
}

} // namespace

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t crc) {
    const auto& table = CrcTable();
    // Inverting on entry and exit lets calls chain: the result for one part, passed as `crc` with
    // the next, gives the CRC of both together.
    crc = ~crc;
    for (std::uint8_t byte : bytes)
        crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::vector<std::uint8_t> EncodePng(int width, int height, std::span<const std::uint8_t> rgb,
                                    PngCompression compression) {
    if (width <= 0 || height <= 0)
        return {};
    const auto w = static_cast<std::size_t>(width);
    const auto h = static_cast<std::size_t>(height);
    if (rgb.size() != w * h * 3)
        return {};
    // Every row is preceded by its filter type, 0 (none).
    std::vector<std::uint8_t> raw;
    raw.reserve(h * (w * 3 + 1));
    for (std::size_t y = 0; y < h; ++y) {
        raw.push_back(0);
        const auto row = rgb.subspan(y * w * 3, w * 3);
        raw.insert(raw.end(), row.begin(), row.end());
    }
    std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    Put32BE(header, static_cast<std::uint32_t>(width));
    Put32BE(header, static_cast<std::uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, truecolour, deflate, filter 0, no interlace
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", compression == PngCompression::Deflate ? ZlibDeflated(raw) : ZlibStored(raw));
    PutChunk(png, "IEND", {});
    return png;
}

bool WritePng(const std::filesystem::path& path, int width, int height, std::span<const std::uint8_t> rgb,
              std::string& error) {
    const std::vector<std::uint8_t> png = EncodePng(width, height, rgb);
    if (png.empty()) {
        error = "no picture to write";
        return false;
    }
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    if (!file) {
        error = "cannot open " + path.string() + ": " + engine::ErrnoText(errno);
        return false;
    }
    file.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    // Closing flushes what is still buffered, so the check after it also catches a disk that
    // filled up late.
    file.close();
    if (!file) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

} // namespace lumagrid::monitor

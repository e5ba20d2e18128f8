#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace lumagrid::engine {

// The one bounds-checked view through which outside bytes are read: wiring files (big-endian) and
// received datagrams (little-endian). Every read names an absolute position and fails (nullopt) instead
// of reaching past the end.
class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool Has(std::size_t pos, std::size_t count) const {
        return pos <= bytes_.size() && count <= bytes_.size() - pos;
    }

    std::optional<std::uint8_t> U8(std::size_t pos) const {
        if (!Has(pos, 1))
            return std::nullopt;
        return bytes_[pos];
    }
    std::optional<std::uint16_t> U16BE(std::size_t pos) const {
        if (!Has(pos, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>((bytes_[pos] << 8) | bytes_[pos + 1]);
    }
    std::optional<std::uint32_t> U32BE(std::size_t pos) const {
        if (!Has(pos, 4))
            return std::nullopt;
        return (std::uint32_t{bytes_[pos]} << 24) | (std::uint32_t{bytes_[pos + 1]} << 16) |
               (std::uint32_t{bytes_[pos + 2]} << 8) | std::uint32_t{bytes_[pos + 3]};
    }
    std::optional<std::uint16_t> U16LE(std::size_t pos) const {
        if (!Has(pos, 2))
            return std::nullopt;
        return static_cast<std::uint16_t>(bytes_[pos] | (bytes_[pos + 1] << 8));
    }
    std::optional<std::uint32_t> U32LE(std::size_t pos) const {
        if (!Has(pos, 4))
            return std::nullopt;
        return std::uint32_t{bytes_[pos]} | (std::uint32_t{bytes_[pos + 1]} << 8) |
               (std::uint32_t{bytes_[pos + 2]} << 16) | (std::uint32_t{bytes_[pos + 3]} << 24);
    }
    std::optional<std::span<const std::uint8_t>> Bytes(std::size_t pos, std::size_t count) const {
        if (!Has(pos, count))
            return std::nullopt;
        return bytes_.subspan(pos, count);
    }

    // Position of the first non-zero byte in [pos, pos + count), or nullopt when all are zero (or the
    // range is not inside the bytes).
    std::optional<std::size_t> FirstNonZero(std::size_t pos, std::size_t count) const {
        if (!Has(pos, count))
            return std::nullopt;
        for (std::size_t i = 0; i < count; ++i) {
            if (bytes_[pos + i] != 0)
                return pos + i;
        }
        return std::nullopt;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

} // namespace lumagrid::engine

#pragma once

// The wiring reader's view of a file's bytes: where they come from (memory or an open file read a window
// at a time), where the reader is (for refusals) and the fields read through the one bounds-checked
// ByteReader, unscrambled with the file's key. Used by wiring_reader.cpp only.
#include "byte_reader.h"
#include "file_reader.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::engine::wiring {

// The bytes the reader walks: a file held whole in memory, or an open file read one window at a time
// (with some bytes before the asked position kept, because a record's link is read after its fields).
// Positions are absolute; Get fails for bytes past the end, and an input error is kept in error().
class Source {
public:
    explicit Source(std::span<const std::uint8_t> bytes) : window_(bytes), size_(bytes.size()) {}
    Source(const RegularFile& file, std::size_t windowBytes)
        : file_(&file), size_(static_cast<std::size_t>(file.size())),
          windowBytes_(std::max<std::size_t>(windowBytes, 1)) {}

    std::size_t size() const { return size_; }
    const std::string& error() const { return error_; }

    // The bytes of the window from `pos` on, at least `n` of them; nullopt when fewer than `n` bytes
    // are left in the file or they cannot be read.
    std::optional<std::span<const std::uint8_t>> Get(std::size_t pos, std::size_t n) {
        if (pos >= base_ && pos - base_ <= window_.size() && n <= window_.size() - (pos - base_))
            return window_.subspan(pos - base_);
        if (!Refill(pos, n))
            return std::nullopt;
        return window_.subspan(pos - base_);
    }

private:
    bool Refill(std::size_t pos, std::size_t n) {
        if (file_ == nullptr || !error_.empty() || pos > size_ || n > size_ - pos)
            return false;
        // A record's fields are read before its link, a port's tables before theirs: a few bytes back
        // are kept, and the rare read further back costs one more refill.
        const std::size_t back = std::min(pos, windowBytes_ / 32);
        const std::size_t start = pos - back;
        const std::size_t want = std::min(std::max(windowBytes_, back + n), size_ - start);
        if (buffer_.size() < want)
            buffer_.resize(want);
        const auto got = file_->ReadAt(start, std::span(buffer_).first(want), error_);
        if (!got)
            return false;
        base_ = start;
        window_ = std::span<const std::uint8_t>(buffer_).first(*got);
        if (*got < want) // the file shrank while it was read: its end is here now
            size_ = start + *got;
        return back + n <= *got;
    }

    const RegularFile* file_ = nullptr;
    std::span<const std::uint8_t> window_;
    std::size_t base_ = 0;
    std::size_t size_ = 0;
    std::size_t windowBytes_ = 0;
    std::vector<std::uint8_t> buffer_;
    std::string error_;
};

// What the reader is reading, for refusals: nothing in the header, a port record, the curve-table
// block. The words are made only when a refusal needs them, not for every port.
struct Place {
    struct Port {
        std::size_t controller = 0; // 1-based, as people count
        std::size_t port = 0;
        std::size_t record = 0; // the record's offset in the file
    };
    std::optional<Port> port;
    std::string text; // when not in a port: empty in the header

    std::string Text() const {
        if (!port)
            return text;
        return "controller " + std::to_string(port->controller) + ", port " + std::to_string(port->port) +
               " (record at offset " + std::to_string(port->record) + "): ";
    }
};

// Reads fields through one Source, unscrambling with the header's key. Every read that would leave the
// file throws Refusal with a description of the field and its offset, after the current `where`.
class Fields {
public:
    struct Refusal {
        std::string why;
    };

    Fields(Source& in, const Place& where) : in_(in), where_(where) {}

    void SetKey(std::uint8_t key) { key_ = key; }
    std::uint8_t key() const { return key_; }

    // The bytes [pos, pos + n) when they are all in the file; nullopt otherwise.
    std::optional<std::span<const std::uint8_t>> Whole(std::size_t pos, std::size_t n) {
        if (const auto at = in_.Get(pos, n))
            return at->first(n);
        ThrowIfUnreadable();
        return std::nullopt;
    }
    // The bytes from `pos` on that are at hand, at least n of them; empty when fewer than n are left.
    std::span<const std::uint8_t> Ahead(std::size_t pos, std::size_t n) {
        if (const auto at = in_.Get(pos, n))
            return *at;
        ThrowIfUnreadable();
        return {};
    }

    std::uint8_t Plain8(std::size_t pos, const char* what) { return Need(pos, 1, what)[0]; }
    std::uint16_t Plain16(std::size_t pos, const char* what) {
        return ByteReader(Need(pos, 2, what)).U16BE(0).value_or(0);
    }
    std::uint8_t S8(std::size_t pos, const char* what) {
        return static_cast<std::uint8_t>(Plain8(pos, what) ^ key_);
    }
    std::uint16_t S16(std::size_t pos, const char* what) {
        return static_cast<std::uint16_t>(Plain16(pos, what) ^ key_);
    }
    std::int32_t S32(std::size_t pos, const char* what) {
        return Unscramble32(ByteReader(Need(pos, 4, what)).U32BE(0).value_or(0), key_);
    }
    std::span<const std::uint8_t> Bytes(std::size_t pos, std::size_t n, const char* what) {
        return Need(pos, n, what);
    }
    // A string: 16-bit length and that many bytes; its text ends at the first zero byte.
    std::string String(std::size_t pos, std::size_t& after, const char* what) {
        const std::uint16_t n = Plain16(pos, what);
        const auto bytes = Bytes(pos + 2, n, what);
        after = pos + 2 + n;
        return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), std::uint8_t{0}));
    }
    // A record's link: the next record's position, counted from this record's first byte. Records
    // follow one another: a link that points back into its own record (`extent` bytes, the fields read
    // from it) would let a few bytes be read over and over as thousands of records, so it is refused.
    // Every record thus costs its bytes of the file, and the work of a load is bounded by the file's size.
    std::size_t Follow(std::size_t record, std::size_t extent, const char* what) {
        return FollowLink(record, S16(record, what), extent, what);
    }
    std::size_t FollowLink(std::size_t record, std::uint16_t link, std::size_t extent,
                           const char* what) const {
        if (link < extent)
            Refuse(std::string(what) + " at offset " + std::to_string(record) + " points " +
                   std::to_string(link) + " bytes on, back into its own record of " + std::to_string(extent) +
                   " bytes");
        return record + link;
    }

    // Scrambled 32-bit fields are XORed with the key in their lowest byte only.
    static std::int32_t Unscramble32(std::uint32_t v, std::uint8_t key) {
        return static_cast<std::int32_t>(v ^ key);
    }

    [[noreturn]] void Refuse(const std::string& why) const { throw Refusal{where_.Text() + why}; }

private:
    std::span<const std::uint8_t> Need(std::size_t pos, std::size_t n, const char* what) {
        if (const auto at = in_.Get(pos, n))
            return at->first(n);
        ThrowIfUnreadable();
        Refuse(std::string(what) + " at offset " + std::to_string(pos) + " lies past the end of the file (" +
               std::to_string(in_.size()) + " bytes)");
    }
    // An input error is about the file, not about a place in it.
    void ThrowIfUnreadable() const {
        if (!in_.error().empty())
            throw Refusal{in_.error()};
    }

    Source& in_;
    const Place& where_;
    std::uint8_t key_ = 0;
};

} // namespace lumagrid::engine::wiring

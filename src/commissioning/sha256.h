#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace lumagrid::commissioning {

// SHA-256 (FIPS 180-4), fed in pieces. The record database names the wiring file it belongs to by it.
class Sha256 {
public:
    Sha256();
    void Update(std::span<const std::uint8_t> bytes);
    // The digest as 64 lower-case hex digits. The object is spent afterwards.
    std::string FinishHex();

private:
    void Block(const std::uint8_t* block);
    std::array<std::uint32_t, 8> state_{};
    std::array<std::uint8_t, 64> buffer_{};
    std::size_t buffered_ = 0;
    std::uint64_t length_ = 0; // bytes fed so far
};

} // namespace lumagrid::commissioning

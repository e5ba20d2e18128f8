#pragma once

#include "wire_format.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace lumagrid::engine {

// Source codes: one per channel byte of a port, saying where the byte comes from in the frame image.
namespace source {
inline constexpr std::uint32_t kFlagMask = 0xF0000000u;
inline constexpr std::uint32_t kOffsetMask = 0x0FFFFFFFu;
inline constexpr std::uint32_t kNeutral = 0x10000000u; // N: white byte only while a four-colour mode is on
inline constexpr std::uint32_t kWhite = 0x20000000u;   // W: the white byte of the pixel
inline constexpr std::uint32_t kZero = 0x40000000u;    // Y: always 0
inline constexpr std::uint32_t kNone = 0x80000000u;    // anything else: always 0
} // namespace source

// Limits of the tables. A wiring file that exceeds one is refused as a whole.
inline constexpr int kMaxPortsPerController = wire::kPortsPerController;
inline constexpr int kMaxLightsPerPort = 4096;               // 2048 before mirroring doubles them
inline constexpr int kMaxChannelsPerPort = 16384;            // one port's buffer on the wire
inline constexpr std::int64_t kFrameBytesLimit = 0x10000000; // pixel offsets must stay clear of the flags
// Whole-layout budgets, so that a small hostile file cannot make the loader spend unbounded time or
// memory: the largest installations we know of are a few million lights.
inline constexpr std::int64_t kMaxLightsPerLayout = std::int64_t{16} * 1024 * 1024;
inline constexpr std::int64_t kMaxChannelsPerLayout = std::int64_t{64} * 1024 * 1024;

// One parsed schema text: the channel items of one pass over `groupSize` consecutive lights.
struct ChannelSchema {
    std::int32_t groupSize = 1;
    std::vector<std::uint32_t> items;
    std::int32_t itemCount() const { return static_cast<std::int32_t>(items.size()); }
};

struct LightPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// One light as the loader holds it while it reads a port: the cell and the schema override.
struct CLPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t schemaOverride = 0; // 0: the port's default schema, k: schema k - 1
};

struct ChannelCorrection {
    std::uint16_t channel = 0;
    std::uint16_t value = 0; // percentage for brightness, curve table index for curves
};

// Memory for the tables of one layout. Every port's positions, source map, output buffer and correction
// lists are carved one after another from a few large blocks instead of being allocated one by one; the
// blocks go back when the last port that uses them is gone. Blocks of a layout that is let go are kept
// for the next load (up to a bound), so that reloading a large installation writes into pages the
// process already has instead of faulting fresh ones in, page by page.
// Allocate is for the one thread that builds the layout; a store may be released on any thread.
class LayoutStore {
public:
    LayoutStore() = default;
    ~LayoutStore();
    LayoutStore(const LayoutStore&) = delete;
    LayoutStore& operator=(const LayoutStore&) = delete;

    // Room for n values of T, not initialised; the caller writes every one. Throws std::bad_alloc.
    template <typename T> T* Allocate(std::size_t n) {
        static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);
        return static_cast<T*>(AllocateBytes(n * sizeof(T), alignof(T)));
    }

private:
    struct Block {
        std::byte* data = nullptr;
        std::size_t size = 0;
    };
    void* AllocateBytes(std::size_t bytes, std::size_t align);

    std::vector<Block> blocks_;
    std::size_t used_ = 0; // bytes taken from the last block
};

// One of a port's tables: a run of values in its layout's store. Reads like a vector that cannot grow.
template <typename T> class PortTable {
public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    PortTable() = default;
    PortTable(T* data, std::size_t size) : data_(data), size_(size) {}

    T* data() { return data_; }
    const T* data() const { return data_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* begin() { return data_; }
    T* end() { return data_ + size_; }
    const T* begin() const { return data_; }
    const T* end() const { return data_ + size_; }
    T& operator[](std::size_t i) { return data_[i]; }
    const T& operator[](std::size_t i) const { return data_[i]; }

    friend bool operator==(const PortTable& a, const PortTable& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }
    friend bool operator==(const PortTable& a, const std::vector<T>& b) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end());
    }

private:
    T* data_ = nullptr;
    std::size_t size_ = 0;
};

// A port's tables live in `store`, which the port shares with the other ports of its layout: a copy of
// a port (or of a controller's ports) keeps the tables alive and shares them, output buffer included.
struct PortLayout {
    std::uint8_t physicalPort = 0; // position among the controller's ports in the file; the wire's port
    std::int32_t lightCount = 0;   // after mirroring
    PortTable<LightPoint> positions;
    std::int32_t startOffset = 0;  // channel bytes before the first light's channels
    std::int32_t channelCount = 0; // startOffset + the channel bytes of all lights
    std::uint16_t dataLength = 0;  // bytes sent for the port, = channelCount
    PortTable<std::uint32_t> sourceMap;
    bool imageBytesOnly = false; // every code of sourceMap is a plain image offset (the common case)
    // The same map by light, for a port of one plain three-byte schema (RGB, GRB ...): each light's
    // pixel offset, and which bytes of the pixel it sends in order. Empty for any other port. The send
    // pass reads this, a third of sourceMap's bytes.
    PortTable<std::uint32_t> lightPixels;
    std::array<std::uint8_t, 3> lightItems{};
    PortTable<ChannelCorrection> brightnessList;
    PortTable<ChannelCorrection> curveList;
    PortTable<std::uint8_t> outputBytes; // the port's channel data of the last pass
    std::shared_ptr<LayoutStore> store;  // where the tables above live
};

struct ControllerLayout {
    std::vector<PortLayout> ports; // the ports with at least one light, in file order; at most 16
    std::uint8_t portCount = 0;
};

using CurveTable = std::array<std::uint8_t, 256>;

// Everything a load replaces. Built aside by the reader and swapped into the engine whole.
struct LayoutTables {
    std::int32_t width = 256;
    std::int32_t height = 128;
    std::vector<ControllerLayout> controllers;
    // One flag per cell at byte (y * width + x) * 4; empty when no port has a white byte (all clear).
    std::vector<std::uint8_t> whiteMap;
    std::array<CurveTable, 4> curveTables{};

    static std::array<CurveTable, 4> IdentityCurves();
};

} // namespace lumagrid::engine

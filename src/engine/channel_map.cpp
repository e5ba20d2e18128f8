// The channel side of a wiring file: the schema grammar ("RGB", "R1G1B1R2G2B2", "RGBW" ...) and the
// channel map of a port built from its lights and schemas. Knows nothing of the file's records.
#include "channel_map.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace lumagrid::engine {
namespace {

// Group numbers in schema texts saturate here: any larger group names a light past any port's end, and
// R/G/B codes built from it stay below the flag bits.
constexpr std::int64_t kMaxGroup = 0x03FFFFFF;

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads the run of digits at `pos` with saturation; returns the value and the position after the run.
std::pair<std::int64_t, std::size_t> ReadDigits(std::string_view text, std::size_t pos) {
    std::int64_t n = 0;
    while (pos < text.size() && IsDigit(text[pos])) {
        n = std::min<std::int64_t>(n * 10 + (text[pos] - '0'), kMaxGroup);
        ++pos;
    }
    return {n, pos};
}

} // namespace

ChannelSchema ParseSchema(std::string_view raw) {
    std::string text(raw);
    for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

    ChannelSchema schema;
    std::int64_t groupSize = 1;
    std::int64_t g = 1;
    std::size_t i = 0;
    while (i < text.size()) {
        char c = text[i++];
        bool digitsFollow = i < text.size() && IsDigit(text[i]);
        if (c == 'R' || c == 'G' || c == 'B') {
            std::uint32_t base = c == 'R' ? 2u : c == 'G' ? 1u : 0u;
            if (!digitsFollow) {
                schema.items.push_back(base);
                g = 1;
                continue;
            }
            auto [n, after] = ReadDigits(text, i);
            if (n >= 1) {
                schema.items.push_back(base + 4u * static_cast<std::uint32_t>(n - 1));
                i = after;
                groupSize = std::max(groupSize, n);
                g = n;
            } else {
                // Group 0 names no light of the group: the byte is always 0 and a following W, N or Y
                // without digits inherits the same empty group. The zero digits stay unconsumed.
                schema.items.push_back(source::kNone);
                g = 0;
            }
        } else if (c == 'W' || c == 'N' || c == 'Y') {
            std::uint32_t flag = c == 'W' ? source::kWhite : c == 'N' ? source::kNeutral : source::kZero;
            if (digitsFollow) {
                auto [n, after] = ReadDigits(text, i);
                if (n >= 1) {
                    i = after;
                    groupSize = std::max(groupSize, n);
                    g = n;
                }
            }
            schema.items.push_back(flag | static_cast<std::uint32_t>(g));
        } else {
            schema.items.push_back(source::kNone);
        }
    }
    schema.groupSize = static_cast<std::int32_t>(groupSize);
    return schema;
}

namespace {

// The schema a light uses: its override when it names one of the file's schemas, else the port's.
// `override` 0 selects the port's default.
const ChannelSchema& SchemaOf(std::uint8_t override, std::span<const ChannelSchema> schemas,
                              const ChannelSchema& fallback) {
    if (override > 0 && override <= schemas.size())
        return schemas[override - 1u];
    return fallback;
}

} // namespace

const ChannelSchema& DefaultSchema(std::span<const ChannelSchema> schemas, int defaultSchema) {
    static const ChannelSchema kEmptySchema{};
    return defaultSchema >= 0 && static_cast<std::size_t>(defaultSchema) < schemas.size()
               ? schemas[static_cast<std::size_t>(defaultSchema)]
               : kEmptySchema;
}

std::int64_t CountChannels(std::size_t count, std::span<const std::uint8_t> overrides,
                           std::span<const ChannelSchema> schemas, const ChannelSchema& fallback,
                           int startOffset) {
    if (overrides.empty()) {
        const auto group = static_cast<std::size_t>(fallback.groupSize);
        return startOffset + static_cast<std::int64_t>((count + group - 1) / group) * fallback.itemCount();
    }
    std::int64_t n = startOffset;
    for (std::size_t i = 0; i < count;) {
        const ChannelSchema& s = SchemaOf(overrides[i], schemas, fallback);
        n += s.itemCount();
        i += static_cast<std::size_t>(s.groupSize);
    }
    return n;
}

namespace {

// The image offset of each light of a port: its cell's first byte, or the padding pixel past the grid
// for a light outside it.
class CellOffsets {
public:
    CellOffsets(std::span<const LightPoint> lights, int width, int height)
        : lights_(lights), width_(width), height_(height),
          outside_(static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4u) {}

    std::uint32_t operator()(std::int64_t light) const {
        const LightPoint& l = lights_[static_cast<std::size_t>(light)];
        if (l.x < 0 || l.x >= width_ || l.y < 0 || l.y >= height_)
            return outside_;
        return (static_cast<std::uint32_t>(l.y) * static_cast<std::uint32_t>(width_) +
                static_cast<std::uint32_t>(l.x)) *
               4u;
    }

private:
    std::span<const LightPoint> lights_;
    int width_;
    int height_;
    std::uint32_t outside_;
};

// The common port: one schema of plain colour bytes, each naming its own light.
bool IsPlain(std::span<const std::uint8_t> overrides, const ChannelSchema& fallback) {
    return overrides.empty() && fallback.groupSize == 1 &&
           std::all_of(fallback.items.begin(), fallback.items.end(),
                       [](std::uint32_t item) { return item < 4; });
}

// Maps a plain port: every offset, even the one past the grid, is below the flags.
void MapPlainChannels(PortLayout& port, const ChannelSchema& fallback, const CellOffsets& offsetOf) {
    const auto count = static_cast<std::int64_t>(port.positions.size());
    std::uint32_t* map = port.sourceMap.data() + port.startOffset;
    const std::uint32_t* items = fallback.items.data();
    const std::size_t n = fallback.items.size();
    if (n == 3) { // three colour bytes a light, by far the most common schema
        const std::uint32_t first = items[0], second = items[1], third = items[2];
        port.lightPixels = {port.store->Allocate<std::uint32_t>(static_cast<std::size_t>(count)),
                            static_cast<std::size_t>(count)};
        port.lightItems = {static_cast<std::uint8_t>(first), static_cast<std::uint8_t>(second),
                           static_cast<std::uint8_t>(third)};
        for (std::int64_t i = 0; i < count; ++i, map += 3) {
            const std::uint32_t at = offsetOf(i);
            port.lightPixels[static_cast<std::size_t>(i)] = at;
            map[0] = at + first;
            map[1] = at + second;
            map[2] = at + third;
        }
    } else {
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint32_t at = offsetOf(i);
            for (std::size_t k = 0; k < n; ++k)
                map[k] = at + items[k];
            map += n;
        }
    }
    port.imageBytesOnly = true;
}

// The source code of schema item `item` for the group that begins at light `first` of `count`.
std::uint32_t ItemCode(std::uint32_t item, std::int64_t first, std::int64_t count,
                       const CellOffsets& offsetOf) {
    if ((item & source::kNone) != 0)
        return source::kNone;
    const std::uint32_t flag = item & source::kFlagMask;
    std::int64_t target = -1; // the light the item names, 0-based on the port
    if (flag != 0) {
        const std::int64_t group = item & source::kOffsetMask;
        if (group >= 1)
            target = first + group - 1;
    } else {
        target = first + item / 4;
    }
    if (target < 0 || target >= count)
        return source::kNone;
    return flag != 0 ? (offsetOf(target) | flag) : offsetOf(target) + item % 4;
}

// Maps a port of grouped, overridden or white/neutral schemas, item by item.
void MapSchemaChannels(PortLayout& port, std::span<const std::uint8_t> overrides,
                       std::span<const ChannelSchema> schemas, const ChannelSchema& fallback,
                       const CellOffsets& offsetOf) {
    const auto count = static_cast<std::int64_t>(port.positions.size());
    std::uint32_t* map = port.sourceMap.data() + port.startOffset;
    bool imageBytesOnly = true;
    for (std::int64_t i = 0; i < count;) {
        const ChannelSchema& s = SchemaOf(
            overrides.empty() ? std::uint8_t{0} : overrides[static_cast<std::size_t>(i)], schemas, fallback);
        for (std::uint32_t item : s.items) {
            const std::uint32_t code = ItemCode(item, i, count, offsetOf);
            imageBytesOnly = imageBytesOnly && code < source::kNeutral;
            *map++ = code;
        }
        i += s.groupSize;
    }
    port.imageBytesOnly = imageBytesOnly;
}

} // namespace

void MapChannels(PortLayout& port, std::span<const std::uint8_t> overrides,
                 std::span<const ChannelSchema> schemas, const ChannelSchema& fallback, int width,
                 int height) {
    const auto channels = static_cast<std::size_t>(port.channelCount);
    port.outputBytes = {port.store->Allocate<std::uint8_t>(channels), channels};
    std::fill(port.outputBytes.begin(), port.outputBytes.end(), std::uint8_t{0});
    // Every code past the start offset is written by the mapping; the channels before it carry nothing.
    port.sourceMap = {port.store->Allocate<std::uint32_t>(channels), channels};
    std::fill(port.sourceMap.begin(), port.sourceMap.begin() + port.startOffset, 0u);
    const CellOffsets offsetOf(port.positions, width, height);
    if (IsPlain(overrides, fallback))
        MapPlainChannels(port, fallback, offsetOf);
    else
        MapSchemaChannels(port, overrides, schemas, fallback, offsetOf);
}

namespace {

// The schema overrides of `lights`, or nothing when none overrides.
std::vector<std::uint8_t> OverridesOf(std::span<const CLPoint> lights) {
    std::vector<std::uint8_t> overrides;
    if (std::any_of(lights.begin(), lights.end(), [](const CLPoint& l) { return l.schemaOverride != 0; })) {
        overrides.reserve(lights.size());
        for (const CLPoint& l : lights)
            overrides.push_back(l.schemaOverride);
    }
    return overrides;
}

} // namespace

std::int64_t CountPortChannels(std::span<const CLPoint> lights, std::span<const ChannelSchema> schemas,
                               int defaultSchema, int startOffset) {
    return CountChannels(lights.size(), OverridesOf(lights), schemas, DefaultSchema(schemas, defaultSchema),
                         startOffset);
}

bool BuildPortMapping(PortLayout& port, std::span<const CLPoint> lights,
                      std::span<const ChannelSchema> schemas, int defaultSchema, int startOffset, int width,
                      int height) {
    if (lights.empty())
        return false;
    const ChannelSchema& fallback = DefaultSchema(schemas, defaultSchema);
    const std::vector<std::uint8_t> overrides = OverridesOf(lights);
    port.startOffset = startOffset;
    port.lightCount = static_cast<std::int32_t>(lights.size());
    port.store = std::make_shared<LayoutStore>();
    port.positions = {port.store->Allocate<LightPoint>(lights.size()), lights.size()};
    for (std::size_t i = 0; i < lights.size(); ++i)
        port.positions[i] = {lights[i].x, lights[i].y};
    // The loader refuses ports whose channels exceed a port buffer before building their map.
    port.channelCount = static_cast<std::int32_t>(std::min<std::int64_t>(
        CountChannels(lights.size(), overrides, schemas, fallback, startOffset), INT32_MAX));
    MapChannels(port, overrides, schemas, fallback, width, height);
    return true;
}

void BuildChannelLists(PortLayout& port, std::span<const std::uint8_t> brightness,
                       std::span<const std::uint8_t> curves) {
    const std::size_t channels = static_cast<std::size_t>(port.channelCount - port.startOffset);
    brightness = brightness.first(std::min(channels, brightness.size()));
    curves = curves.first(std::min(channels, curves.size()));
    // Selectors beyond the four curve tables select no curve.
    auto isCurve = [](std::uint8_t selector) { return selector != 0 && selector <= 4; };
    const auto brightnessCount = static_cast<std::size_t>(
        std::count_if(brightness.begin(), brightness.end(), [](std::uint8_t b) { return b != 100; }));
    const auto curveCount = static_cast<std::size_t>(std::count_if(curves.begin(), curves.end(), isCurve));
    if (!port.store)
        port.store = std::make_shared<LayoutStore>();
    port.brightnessList = {port.store->Allocate<ChannelCorrection>(brightnessCount), brightnessCount};
    port.curveList = {port.store->Allocate<ChannelCorrection>(curveCount), curveCount};
    const auto channelOf = [&](std::size_t i) {
        return static_cast<std::uint16_t>(static_cast<std::size_t>(port.startOffset) + i);
    };
    ChannelCorrection* b = port.brightnessList.data();
    for (std::size_t i = 0; i < brightness.size(); ++i) {
        if (brightness[i] != 100)
            *b++ = {channelOf(i), brightness[i]};
    }
    ChannelCorrection* k = port.curveList.data();
    for (std::size_t i = 0; i < curves.size(); ++i) {
        if (isCurve(curves[i]))
            *k++ = {channelOf(i), static_cast<std::uint16_t>(curves[i] - 1)};
    }
}

} // namespace lumagrid::engine

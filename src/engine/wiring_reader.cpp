#include "wiring_reader.h"

#include "byte_reader.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>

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

// A default schema index beyond the schemas selects a schema without items.
const ChannelSchema& DefaultSchema(std::span<const ChannelSchema> schemas, int defaultSchema) {
    static const ChannelSchema kEmptySchema{};
    return defaultSchema >= 0 && static_cast<std::size_t>(defaultSchema) < schemas.size()
               ? schemas[static_cast<std::size_t>(defaultSchema)]
               : kEmptySchema;
}

// The channel bytes of `count` lights: one pass of a schema's items per group of lights, the group
// being that of the schema of the group's first light. `overrides` is empty when no light overrides.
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

// Builds the source map and the output buffer of a port whose positions, start offset and channel
// count are set. `overrides` is empty when no light overrides the port's schema.
void MapChannels(PortLayout& port, std::span<const std::uint8_t> overrides,
                 std::span<const ChannelSchema> schemas, const ChannelSchema& fallback, int width,
                 int height) {
    const std::span<const LightPoint> lights(port.positions);
    const auto count = static_cast<std::int64_t>(lights.size());
    const auto channels = static_cast<std::size_t>(port.channelCount);
    port.outputBytes = {port.store->Allocate<std::uint8_t>(channels), channels};
    std::fill(port.outputBytes.begin(), port.outputBytes.end(), std::uint8_t{0});

    const std::uint32_t outside = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4u;
    auto offsetOf = [&](std::int64_t light) {
        const LightPoint& l = lights[static_cast<std::size_t>(light)];
        if (l.x < 0 || l.x >= width || l.y < 0 || l.y >= height)
            return outside;
        return (static_cast<std::uint32_t>(l.y) * static_cast<std::uint32_t>(width) +
                static_cast<std::uint32_t>(l.x)) *
               4u;
    };

    // The common port: one schema of plain colour bytes, each naming its own light.
    const bool plain = overrides.empty() && fallback.groupSize == 1 &&
                       std::all_of(fallback.items.begin(), fallback.items.end(),
                                   [](std::uint32_t item) { return item < 4; });
    // Every code past the start offset is written below; the channels before it carry nothing.
    port.sourceMap = {port.store->Allocate<std::uint32_t>(channels), channels};
    std::fill(port.sourceMap.begin(), port.sourceMap.begin() + port.startOffset, 0u);
    if (plain) {
        std::uint32_t* map = port.sourceMap.data() + port.startOffset;
        const std::uint32_t* items = fallback.items.data();
        const std::size_t n = fallback.items.size();
        if (n == 3) { // three colour bytes a light, by far the most common schema
            const std::uint32_t first = items[0], second = items[1], third = items[2];
            for (std::int64_t i = 0; i < count; ++i, map += 3) {
                const std::uint32_t at = offsetOf(i);
                map[0] = at + first;
                map[1] = at + second;
                map[2] = at + third;
            }
            port.imageBytesOnly = true;
            return;
        }
        for (std::int64_t i = 0; i < count; ++i) {
            const std::uint32_t at = offsetOf(i);
            for (std::size_t k = 0; k < n; ++k)
                map[k] = at + items[k];
            map += n;
        }
        port.imageBytesOnly = true; // every offset, even the one past the grid, is below the flags
        return;
    }

    std::uint32_t* map = port.sourceMap.data() + port.startOffset;
    bool imageBytesOnly = true;
    for (std::int64_t i = 0; i < count;) {
        const ChannelSchema& s = SchemaOf(
            overrides.empty() ? std::uint8_t{0} : overrides[static_cast<std::size_t>(i)], schemas, fallback);
        for (std::uint32_t item : s.items) {
            std::uint32_t code = source::kNone;
            if ((item & source::kNone) == 0) {
                std::uint32_t flag = item & source::kFlagMask;
                std::int64_t target = -1; // the light the item names, 0-based on the port
                if (flag != 0) {
                    std::int64_t group = item & source::kOffsetMask;
                    if (group >= 1)
                        target = i + group - 1;
                } else {
                    target = i + item / 4;
                }
                if (target >= 0 && target < count)
                    code = flag != 0 ? (offsetOf(target) | flag) : offsetOf(target) + item % 4;
            }
            imageBytesOnly = imageBytesOnly && code < source::kNeutral;
            *map++ = code;
        }
        i += s.groupSize;
    }
    port.imageBytesOnly = imageBytesOnly;
}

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

namespace {

// Where things lie in a wiring file. Scrambled fields are XORed with the key (the XOR of the five key
// bytes) in their lowest byte; links are scrambled, lengths of strings and tables are not.
namespace head {
constexpr std::size_t kSignature = 0; // "TBQWLAYOUT"
constexpr std::size_t kSignatureLength = 10;
constexpr std::size_t kVersion = 10;
constexpr std::size_t kKeyBytes = 12;
constexpr std::size_t kKeyByteCount = 5;
constexpr std::size_t kFirstLink = 17; // the first port record, counted from this field
constexpr std::size_t kHeaderWord = 19;
constexpr std::size_t kWidth = 23;
constexpr std::size_t kHeight = 27;
constexpr std::size_t kControllerCount = 39;
constexpr std::size_t kControllerList = 41; // then the schemas, the title and the options
} // namespace head
static_assert(head::kControllerList == kWiringHeadBytes);

// A port record, from its link: the name (from version 10), then these fields counted from the end of
// the name, then the type label and the fields counted from the label's end.
namespace port {
constexpr std::size_t kName = 2;
constexpr std::size_t kLightCount = 2;
constexpr std::size_t kTypeLabel = 4;
constexpr std::size_t kDefaultSchema = 0;
constexpr std::size_t kStartOffset = 1;
constexpr std::size_t kByteFromVersion6 = 7;
constexpr std::size_t kByteFromVersion7 = 8;
constexpr std::size_t TailBytes(std::uint8_t version) {
    return version >= 7 ? 9 : version >= 6 ? 8 : 7;
}
// The brightness and curve records: a link, a 16-bit length and that many bytes.
constexpr std::size_t kTableLength = 2;
constexpr std::size_t kTable = 4;
} // namespace port

// A light record, from its link.
namespace light {
constexpr std::size_t kX = 2;
constexpr std::size_t kY = 6;
constexpr std::size_t kSchemaOverride = 26;
constexpr std::size_t kByte = 27;
constexpr std::size_t kByteFromVersion5 = 28;
constexpr std::size_t kByteFromVersion8 = 29;
constexpr std::size_t Bytes(std::uint8_t version) {
    return version > 7 ? 30 : version > 4 ? 29 : 28;
}
} // namespace light

// The block after the last port: a count and that many tables of 256 bytes.
namespace curves {
constexpr std::size_t kTables = 1;
constexpr std::size_t kTableBytes = 256;
} // namespace curves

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
    // The bytes of the window from `pos` on; `pos` lies in the window (a Get of it succeeded).
    std::span<const std::uint8_t> From(std::size_t pos) const { return window_.subspan(pos - base_); }

    // Points `at` to the bytes [pos, pos + n); false when they lie past the end or cannot be read.
    bool Get(std::size_t pos, std::size_t n, const std::uint8_t*& at) {
        if (pos >= base_ && pos - base_ <= window_.size() && n <= window_.size() - (pos - base_)) {
            at = window_.data() + (pos - base_);
            return true;
        }
        return Refill(pos, n, at);
    }

private:
    bool Refill(std::size_t pos, std::size_t n, const std::uint8_t*& at) {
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
        if (back + n > *got)
            return false;
        at = window_.data() + back;
        return true;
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

    // The bytes [pos, pos + n) when they are all in the file; nullptr otherwise.
    const std::uint8_t* Whole(std::size_t pos, std::size_t n) {
        const std::uint8_t* at = nullptr;
        if (in_.Get(pos, n, at))
            return at;
        ThrowIfUnreadable();
        return nullptr;
    }
    // The bytes from `pos` on that are at hand, at least n of them; empty when fewer than n are left.
    std::span<const std::uint8_t> Ahead(std::size_t pos, std::size_t n) {
        const std::uint8_t* at = nullptr;
        if (in_.Get(pos, n, at))
            return in_.From(pos);
        ThrowIfUnreadable();
        return {};
    }

    std::uint8_t Plain8(std::size_t pos, const char* what) { return *Need(pos, 1, what); }
    std::uint16_t Plain16(std::size_t pos, const char* what) { return Be16(Need(pos, 2, what)); }
    std::uint8_t S8(std::size_t pos, const char* what) {
        return static_cast<std::uint8_t>(Plain8(pos, what) ^ key_);
    }
    std::uint16_t S16(std::size_t pos, const char* what) {
        return static_cast<std::uint16_t>(Plain16(pos, what) ^ key_);
    }
    std::int32_t S32(std::size_t pos, const char* what) { return Unscramble32(Need(pos, 4, what), key_); }
    std::span<const std::uint8_t> Bytes(std::size_t pos, std::size_t n, const char* what) {
        return {Need(pos, n, what), n};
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

    static std::uint16_t Be16(const std::uint8_t* p) {
        return static_cast<std::uint16_t>((p[0] << 8) | p[1]);
    }
    static std::int32_t Unscramble32(const std::uint8_t* p, std::uint8_t key) {
        const std::uint32_t v = (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) |
                                (std::uint32_t{p[2]} << 8) | std::uint32_t{p[3]};
        return static_cast<std::int32_t>(v ^ key);
    }

    [[noreturn]] void Refuse(const std::string& why) const { throw Refusal{where_.Text() + why}; }

private:
    const std::uint8_t* Need(std::size_t pos, std::size_t n, const char* what) {
        const std::uint8_t* at = nullptr;
        if (in_.Get(pos, n, at))
            return at;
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

struct Budget {
    std::int64_t lights = 0;
    std::int64_t channels = 0;
};

constexpr char kSignature[] = "TBQWLAYOUT";
constexpr const char* kNotWiring = "not a wiring file: it does not begin with \"TBQWLAYOUT\"";

bool HasSignature(std::span<const std::uint8_t> head) {
    return head.size() >= head::kSignatureLength &&
           std::equal(head.begin(), head.begin() + head::kSignatureLength, kSignature);
}

// Why a grid of width x height cells cannot be laid out, or an empty text.
std::string GridError(std::int32_t width, std::int32_t height) {
    if (width < 0 || height < 0)
        return "the grid of " + std::to_string(width) + " x " + std::to_string(height) +
               " cells has a negative side";
    // Cells, not bytes: two sides near 2^31 make a product that fits in 64 bits only before the * 4.
    if (std::int64_t{width} * height >= kFrameBytesLimit / 4)
        return "the grid of " + std::to_string(width) + " x " + std::to_string(height) +
               " cells is too large (at most " + std::to_string(kFrameBytesLimit / 4 - 1) + " cells)";
    return {};
}

std::uint8_t KeyOf(std::span<const std::uint8_t> keyBytes) {
    std::uint8_t key = 0;
    for (std::uint8_t b : keyBytes)
        key ^= b;
    return key;
}

// Reads one wiring file into the tables: the header, each controller's port records in file order,
// then the curve-table block. One reader per file; the port tables are built as the lights are read,
// with the scratch space of one port reused for the next.
class WiringFileReader {
public:
    WiringFileReader(Source& source, LayoutTables& out) : in_(source, where_), out_(out) {}

    WiringReadResult Read() {
        try {
            ReadHeader();
            std::size_t pos = firstRecord_;
            for (std::size_t c = 0; c < portCounts_.size(); ++c) {
                ControllerLayout& controller = out_.controllers[c];
                controller.ports.reserve(static_cast<std::size_t>(portCounts_[c]));
                for (int j = 0; j < portCounts_[c]; ++j) {
                    where_.port = Place::Port{c + 1, static_cast<std::size_t>(j) + 1, pos};
                    pos = ReadPort(pos, j, controller);
                }
            }
            where_.port.reset();
            where_.text = "curve-table block (offset " + std::to_string(pos) + "): ";
            return {true, {}, ReadCurveTables(pos)};
        } catch (const Fields::Refusal& refusal) {
            return {false, refusal.why};
        } catch (const std::bad_alloc&) {
            return {false, where_.Text() + "not enough memory for the layout"};
        }
    }

private:
    void ReadHeader() {
        const std::uint8_t* signature = in_.Whole(head::kSignature, head::kSignatureLength);
        if (signature == nullptr || !HasSignature({signature, head::kSignatureLength}))
            in_.Refuse(kNotWiring);
        version_ = in_.Plain8(head::kVersion, "version");
        in_.SetKey(KeyOf(in_.Bytes(head::kKeyBytes, head::kKeyByteCount, "key bytes")));
        firstRecord_ = head::kFirstLink + std::size_t{in_.S16(head::kFirstLink, "first link")};
        in_.S16(head::kHeaderWord, "header word");
        const std::int32_t width = in_.S32(head::kWidth, "grid width");
        const std::int32_t height = in_.S32(head::kHeight, "grid height");
        if (std::string grid = GridError(width, height); !grid.empty())
            in_.Refuse(grid);
        const int controllerCount = in_.S16(head::kControllerCount, "controller count");

        std::size_t pos = head::kControllerList;
        portCounts_.reserve(static_cast<std::size_t>(controllerCount));
        for (int c = 0; c < controllerCount; ++c) {
            if (version_ > 10)
                pos += 1 + std::size_t{in_.Plain8(pos, "controller label length")};
            const int ports = in_.S8(pos++, "controller port count");
            if (ports > kMaxPortsPerController)
                in_.Refuse("controller " + std::to_string(c + 1) + " has " + std::to_string(ports) +
                           " ports; a controller has at most 16");
            portCounts_.push_back(ports);
        }
        const int schemaCount = in_.S8(pos++, "schema count");
        for (int k = 0; k < schemaCount; ++k) {
            std::size_t after = 0;
            schemas_.push_back(ParseSchema(in_.String(pos, after, "schema text")));
            pos = after;
        }
        std::size_t after = 0;
        in_.String(pos, after, "title");
        in_.Plain16(after + 2, "option word");
        mirror_ = in_.S8(after + 6, "mirror flag") != 0;

        out_.width = width;
        out_.height = height;
        out_.controllers.assign(static_cast<std::size_t>(controllerCount), ControllerLayout{});
        out_.whiteMap.clear(); // made when the first port with a white byte is read
    }

    // Reads the records of one port starting at `pos`; returns the position of the next port record.
    std::size_t ReadPort(std::size_t pos, int physicalPort, ControllerLayout& controller) {
        std::size_t q = pos + port::kName;
        std::size_t after = 0;
        if (version_ > 9) {
            in_.String(q, after, "port name");
            q = after;
        }
        const int lightCount = in_.S16(q + port::kLightCount, "light count");
        const std::string label = in_.String(q + port::kTypeLabel, after, "port type label");
        const std::size_t tail = after;
        const int defaultSchema = in_.S8(tail + port::kDefaultSchema, "default schema index");
        const int startOffset = in_.S16(tail + port::kStartOffset, "start offset");
        if (version_ >= 6)
            in_.Plain8(tail + port::kByteFromVersion6, "port byte");
        if (version_ >= 7)
            in_.Plain8(tail + port::kByteFromVersion7, "port byte");

        const std::size_t portExtent = tail + port::TailBytes(version_) - pos;
        const std::size_t brightnessAt = in_.Follow(pos, portExtent, "port record link");
        const std::uint16_t brightnessCount =
            in_.Plain16(brightnessAt + port::kTableLength, "brightness length");
        // Copied: the bytes behind a window are gone once the lights are read.
        const auto brightness = in_.Bytes(brightnessAt + port::kTable, brightnessCount, "brightness table");
        brightness_.assign(brightness.begin(), brightness.end());
        const std::size_t curveAt =
            in_.Follow(brightnessAt, port::kTable + brightnessCount, "brightness record link");
        const std::uint16_t curveCount = in_.Plain16(curveAt + port::kTableLength, "curve length");
        const auto curves = in_.Bytes(curveAt + port::kTable, curveCount, "curve selectors");
        curves_.assign(curves.begin(), curves.end());
        std::size_t next = in_.Follow(curveAt, port::kTable + curveCount, "curve record link");
        if (lightCount == 0)
            return next;

        const int limit = mirror_ ? kMaxLightsPerPort / 2 : kMaxLightsPerPort;
        if (lightCount > limit)
            in_.Refuse("has " + std::to_string(lightCount) + " lights; a port holds at most " +
                       std::to_string(limit) + (mirror_ ? " when mirrored" : ""));
        budget_.lights += mirror_ ? 2 * lightCount : lightCount;
        if (budget_.lights > kMaxLightsPerLayout)
            in_.Refuse("brings the layout past " + std::to_string(kMaxLightsPerLayout) + " lights");

        if (!store_)
            store_ = std::make_shared<LayoutStore>();
        PortLayout layout;
        layout.store = store_;
        layout.physicalPort = static_cast<std::uint8_t>(physicalPort);
        next = ReadLights(next, lightCount, layout);
        if (label.find_first_of("WNwn") != std::string::npos)
            MarkWhite(layout.positions);

        // Counted before anything is built: a long schema text on many lights must not allocate first.
        const ChannelSchema& fallback = DefaultSchema(schemas_, defaultSchema);
        const std::int64_t channels =
            CountChannels(layout.positions.size(), overrides_, schemas_, fallback, startOffset);
        if (channels > kMaxChannelsPerPort)
            in_.Refuse("needs " + std::to_string(channels) + " channel bytes; a port carries at most " +
                       std::to_string(kMaxChannelsPerPort));
        budget_.channels += channels;
        if (budget_.channels > kMaxChannelsPerLayout)
            in_.Refuse("brings the layout past " + std::to_string(kMaxChannelsPerLayout) + " channel bytes");

        layout.startOffset = startOffset;
        layout.lightCount = static_cast<std::int32_t>(layout.positions.size());
        layout.channelCount = static_cast<std::int32_t>(channels);
        layout.dataLength = static_cast<std::uint16_t>(channels);
        MapChannels(layout, overrides_, schemas_, fallback, out_.width, out_.height);
        BuildChannelLists(layout, brightness_, curves_);
        controller.ports.push_back(std::move(layout));
        controller.portCount = static_cast<std::uint8_t>(controller.ports.size());
        return next;
    }

    // Reads `count` light records from `pos` into the port's positions (each followed by its reflection
    // when the file mirrors) and the schema overrides into overrides_ (left empty when no light has
    // one). Returns the position after the last light.
    std::size_t ReadLights(std::size_t pos, int count, PortLayout& layout) {
        const std::size_t stride = mirror_ ? 2 : 1;
        const std::size_t stored = static_cast<std::size_t>(count) * stride;
        LightPoint* const lights = layout.store->Allocate<LightPoint>(stored);
        layout.positions = {lights, stored};
        overrides_.clear();
        const std::size_t extent = light::Bytes(version_);
        const std::int32_t width = out_.width;
        const std::int32_t height = out_.height;
        const std::uint8_t key = in_.key();
        const std::size_t schemaCount = schemas_.size();
        // Stores light i; a light with a schema override, and every light after it, also notes its
        // override.
        auto store = [&](std::size_t i, std::int32_t x, std::int32_t y, std::uint8_t override) {
            LightPoint p{std::min(x, width), std::min(y, height)};
            if (override > schemaCount)
                override = 0;
            if (override != 0 || !overrides_.empty()) [[unlikely]]
                NoteOverride(i * stride, override, mirror_);
            lights[i * stride] = p;
            if (mirror_) {
                p.x = static_cast<std::int32_t>(
                    std::clamp<std::int64_t>(std::int64_t{width} - 1 - p.x, INT32_MIN, INT32_MAX));
                lights[i * stride + 1] = p;
            }
        };

        const auto total = static_cast<std::size_t>(count);
        for (std::size_t i = 0; i < total;) {
            // The records that lie wholly in the bytes at hand are read without a check per field.
            const std::span<const std::uint8_t> ahead = in_.Ahead(pos, extent);
            std::size_t offset = 0;
            while (i < total && offset + extent <= ahead.size()) {
                // Records packed back to back (each link its record's size, as files are written) are
                // read at a fixed stride, so that finding a record never waits on the link before it.
                const std::size_t run = std::min(total - i, (ahead.size() - offset) / extent);
                const std::uint8_t* record = ahead.data() + offset;
                std::size_t k = 0;
                for (; k < run; ++k, record += extent) {
                    if (static_cast<std::uint16_t>(Fields::Be16(record) ^ key) != extent)
                        break;
                    store(i + k, Fields::Unscramble32(record + light::kX, key),
                          Fields::Unscramble32(record + light::kY, key), record[light::kSchemaOverride]);
                }
                i += k;
                offset += k * extent;
                if (k == run)
                    continue;
                // A record followed by a gap, or one whose link points back into itself.
                const auto link = static_cast<std::uint16_t>(Fields::Be16(record) ^ key);
                if (link < extent)
                    in_.FollowLink(pos + offset, link, extent, "light record link");
                store(i, Fields::Unscramble32(record + light::kX, key),
                      Fields::Unscramble32(record + light::kY, key), record[light::kSchemaOverride]);
                ++i;
                offset += link;
            }
            pos += offset;
            if (i < total && offset == 0) {
                // Some field of this record lies past the end: reading field by field names it.
                const std::int32_t x = in_.S32(pos + light::kX, "light x");
                const std::int32_t y = in_.S32(pos + light::kY, "light y");
                const std::uint8_t override =
                    in_.Plain8(pos + light::kSchemaOverride, "light schema override");
                in_.Plain8(pos + light::kByte, "light byte");
                if (version_ > 4)
                    in_.Plain8(pos + light::kByteFromVersion5, "light byte");
                if (version_ > 7)
                    in_.Plain8(pos + light::kByteFromVersion8, "light byte");
                const std::size_t at = pos;
                pos = in_.Follow(at, extent, "light record link");
                store(i++, x, y, override);
            }
        }
        return pos;
    }

    // Notes the schema override of the light at `index` (and of its reflection); the first override
    // fills in the lights before it.
    [[gnu::noinline]] void NoteOverride(std::size_t index, std::uint8_t override, bool mirrored) {
        if (overrides_.empty())
            overrides_.assign(index, 0);
        overrides_.push_back(override);
        if (mirrored)
            overrides_.push_back(override);
    }

    // Ports whose type label names a white (W) or neutral (N) byte mark their cells in the white map.
    void MarkWhite(std::span<const LightPoint> lights) {
        if (out_.whiteMap.empty())
            out_.whiteMap.assign(
                static_cast<std::size_t>(out_.width) * static_cast<std::size_t>(out_.height) * 4, 0);
        for (const LightPoint& l : lights) {
            if (l.x >= 0 && l.x < out_.width && l.y >= 0 && l.y < out_.height)
                out_.whiteMap[(static_cast<std::size_t>(l.y) * static_cast<std::size_t>(out_.width) +
                               static_cast<std::size_t>(l.x)) *
                              4] = 1;
        }
    }

    // Copies the tables the file carries over the first of the four; returns how many it carries.
    int ReadCurveTables(std::size_t pos) {
        const int tables = in_.Plain8(pos, "curve-table count");
        for (int t = 0; t < tables && t < 4; ++t) {
            auto bytes = in_.Bytes(pos + curves::kTables + curves::kTableBytes * static_cast<std::size_t>(t),
                                   curves::kTableBytes, "curve table");
            std::copy(bytes.begin(), bytes.end(), out_.curveTables[static_cast<std::size_t>(t)].begin());
        }
        return std::min(tables, 4);
    }

    Place where_; // what is being read, for refusals
    Fields in_;
    LayoutTables& out_;
    std::uint8_t version_ = 0;
    std::size_t firstRecord_ = 0;
    bool mirror_ = false;
    std::vector<int> portCounts_;
    std::vector<ChannelSchema> schemas_;
    Budget budget_;
    std::shared_ptr<LayoutStore> store_; // the tables of every port, made with the first port
    // Scratch of the port being read, reused from port to port.
    std::vector<std::uint8_t> overrides_;
    std::vector<std::uint8_t> brightness_;
    std::vector<std::uint8_t> curves_;
};

} // namespace

std::string CheckWiringHead(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    if (!HasSignature(head))
        return kNotWiring;
    const ByteReader in(head);
    const auto k = in.Bytes(head::kKeyBytes, head::kKeyByteCount);
    const auto width = in.U32BE(head::kWidth);
    const auto height = in.U32BE(head::kHeight);
    if (k && width && height) {
        const std::uint8_t key = KeyOf(*k);
        std::string grid =
            GridError(static_cast<std::int32_t>(*width ^ key), static_cast<std::int32_t>(*height ^ key));
        if (!grid.empty())
            return grid;
    }
    if (fileSize > kMaxWiringFileBytes)
        return "the file holds " + std::to_string(fileSize) +
               " bytes; a wiring file within the limits holds at most " + std::to_string(kMaxWiringFileBytes);
    return {};
}

WiringReadResult ReadWiring(std::span<const std::uint8_t> file, LayoutTables& out) {
    Source source(file);
    return WiringFileReader(source, out).Read();
}

WiringReadResult ReadWiring(const RegularFile& file, LayoutTables& out, std::size_t windowBytes) {
    Source source(file, windowBytes);
    return WiringFileReader(source, out).Read();
}

} // namespace lumagrid::engine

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

const ChannelSchema& SchemaOf(const CLPoint& light, std::span<const ChannelSchema> schemas,
                              const ChannelSchema& fallback) {
    if (light.schemaOverride > 0 && light.schemaOverride <= schemas.size())
        return schemas[light.schemaOverride - 1u];
    return fallback;
}

// A default schema index beyond the schemas selects a schema without items.
const ChannelSchema& DefaultSchema(std::span<const ChannelSchema> schemas, int defaultSchema) {
    static const ChannelSchema kEmptySchema{};
    return defaultSchema >= 0 && static_cast<std::size_t>(defaultSchema) < schemas.size()
               ? schemas[static_cast<std::size_t>(defaultSchema)]
               : kEmptySchema;
}

} // namespace

std::int64_t CountPortChannels(std::span<const CLPoint> lights, std::span<const ChannelSchema> schemas,
                               int defaultSchema, int startOffset) {
    const ChannelSchema& fallback = DefaultSchema(schemas, defaultSchema);
    const auto count = static_cast<std::int64_t>(lights.size());
    std::int64_t n = startOffset;
    for (std::int64_t i = 0; i < count;) {
        const ChannelSchema& s = SchemaOf(lights[static_cast<std::size_t>(i)], schemas, fallback);
        n += s.itemCount();
        i += s.groupSize;
    }
    return n;
}

bool BuildPortMapping(PortLayout& port, std::span<const CLPoint> lights,
                      std::span<const ChannelSchema> schemas, int defaultSchema, int startOffset, int width,
                      int height) {
    if (lights.empty())
        return false;
    const ChannelSchema& fallback = DefaultSchema(schemas, defaultSchema);
    const auto count = static_cast<std::int64_t>(lights.size());

    port.startOffset = startOffset;
    port.lightCount = static_cast<std::int32_t>(count);
    port.positions.clear();
    port.positions.reserve(lights.size());
    for (const CLPoint& l : lights)
        port.positions.push_back({l.x, l.y});

    // The loader refuses ports whose channels exceed a port buffer before building their map.
    port.channelCount = static_cast<std::int32_t>(
        std::min<std::int64_t>(CountPortChannels(lights, schemas, defaultSchema, startOffset), INT32_MAX));
    port.sourceMap.assign(static_cast<std::size_t>(port.channelCount), 0);
    port.outputBytes.assign(static_cast<std::size_t>(port.channelCount), 0);

    const std::uint32_t outside = static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(height) * 4u;
    auto offsetOf = [&](std::int64_t light) {
        const CLPoint& l = lights[static_cast<std::size_t>(light)];
        if (l.x < 0 || l.x >= width || l.y < 0 || l.y >= height)
            return outside;
        return (static_cast<std::uint32_t>(l.y) * static_cast<std::uint32_t>(width) +
                static_cast<std::uint32_t>(l.x)) *
               4u;
    };

    std::size_t ch = static_cast<std::size_t>(startOffset);
    for (std::int64_t i = 0; i < count;) {
        const ChannelSchema& s = SchemaOf(lights[static_cast<std::size_t>(i)], schemas, fallback);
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
            port.sourceMap[ch++] = code;
        }
        i += s.groupSize;
    }
    port.imageBytesOnly = std::all_of(port.sourceMap.begin() + startOffset, port.sourceMap.end(),
                                      [](std::uint32_t code) { return code < source::kNeutral; });
    return true;
}

void BuildChannelLists(PortLayout& port, std::span<const std::uint8_t> brightness,
                       std::span<const std::uint8_t> curves) {
    port.brightnessList.clear();
    port.curveList.clear();
    const std::size_t channels = static_cast<std::size_t>(port.channelCount - port.startOffset);
    for (std::size_t i = 0; i < channels && i < brightness.size(); ++i) {
        if (brightness[i] != 100)
            port.brightnessList.push_back(
                {static_cast<std::uint16_t>(static_cast<std::size_t>(port.startOffset) + i), brightness[i]});
    }
    for (std::size_t i = 0; i < channels && i < curves.size(); ++i) {
        // Selectors beyond the four curve tables select no curve.
        if (curves[i] != 0 && curves[i] <= 4)
            port.curveList.push_back(
                {static_cast<std::uint16_t>(static_cast<std::size_t>(port.startOffset) + i),
                 static_cast<std::uint16_t>(curves[i] - 1)});
    }
}

namespace {

// Reads the wiring format through one ByteReader, unscrambling with the header's key. Every read that
// would leave the file throws Refusal with a description of the field and its offset.
class Reader {
public:
    struct Refusal {
        std::string why;
    };

    Reader(std::span<const std::uint8_t> file, std::string& where) : in_(file), where_(where) {}

    void SetKey(std::uint8_t key) { key_ = key; }
    std::size_t size() const { return in_.size(); }

    std::uint8_t Plain8(std::size_t pos, const char* what) const { return Need(in_.U8(pos), pos, what); }
    std::uint16_t Plain16(std::size_t pos, const char* what) const { return Need(in_.U16BE(pos), pos, what); }
    std::uint8_t S8(std::size_t pos, const char* what) const {
        return static_cast<std::uint8_t>(Plain8(pos, what) ^ key_);
    }
    std::uint16_t S16(std::size_t pos, const char* what) const {
        return static_cast<std::uint16_t>(Plain16(pos, what) ^ key_);
    }
    std::int32_t S32(std::size_t pos, const char* what) const {
        return static_cast<std::int32_t>(Need(in_.U32BE(pos), pos, what) ^ key_);
    }
    std::span<const std::uint8_t> Bytes(std::size_t pos, std::size_t n, const char* what) const {
        return Need(in_.Bytes(pos, n), pos, what);
    }
    // A string: 16-bit length and that many bytes; its text ends at the first zero byte.
    std::string String(std::size_t pos, std::size_t& after, const char* what) const {
        std::uint16_t n = Plain16(pos, what);
        auto bytes = Bytes(pos + 2, n, what);
        after = pos + 2 + n;
        auto end = std::find(bytes.begin(), bytes.end(), std::uint8_t{0});
        return std::string(bytes.begin(), end);
    }
    // A record's link: the next record's position, counted from this record's first byte. Records
    // follow one another: a link that points back into its own record (`extent` bytes, the fields read
    // from it) would let a few bytes be read over and over as thousands of records, so it is refused.
    // Every record thus costs its bytes of the file, and the work of a load is bounded by the file's size.
    std::size_t Follow(std::size_t record, std::size_t extent, const char* what) const {
        const std::uint16_t link = S16(record, what);
        if (link < extent)
            Refuse(std::string(what) + " at offset " + std::to_string(record) + " points " +
                   std::to_string(link) + " bytes on, back into its own record of " + std::to_string(extent) +
                   " bytes");
        return record + link;
    }

    [[noreturn]] void Refuse(const std::string& why) const { throw Refusal{where_ + why}; }

private:
    template <typename T> T Need(std::optional<T> v, std::size_t pos, const char* what) const {
        if (!v)
            Refuse(std::string(what) + " at offset " + std::to_string(pos) +
                   " lies past the end of the file (" + std::to_string(in_.size()) + " bytes)");
        return *v;
    }

    ByteReader in_;
    std::string& where_;
    std::uint8_t key_ = 0;
};

struct Budget {
    std::int64_t lights = 0;
    std::int64_t channels = 0;
};

// Reads the records of one port starting at `pos`; returns the position of the next port record.
std::size_t ReadPort(const Reader& r, std::size_t pos, std::uint8_t version, int physicalPort, bool mirror,
                     std::span<const ChannelSchema> schemas, LayoutTables& out, ControllerLayout& controller,
                     Budget& budget) {
    std::size_t q = pos + 2;
    std::size_t after = 0;
    if (version > 9) {
        r.String(q, after, "port name");
        q = after;
    }
    const int lightCount = r.S16(q + 2, "light count");
    const std::string label = r.String(q + 4, after, "port type label");
    const std::size_t rr = after;
    const int defaultSchema = r.S8(rr, "default schema index");
    const int startOffset = r.S16(rr + 1, "start offset");
    if (version >= 6)
        r.Plain8(rr + 7, "port byte");
    if (version >= 7)
        r.Plain8(rr + 8, "port byte");

    const std::size_t portExtent = rr + (version >= 7 ? 9 : version >= 6 ? 8 : 7) - pos;
    const std::size_t brightnessAt = r.Follow(pos, portExtent, "port record link");
    const std::uint16_t brightnessCount = r.Plain16(brightnessAt + 2, "brightness length");
    const auto brightness = r.Bytes(brightnessAt + 4, brightnessCount, "brightness table");
    const std::size_t curveAt = r.Follow(brightnessAt, 4u + brightnessCount, "brightness record link");
    const std::uint16_t curveCount = r.Plain16(curveAt + 2, "curve length");
    const auto curves = r.Bytes(curveAt + 4, curveCount, "curve selectors");
    std::size_t next = r.Follow(curveAt, 4u + curveCount, "curve record link");
    if (lightCount == 0)
        return next;

    const int limit = mirror ? kMaxLightsPerPort / 2 : kMaxLightsPerPort;
    if (lightCount > limit)
        r.Refuse("has " + std::to_string(lightCount) + " lights; a port holds at most " +
                 std::to_string(limit) + (mirror ? " when mirrored" : ""));
    budget.lights += mirror ? 2 * lightCount : lightCount;
    if (budget.lights > kMaxLightsPerLayout)
        r.Refuse("brings the layout past " + std::to_string(kMaxLightsPerLayout) + " lights");

    std::vector<CLPoint> lights;
    lights.reserve(static_cast<std::size_t>(mirror ? 2 * lightCount : lightCount));
    for (int i = 0; i < lightCount; ++i) {
        const std::size_t at = next;
        CLPoint p;
        p.x = std::min(r.S32(at + 2, "light x"), out.width);
        p.y = std::min(r.S32(at + 6, "light y"), out.height);
        p.schemaOverride = r.Plain8(at + 26, "light schema override");
        if (p.schemaOverride > schemas.size())
            p.schemaOverride = 0;
        r.Plain8(at + 27, "light byte");
        if (version > 4)
            r.Plain8(at + 28, "light byte");
        if (version > 7)
            r.Plain8(at + 29, "light byte");
        next = r.Follow(at, version > 7 ? 30 : version > 4 ? 29 : 28, "light record link");
        lights.push_back(p);
        if (mirror) {
            CLPoint copy = p;
            copy.x = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::int64_t{out.width} - 1 - p.x, INT32_MIN, INT32_MAX));
            lights.push_back(copy);
        }
    }

    std::string upper = label;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (upper.find_first_of("WN") != std::string::npos) {
        for (const CLPoint& l : lights) {
            if (l.x >= 0 && l.x < out.width && l.y >= 0 && l.y < out.height)
                out.whiteMap[(static_cast<std::size_t>(l.y) * static_cast<std::size_t>(out.width) +
                              static_cast<std::size_t>(l.x)) *
                             4] = 1;
        }
    }

    // Counted before anything is built: a long schema text on many lights must not allocate first.
    const std::int64_t channels = CountPortChannels(lights, schemas, defaultSchema, startOffset);
    if (channels > kMaxChannelsPerPort)
        r.Refuse("needs " + std::to_string(channels) + " channel bytes; a port carries at most " +
                 std::to_string(kMaxChannelsPerPort));
    budget.channels += channels;
    if (budget.channels > kMaxChannelsPerLayout)
        r.Refuse("brings the layout past " + std::to_string(kMaxChannelsPerLayout) + " channel bytes");
    PortLayout port;
    port.physicalPort = static_cast<std::uint8_t>(physicalPort);
    BuildPortMapping(port, lights, schemas, defaultSchema, startOffset, out.width, out.height);
    BuildChannelLists(port, brightness, curves);
    port.dataLength = static_cast<std::uint16_t>(port.channelCount);
    controller.ports.push_back(std::move(port));
    controller.portCount = static_cast<std::uint8_t>(controller.ports.size());
    return next;
}

constexpr char kSignature[] = "TBQWLAYOUT";
constexpr const char* kNotWiring = "not a wiring file: it does not begin with \"TBQWLAYOUT\"";

bool HasSignature(std::span<const std::uint8_t> head) {
    return head.size() >= 10 && std::equal(head.begin(), head.begin() + 10, kSignature);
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

} // namespace

std::string CheckWiringHead(std::span<const std::uint8_t> head, std::uint64_t fileSize) {
    if (!HasSignature(head))
        return kNotWiring;
    const ByteReader in(head);
    const auto k = in.Bytes(12, 5);
    const auto width = in.U32BE(23);
    const auto height = in.U32BE(27);
    if (k && width && height) {
        const auto key = static_cast<std::uint8_t>((*k)[0] ^ (*k)[1] ^ (*k)[2] ^ (*k)[3] ^ (*k)[4]);
        std::string grid = GridError(static_cast<std::int32_t>(*width ^ key), static_cast<std::int32_t>(*height ^ key));
        if (!grid.empty())
            return grid;
    }
    if (fileSize > kMaxWiringFileBytes)
        return "the file holds " + std::to_string(fileSize) + " bytes; a wiring file within the limits holds at most " +
               std::to_string(kMaxWiringFileBytes);
    return {};
}

WiringReadResult ReadWiring(std::span<const std::uint8_t> file, LayoutTables& out) {
    std::string where;
    Reader r(file, where);
    try {
        if (!HasSignature(file))
            return {false, kNotWiring};
        const std::uint8_t version = r.Plain8(10, "version");
        auto key = r.Bytes(12, 5, "key bytes");
        r.SetKey(static_cast<std::uint8_t>(key[0] ^ key[1] ^ key[2] ^ key[3] ^ key[4]));
        const std::size_t firstRecord = 17 + std::size_t{r.S16(17, "first link")};
        r.S16(19, "header word");
        const std::int32_t width = r.S32(23, "grid width");
        const std::int32_t height = r.S32(27, "grid height");
        if (std::string grid = GridError(width, height); !grid.empty())
            return {false, grid};
        const int controllerCount = r.S16(39, "controller count");

        std::size_t pos = 41;
        std::vector<int> portCounts;
        portCounts.reserve(static_cast<std::size_t>(controllerCount));
        for (int c = 0; c < controllerCount; ++c) {
            if (version > 10)
                pos += 1 + std::size_t{r.Plain8(pos, "controller label length")};
            int ports = r.S8(pos++, "controller port count");
            if (ports > kMaxPortsPerController)
                return {false, "controller " + std::to_string(c + 1) + " has " + std::to_string(ports) +
                                   " ports; a controller has at most 16"};
            portCounts.push_back(ports);
        }
        const int schemaCount = r.S8(pos++, "schema count");
        std::vector<ChannelSchema> schemas;
        for (int k = 0; k < schemaCount; ++k) {
            std::size_t after = 0;
            schemas.push_back(ParseSchema(r.String(pos, after, "schema text")));
            pos = after;
        }
        std::size_t after = 0;
        r.String(pos, after, "title");
        r.Plain16(after + 2, "option word");
        const bool mirror = r.S8(after + 6, "mirror flag") != 0;

        out.width = width;
        out.height = height;
        out.controllers.assign(static_cast<std::size_t>(controllerCount), ControllerLayout{});
        out.whiteMap.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4, 0);

        Budget budget;
        pos = firstRecord;
        for (int c = 0; c < controllerCount; ++c) {
            for (int j = 0; j < portCounts[static_cast<std::size_t>(c)]; ++j) {
                where = "controller " + std::to_string(c + 1) + ", port " + std::to_string(j + 1) +
                        " (record at offset " + std::to_string(pos) + "): ";
                pos = ReadPort(r, pos, version, j, mirror, schemas, out,
                               out.controllers[static_cast<std::size_t>(c)], budget);
            }
        }
        where = "curve-table block (offset " + std::to_string(pos) + "): ";
        const int tables = r.Plain8(pos, "curve-table count");
        for (int t = 0; t < tables && t < 4; ++t) {
            auto bytes = r.Bytes(pos + 1 + 256 * static_cast<std::size_t>(t), 256, "curve table");
            std::copy(bytes.begin(), bytes.end(), out.curveTables[static_cast<std::size_t>(t)].begin());
        }
        return {true, {}, std::min(tables, 4)};
    } catch (const Reader::Refusal& refusal) {
        return {false, refusal.why};
    } catch (const std::bad_alloc&) {
        return {false, where + "not enough memory for the layout"};
    }
}

} // namespace lumagrid::engine

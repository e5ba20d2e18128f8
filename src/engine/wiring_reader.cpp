// The wiring file's walk: the header, each controller's port records with their brightness and curve
// tables and light records, then the curve-table block. The channel side (schemas, channel maps) is in
// channel_map.cpp; the bytes are read through wiring_fields.h.
#include "wiring_reader.h"

#include "byte_reader.h"
#include "wiring_fields.h"

#include <algorithm>
#include <climits>
#include <optional>

namespace lumagrid::engine {

using wiring::Fields;
using wiring::Place;
using wiring::Source;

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
        const auto signature = in_.Whole(head::kSignature, head::kSignatureLength);
        if (!signature || !HasSignature(*signature))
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

    // What a port record says before its lights: read by ReadPortRecord.
    struct PortRecord {
        int lightCount = 0;
        std::string label;
        int defaultSchema = 0;
        int startOffset = 0;
        std::size_t lights = 0; // where the first light record lies
    };

    // Reads the records of one port starting at `pos`; returns the position of the next port record.
    std::size_t ReadPort(std::size_t pos, int physicalPort, ControllerLayout& controller) {
        const PortRecord record = ReadPortRecord(pos);
        if (record.lightCount == 0)
            return record.lights;
        CheckLightBudget(record.lightCount);

        if (!store_)
            store_ = std::make_shared<LayoutStore>();
        PortLayout layout;
        layout.store = store_;
        layout.physicalPort = static_cast<std::uint8_t>(physicalPort);
        const std::size_t next = ReadLights(record.lights, record.lightCount, layout);
        if (record.label.find_first_of("WNwn") != std::string::npos)
            MarkWhite(layout.positions);

        // Counted before anything is built: a long schema text on many lights must not allocate first.
        const ChannelSchema& fallback = DefaultSchema(schemas_, record.defaultSchema);
        const std::int64_t channels =
            CountChannels(layout.positions.size(), overrides_, schemas_, fallback, record.startOffset);
        CheckChannelBudget(channels);

        layout.startOffset = record.startOffset;
        layout.lightCount = static_cast<std::int32_t>(layout.positions.size());
        layout.channelCount = static_cast<std::int32_t>(channels);
        layout.dataLength = static_cast<std::uint16_t>(channels);
        MapChannels(layout, overrides_, schemas_, fallback, out_.width, out_.height);
        BuildChannelLists(layout, brightness_, curves_);
        controller.ports.push_back(std::move(layout));
        controller.portCount = static_cast<std::uint8_t>(controller.ports.size());
        return next;
    }

    // Reads a port record's fields and its brightness and curve records (into brightness_ and curves_).
    PortRecord ReadPortRecord(std::size_t pos) {
        PortRecord record;
        std::size_t q = pos + port::kName;
        std::size_t after = 0;
        if (version_ > 9) {
            in_.String(q, after, "port name");
            q = after;
        }
        record.lightCount = in_.S16(q + port::kLightCount, "light count");
        record.label = in_.String(q + port::kTypeLabel, after, "port type label");
        const std::size_t tail = after;
        record.defaultSchema = in_.S8(tail + port::kDefaultSchema, "default schema index");
        record.startOffset = in_.S16(tail + port::kStartOffset, "start offset");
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
        record.lights = in_.Follow(curveAt, port::kTable + curveCount, "curve record link");
        return record;
    }

    void CheckLightBudget(int lightCount) {
        const int limit = mirror_ ? kMaxLightsPerPort / 2 : kMaxLightsPerPort;
        if (lightCount > limit)
            in_.Refuse("has " + std::to_string(lightCount) + " lights; a port holds at most " +
                       std::to_string(limit) + (mirror_ ? " when mirrored" : ""));
        budget_.lights += mirror_ ? 2 * lightCount : lightCount;
        if (budget_.lights > kMaxLightsPerLayout)
            in_.Refuse("brings the layout past " + std::to_string(kMaxLightsPerLayout) + " lights");
    }

    void CheckChannelBudget(std::int64_t channels) {
        if (channels > kMaxChannelsPerPort)
            in_.Refuse("needs " + std::to_string(channels) + " channel bytes; a port carries at most " +
                       std::to_string(kMaxChannelsPerPort));
        budget_.channels += channels;
        if (budget_.channels > kMaxChannelsPerLayout)
            in_.Refuse("brings the layout past " + std::to_string(kMaxChannelsPerLayout) + " channel bytes");
    }

    // The fields of one light record, unscrambled.
    struct LightRecord {
        std::uint16_t link = 0;
        std::int32_t x = 0;
        std::int32_t y = 0;
        std::uint8_t override = 0;
    };

    // The light record at `at` of the bytes at hand; the caller has checked that the whole record is there.
    // Its fields are read from a view of a fixed size, so that only that view's bounds are checked.
    static LightRecord LightAt(const ByteReader& bytes, std::size_t at, std::uint8_t key) {
        constexpr std::size_t kFieldBytes = light::kSchemaOverride + 1;
        const ByteReader record(bytes.Bytes(at, kFieldBytes).value_or(std::span<const std::uint8_t>{}));
        return {static_cast<std::uint16_t>(record.U16BE(0).value_or(0) ^ key),
                Fields::Unscramble32(record.U32BE(light::kX).value_or(0), key),
                Fields::Unscramble32(record.U32BE(light::kY).value_or(0), key),
                record.U8(light::kSchemaOverride).value_or(0)};
    }

    // What storing a light needs, copied out of the reader: stores into the lights could otherwise make
    // the compiler read each field again for every light.
    struct LightTarget {
        LightPoint* lights;
        std::int32_t width;
        std::int32_t height;
        std::size_t schemaCount;
        bool mirror;
    };

    LightTarget TargetOf(std::span<LightPoint> lights) const {
        return {lights.data(), out_.width, out_.height, schemas_.size(), mirror_};
    }

    // Stores light i of the port being read (and its reflection when the file mirrors); a light with a
    // schema override, and every light after it, also notes its override.
    void StoreLight(const LightTarget& to, std::size_t i, const LightRecord& r) {
        const std::size_t stride = to.mirror ? 2 : 1;
        LightPoint p{std::min(r.x, to.width), std::min(r.y, to.height)};
        const std::uint8_t override = r.override > to.schemaCount ? std::uint8_t{0} : r.override;
        if (override != 0 || !overrides_.empty()) [[unlikely]]
            NoteOverride(i * stride, override, to.mirror);
        to.lights[i * stride] = p;
        if (to.mirror) {
            p.x = static_cast<std::int32_t>(
                std::clamp<std::int64_t>(std::int64_t{to.width} - 1 - p.x, INT32_MIN, INT32_MAX));
            to.lights[i * stride + 1] = p;
        }
    }

    // Reads `count` light records from `pos` into the port's positions (each followed by its reflection
    // when the file mirrors) and the schema overrides into overrides_ (left empty when no light has
    // one). Returns the position after the last light.
    std::size_t ReadLights(std::size_t pos, int count, PortLayout& layout) {
        const std::size_t stored = static_cast<std::size_t>(count) * (mirror_ ? 2 : 1);
        const std::span<LightPoint> lights{layout.store->Allocate<LightPoint>(stored), stored};
        layout.positions = {lights.data(), lights.size()};
        overrides_.clear();
        const LightTarget to = TargetOf(lights);
        const std::size_t extent = light::Bytes(version_);
        const auto total = static_cast<std::size_t>(count);
        for (std::size_t i = 0; i < total;) {
            const std::size_t offset = ReadLightsAtHand(pos, extent, to, i, total);
            pos += offset;
            if (i < total && offset == 0) {
                // Some field of this record lies past the end: reading field by field names it.
                StoreLight(to, i++, ReadLightFields(pos));
                pos = in_.Follow(pos, extent, "light record link");
            }
        }
        return pos;
    }

    // Reads the light records from `pos` on that lie wholly in the bytes at hand, from light `i` up to
    // `total`, advancing `i`; returns the bytes they took.
    std::size_t ReadLightsAtHand(std::size_t pos, std::size_t extent, const LightTarget& to, std::size_t& i,
                                 std::size_t total) {
        const ByteReader ahead(in_.Ahead(pos, extent));
        const std::uint8_t key = in_.key();
        const LightTarget target = to; // a local copy: nothing the stores reach
        std::size_t n = i;
        std::size_t offset = 0;
        while (n < total && offset + extent <= ahead.size()) {
            // Records packed back to back (each link its record's size, as files are written) are read
            // at a fixed stride, so that finding a record never waits on the link before it.
            const std::size_t run = std::min(total - n, (ahead.size() - offset) / extent);
            std::size_t k = 0;
            for (; k < run; ++k, offset += extent) {
                const LightRecord r = LightAt(ahead, offset, key);
                if (r.link != extent)
                    break;
                StoreLight(target, n++, r);
            }
            if (k == run)
                continue;
            // A record followed by a gap, or one whose link points back into itself (refused).
            const LightRecord r = LightAt(ahead, offset, key);
            if (r.link < extent)
                in_.FollowLink(pos + offset, r.link, extent, "light record link");
            StoreLight(target, n++, r);
            offset += r.link;
        }
        i = n;
        return offset;
    }

    // A light record read field by field, so that a refusal names the field past the end of the file.
    LightRecord ReadLightFields(std::size_t pos) {
        LightRecord r;
        r.x = in_.S32(pos + light::kX, "light x");
        r.y = in_.S32(pos + light::kY, "light y");
        r.override = in_.Plain8(pos + light::kSchemaOverride, "light schema override");
        in_.Plain8(pos + light::kByte, "light byte");
        if (version_ > 4)
            in_.Plain8(pos + light::kByteFromVersion5, "light byte");
        if (version_ > 7)
            in_.Plain8(pos + light::kByteFromVersion8, "light byte");
        return r;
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
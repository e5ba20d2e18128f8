/*
 * Writes binary layout files for tests and supplies ready-made specs to write. A file is a header,
 * the controllers, the colour schemas and the title, then a chain of records for every port, and
 * last the curve tables. Each record opens with a link, the distance to the next one; since that
 * is unknown while the record is written, the link is left at zero and patched when the next
 * record begins. PortsInRows, LargeLayout and DemoLayout fill specs by laying lights out with
 * RowOfLights, and TempDir gives the files a directory that goes away with it.
 */
#include "wiring_builder.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace lumagrid::testing {
namespace {

class Writer {
public:
    explicit Writer(std::uint8_t key) : key_(key) {}

    std::vector<std::uint8_t> bytes;

    std::size_t pos() const { return bytes.size(); }
    void U8(std::uint8_t v) { bytes.push_back(v); }
    void Zeros(std::size_t n) { bytes.insert(bytes.end(), n, 0); }
    // High byte first: 0x1234 is written as 0x12, 0x34. U32 builds on this and keeps the same
    // order.
    void U16(std::uint16_t v) {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v));
    }
    void U32(std::uint32_t v) {
        U16(static_cast<std::uint16_t>(v >> 16));
        U16(static_cast<std::uint16_t>(v));
    }
    // Scrambled fields: the key is XORed into the least significant byte only.
    void S8(std::uint8_t v) { U8(static_cast<std::uint8_t>(v ^ key_)); }
    // With key 0x21, the value 0x0102 is written as 0x0123.
    void S16(std::uint16_t v) { U16(static_cast<std::uint16_t>(v ^ key_)); }
    void S32(std::uint32_t v) { U32(v ^ key_); }
    // The length goes in front unscrambled and in 16 bits, so the text must not exceed 65535
    // bytes. Blob follows the same rule.
    void String(const std::string& s) {
        U16(static_cast<std::uint16_t>(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    void Blob(const std::vector<std::uint8_t>& b) {
        U16(static_cast<std::uint16_t>(b.size()));
        bytes.insert(bytes.end(), b.begin(), b.end());
    }
    // Writes a placeholder link at the start of a record; PatchLink fills it once the next record's
    // position is known.
    std::size_t BeginRecord() {
        std::size_t at = pos();
        U16(0);
        return at;
    }
    void PatchLink(std::size_t record, std::size_t next) {
        // Counted from the record's own first byte: a record at 100 followed by one at 142 gets
        // 42. A longer distance than 16 bits hold is refused, as a truncated link would point into
        // the middle of a record.
        std::size_t link = next - record;
        if (link > 0xFFFF)
            throw std::length_error("wiring builder: record longer than a link can span");
        // Scrambled the same way as S16, but written over the placeholder and not appended.
        std::uint16_t v = static_cast<std::uint16_t>(link ^ key_);
        bytes[record] = static_cast<std::uint8_t>(v >> 8);
        bytes[record + 1] = static_cast<std::uint8_t>(v);
    }

private:
    std::uint8_t key_;
};

} // namespace

std::vector<std::uint8_t> BuildWiringFile(const WiringSpec& spec) {
    Writer w(spec.Key());
    const std::string signature = "TBQWLAYOUT";
    w.bytes.assign(signature.begin(), signature.end());
    w.U8(spec.version);
    w.U8(0);
    for (std::uint8_t b : spec.keyBytes)
        w.U8(b);
    std::size_t firstLinkAt = w.pos(); // 17
    w.U16(0);
    w.S16(0x1234); // header word, not used
    w.Zeros(2);
    w.S32(static_cast<std::uint32_t>(spec.width));
    w.S32(static_cast<std::uint32_t>(spec.height));
    w.Zeros(8);
    w.S16(static_cast<std::uint16_t>(spec.controllers.size()));

    for (const ControllerSpec& c : spec.controllers) {
        // The version decides which fields exist, here and below. A version 8 file has both extra
        // port bytes and both extra light bytes, but no controller labels and no port names.
        if (spec.version > 10) {
            w.U8(static_cast<std::uint8_t>(c.label.size()));
            w.bytes.insert(w.bytes.end(), c.label.begin(), c.label.end());
        }
        w.S8(static_cast<std::uint8_t>(c.ports.size()));
    }
    w.S8(static_cast<std::uint8_t>(spec.schemas.size()));
    for (const std::string& s : spec.schemas)
        w.String(s);
    w.String(spec.title);
    w.Zeros(2);
    w.S16(0x0102);
    w.Zeros(2);
    w.S8(spec.mirror ? 1 : 0);

    // The chain: port, brightness and curve records, then the port's lights, for every port in order.
    std::size_t previous = firstLinkAt; // the first link counts from offset 17, like every other link
    // Called right after BeginRecord: it points the record before at this one, then makes this one
    // the next to be patched. A port with two lights gives the order port, brightness, curves,
    // light, light. Missing out a call would make the chain skip that record.
    auto link = [&](std::size_t record) {
        w.PatchLink(previous, record);
        previous = record;
    };
    for (const ControllerSpec& c : spec.controllers) {
        for (const PortSpec& p : c.ports) {
            std::size_t rec = w.BeginRecord();
            link(rec);
            if (spec.version > 9)
                w.String(p.name);
            w.Zeros(2);
            // Tells how many light records follow the curve record. A port without lights still
            // gets its port, brightness and curve records.
            w.S16(static_cast<std::uint16_t>(p.lights.size()));
            w.String(p.typeLabel);
            w.S8(p.defaultSchema);
            w.S16(p.startOffset);
            w.Zeros(4);
            if (spec.version >= 6)
                w.U8(0xA5);
            if (spec.version >= 7)
                w.U8(0x5A);

            rec = w.BeginRecord();
            link(rec);
            w.Blob(p.brightness);
            rec = w.BeginRecord();
            link(rec);
            w.Blob(p.curves);

            for (const LightSpec& l : p.lights) {
                rec = w.BeginRecord();
                link(rec);
                w.S32(static_cast<std::uint32_t>(l.x));
                w.S32(static_cast<std::uint32_t>(l.y));
                w.Zeros(16);
                w.U8(l.schemaOverride);
                w.U8(0);
                if (spec.version > 4)
                    w.U8(0);
                if (spec.version > 7)
                    w.U8(0);
            }
        }
    }
    // The last link points at the curve-table block, which has no link of its own.
    w.PatchLink(previous, w.pos());
    w.U8(static_cast<std::uint8_t>(spec.curveTables.size()));
    for (const auto& table : spec.curveTables)
        w.bytes.insert(w.bytes.end(), table.begin(), table.end());
    // The move is needed because a member of a local object is not moved from implicitly; a plain
    // return would copy the whole file.
    return std::move(w.bytes);
}

void WriteWiringFile(const std::filesystem::path& path, const WiringSpec& spec) {
    std::vector<std::uint8_t> bytes = BuildWiringFile(spec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream in a failed state too, so this also catches a directory that
    // does not exist.
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

// Port k starts at the left of row k. A count above `width` runs on into the next port's row: with
// width 10, the last two of 12 lights on port 0 land on cells that port 1 uses as well.
WiringSpec PortsInRows(int width, int height, const std::vector<int>& lightsPerPort) {
    WiringSpec spec;
    spec.width = width;
    spec.height = height;
    ControllerSpec controller{{'A'}, {}};
    for (std::size_t k = 0; k < lightsPerPort.size(); ++k) {
        PortSpec port;
        port.lights = RowOfLights(lightsPerPort[k], 0, static_cast<int>(k), width);
        controller.ports.push_back(port);
    }
    spec.controllers = {controller};
    return spec;
}

// Fills to the right edge, then goes on at x 0 of the next row: 5 lights from (2, 0) in width 4
// give (2,0), (3,0), (0,1), (1,1), (2,1). There is no check against the grid's height.
std::vector<LightSpec> RowOfLights(int count, int x0, int y, int width) {
    std::vector<LightSpec> lights;
    lights.reserve(static_cast<std::size_t>(count));
    int x = x0;
    for (int i = 0; i < count; ++i) {
        lights.push_back({x, y, 0});
        if (++x >= width) {
            x = 0;
            ++y;
        }
    }
    return lights;
}

WiringSpec LargeLayout(int controllers, int lightsPerPort, int gridSide) {
    WiringSpec spec;
    spec.width = gridSide;
    spec.height = gridSide;
    spec.schemas = {"RGB"};
    int cell = 0;
    for (int c = 0; c < controllers; ++c) {
        ControllerSpec controller;
        for (int p = 0; p < 16; ++p) {
            PortSpec port;
            // `cell` runs on across ports and controllers, so no two lights share a cell: with
            // side 100 and 150 lights a port, the second port starts at (50, 1). The grid needs
            // room for controllers * 16 * lightsPerPort cells, or the last rows fall below it.
            port.lights = RowOfLights(lightsPerPort, cell % gridSide, cell / gridSide, gridSide);
            cell += lightsPerPort;
            controller.ports.push_back(std::move(port));
        }
        spec.controllers.push_back(std::move(controller));
    }
    return spec;
}

WiringSpec DemoLayout() {
    WiringSpec spec;
    spec.width = 64;
    spec.height = 32;
    spec.title = "Lumagrid demo";
    spec.schemas = {"RGB", "GRB", "RGBW"};
    // `schema` is an index into spec.schemas, so its order above must match the numbers passed
    // below. The row counts add up to the full grid: 8 for the first controller and 12 for each of
    // the others make 32.
    auto port = [](const char* label, int schema, std::vector<LightSpec> lights) {
        PortSpec p;
        p.name = label;
        p.typeLabel = label;
        p.defaultSchema = static_cast<std::uint8_t>(schema);
        p.lights = std::move(lights);
        return p;
    };
    // Controller 1: the top eight rows, RGB strips of 64, one port left unwired in the middle.
    ControllerSpec c1;
    c1.label = {'A'};
    c1.ports.push_back(port("RGB", 0, RowOfLights(64, 0, 0, 64)));
    c1.ports.push_back(port("RGB", 0, RowOfLights(128, 0, 1, 64)));
    c1.ports.push_back(port("RGB", 0, {}));
    c1.ports.push_back(port("RGB", 0, RowOfLights(320, 0, 3, 64)));
    // Controller 2: GRB pixels, 256 and 512 lights.
    ControllerSpec c2;
    c2.label = {'B'};
    c2.ports.push_back(port("GRB", 1, RowOfLights(256, 0, 8, 64)));
    c2.ports.push_back(port("GRB", 1, RowOfLights(512, 0, 12, 64)));
    // Controller 3: RGBW fixtures on the bottom rows.
    ControllerSpec c3;
    c3.label = {'C'};
    c3.ports.push_back(port("RGBW", 2, RowOfLights(384, 0, 20, 64)));
    c3.ports.push_back(port("RGBW", 2, RowOfLights(384, 0, 26, 64)));
    spec.controllers = {c1, c2, c3};
    return spec;
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "lumagrid-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable buffer, and `pattern` holds the
    // real name afterwards.
    if (mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failure without throwing, which a destructor must not do; a
    // directory that cannot be removed is left behind.
    std::filesystem::remove_all(path_, ec);
}

} // namespace lumagrid::testing

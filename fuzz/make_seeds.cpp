// Writes the fuzzers' seed corpora into DIR/wiring and DIR/datagrams: wiring files made by the builder
// (every version condition, mirror, schemas with groups, corrections, curve tables) and the datagram
// streams the packetizer makes for them (frames, grey levels, trailers).
#include "commissioning/network_check.h"
#include "commissioning/record_db.h"
#include "engine/output_engine.h"
#include "engine/packetizer.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace lumagrid;
using testing::WiringSpec;

void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Two controllers, one with an unwired port between two wired ones.
WiringSpec TwoControllers() {
    WiringSpec s;
    s.width = 16;
    s.height = 8;
    testing::PortSpec a;
    a.lights = testing::RowOfLights(20, 0, 0, 16);
    testing::PortSpec b;
    b.typeLabel = "GRBW";
    b.lights = testing::RowOfLights(12, 0, 4, 16);
    s.controllers = {testing::ControllerSpec{{'C', '1'}, {a, testing::PortSpec{}, b}},
                     testing::ControllerSpec{{}, {b}}};
    return s;
}

std::vector<WiringSpec> Layouts() {
    std::vector<WiringSpec> specs;
    WiringSpec demo = testing::DemoLayout();
    specs.push_back(demo);
    for (const int version : {4, 5, 6, 7, 8, 9, 10, 11}) {
        WiringSpec s = TwoControllers();
        s.version = static_cast<std::uint8_t>(version);
        specs.push_back(s);
    }
    WiringSpec mirrored = TwoControllers();
    mirrored.mirror = true;
    mirrored.width = 10;
    specs.push_back(mirrored);
    WiringSpec groups;
    groups.schemas = {"R1G1B1R2G2B2", "RGBW", "GRBN", "R0W", "BGRY2", "RG-B"};
    testing::PortSpec port;
    port.typeLabel = "RGBW";
    port.startOffset = 3;
    port.brightness = {50, 100, 20};
    port.curves = {1, 0, 2, 5};
    port.lights = testing::RowOfLights(9, 60, 0, 64);
    port.lights[2].schemaOverride = 2;
    port.lights[4].schemaOverride = 9;
    groups.controllers = {testing::ControllerSpec{{'A', 'B'}, {port, testing::PortSpec{}, port}}};
    groups.curveTables = {std::array<std::uint8_t, 256>{}, std::array<std::uint8_t, 256>{}};
    specs.push_back(groups);
    specs.push_back(WiringSpec{});
    return specs;
}

// The stream format of the decoder's fuzzer: a 16-bit little-endian length before each datagram.
std::vector<std::uint8_t> Stream(const std::vector<std::vector<std::uint8_t>>& datagrams) {
    std::vector<std::uint8_t> out;
    for (const auto& d : datagrams) {
        out.push_back(static_cast<std::uint8_t>(d.size()));
        out.push_back(static_cast<std::uint8_t>(d.size() >> 8));
        out.insert(out.end(), d.begin(), d.end());
    }
    return out;
}

// Records as the desk and the monitor leave them: marks with history, a network check; and the same
// record at the first schema (before marks were kept as history).
void WriteRecords(const std::filesystem::path& folder) {
    namespace cm = lumagrid::commissioning;
    const std::string hashSeed = "f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0f0";
    const std::filesystem::path path = folder / "marks.sqlite";
    {
        cm::RecordDatabase::OpenError error;
        auto database = cm::RecordDatabase::OpenAt(path.string(), hashSeed, error);
        if (database == nullptr)
            return;
        cm::PortRecordTable marks(*database);
        marks.Put(
            {0, 0, cm::PortStatus::Fault, "light 7 dark", 11, 1765800000, "Li Wei", cm::MarkSource::Phone});
        marks.Put(
            {0, 0, cm::PortStatus::Ok, "=mended", std::nullopt, 1765800600, "Zhang", cm::MarkSource::Desk});
        marks.Put({1, 3, cm::PortStatus::Ok, "", std::nullopt, 1765800700, "", cm::MarkSource::Desk});
        cm::NetworkCheck check;
        check.started = 1765800000;
        check.seconds = 12.0;
        check.passes = 250;
        check.controllers.push_back({});
        cm::NetworkCheckTable(*database).Add(check);
        // Everything in the main file, so that the seed is one file.
        database->Exec("PRAGMA wal_checkpoint(TRUNCATE); PRAGMA journal_mode=DELETE");
    }
}

// Request heads as the phone page and its WebSocket send them, and a few the server must refuse; the
// first byte picks the server's address (odd: 127.0.0.1, even: any).
void WriteRequests(const std::filesystem::path& folder) {
    const char* heads[] = {
        "\x01GET /?t=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:28080\r\n\r\n",
        "\x01GET /ws?t=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:28080\r\n"
        "Origin: http://127.0.0.1:28080\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n",
        "\x00GET / HTTP/1.1\r\nHost: evil.example\r\n\r\n",
        "\x01POST /?t=0123456789abcdef0123456789abcdef HTTP/1.1\r\nHost: 127.0.0.1:28080\r\n"
        "Transfer-Encoding: chunked\r\n\r\n",
    };
    int n = 0;
    for (const char* head : heads) {
        std::ofstream(folder / ("request" + std::to_string(n++) + ".txt"), std::ios::binary) << head;
    }
}

// Phone messages, one per line, as the page sends them.
void WriteMessages(const std::filesystem::path& folder) {
    const char* inputs[] = {
        R"({"action":"walk"})"
        "\n"
        R"({"action":"step","delta":3})"
        "\n"
        R"({"action":"leave"})",
        R"({"action":"port","controller":1,"port":2,"id":1})"
        "\n"
        R"({"action":"ok","id":2})",
        R"({"action":"fault","note":"lights 5-12 dark","id":"m"})"
        "\n"
        R"({"action":"back"})",
        R"({"action":"pattern","pattern":"count-bands"})"
        "\n"
        R"({"action":"next"})",
        R"({"action":"goto","light":7})"
        "\n"
        R"({"action":"play"})"
        "\n"
        R"({"action":"last"})",
        R"({"action":"camera","on":false})"
        "\n"
        R"({"action":"echo","id":[1,{"a":null}]})",
    };
    int n = 0;
    for (const char* input : inputs) {
        std::ofstream(folder / ("messages" + std::to_string(n++) + ".txt"), std::ios::binary) << input;
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_seeds DIR\n");
        return 2;
    }
    const std::filesystem::path root(argv[1]);
    std::filesystem::create_directories(root / "wiring");
    std::filesystem::create_directories(root / "datagrams");
    std::filesystem::create_directories(root / "records");
    WriteRecords(root / "records");
    std::filesystem::create_directories(root / "requests");
    WriteRequests(root / "requests");
    std::filesystem::create_directories(root / "messages");
    WriteMessages(root / "messages");

    testing::DatagramRecorder recorder;
    engine::OutputEngine engine{recorder.Opener()};
    engine.outputMode = lumagrid::engine::OutputMode::Quiet; // passes run here, not on the sender thread
    if (engine.OpenEndpoint("seeds") != 0)
        return 1;
    int n = 0;
    for (const WiringSpec& spec : Layouts()) {
        const auto bytes = testing::BuildWiringFile(spec);
        Write(root / "wiring" / ("layout" + std::to_string(n) + ".lpx"), bytes);
        std::scoped_lock guard(engine.lock);
        if (engine.LoadLayoutFromMemory(bytes) && engine.frameSize() > 0) {
            engine.SendFrame();
            Write(root / "datagrams" / ("frame" + std::to_string(n) + ".bin"), Stream(recorder.Take()));
        }
        ++n;
    }
    // Grey levels of two controllers: every port the same 512 bytes.
    std::vector<std::uint8_t> grey(512);
    for (std::size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<std::uint8_t>(i * 13);
    engine.SetGreySource(grey);
    engine.greyControllers = 2;
    {
        std::scoped_lock guard(engine.lock);
        engine.SendGreyLevels();
    }
    Write(root / "datagrams" / "grey.bin", Stream(recorder.Take()));
    engine.SetGreySource({});
    return 0;
}

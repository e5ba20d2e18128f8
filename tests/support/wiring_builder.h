#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A small, readable writer of the wiring-file format, used by the tests to make the files they read.
// Every field the reader looks at can be set; the rest is written as zeros. Links are computed so that
// the records follow one another in chain order.
namespace lumagrid::testing {

struct LightSpec {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t schemaOverride = 0; // 0: the port's default schema, k: schema k - 1
};

struct PortSpec {
    std::string name = "port";     // written only for version > 9
    std::string typeLabel = "RGB"; // W or N in it marks the port's cells in the white map
    std::uint8_t defaultSchema = 0;
    std::uint16_t startOffset = 0;
    std::vector<std::uint8_t> brightness; // per channel after the start offset; missing entries mean 100
    std::vector<std::uint8_t> curves;     // per channel: 0 none, k table k - 1
    std::vector<LightSpec> lights;
};

struct ControllerSpec {
    std::vector<std::uint8_t> label{'C'}; // the skipped bytes of a version > 10 entry
    std::vector<PortSpec> ports;
};

struct WiringSpec {
    std::uint8_t version = 11;
    std::array<std::uint8_t, 5> keyBytes{0x01, 0x02, 0x04, 0x08, 0x10}; // K = 0x1F
    std::int32_t width = 64;
    std::int32_t height = 32;
    std::vector<std::string> schemas{"RGB"};
    std::string title = "test layout";
    bool mirror = false;
    std::vector<std::array<std::uint8_t, 256>> curveTables;
    std::vector<ControllerSpec> controllers;

    std::uint8_t Key() const { return keyBytes[0] ^ keyBytes[1] ^ keyBytes[2] ^ keyBytes[3] ^ keyBytes[4]; }
};

std::vector<std::uint8_t> BuildWiringFile(const WiringSpec& spec);
void WriteWiringFile(const std::filesystem::path& path, const WiringSpec& spec);

// Lights along rows of the grid from (x0, y), `count` of them, wrapping at `width`.
std::vector<LightSpec> RowOfLights(int count, int x0, int y, int width);

// One controller on a `width` x `height` grid: port k (socket k + 1) an RGB row of `lightsPerPort[k]`
// lights from the start of row k.
WiringSpec PortsInRows(int width, int height, const std::vector<int>& lightsPerPort);

// The layout of the benchmarks: `controllers` x 16 ports x `lightsPerPort` RGB lights on a square grid,
// every light on its own cell.
WiringSpec LargeLayout(int controllers, int lightsPerPort, int gridSide);

// The file shipped as examples/demo.lpx: 3 controllers, ports of 64 to 512 lights with RGB, GRB and RGBW
// schemas, one port without lights, a 64 x 32 grid.
WiringSpec DemoLayout();

// A fresh temporary directory, removed with the object.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path File(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

} // namespace lumagrid::testing

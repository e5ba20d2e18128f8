#pragma once

#include "layout_tables.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::engine {

// Parses one schema text ("RGB", "R1G1B1R2G2B2", "RGBW" ...) into its channel items.
ChannelSchema ParseSchema(std::string_view text);

// The channel bytes of a port: its start offset plus the items of every pass over its lights.
std::int64_t CountPortChannels(std::span<const CLPoint> lights, std::span<const ChannelSchema> schemas,
                               int defaultSchema, int startOffset);

// Builds the channel map of one port from its lights. false only when there are no lights.
bool BuildPortMapping(PortLayout& port, std::span<const CLPoint> lights,
                      std::span<const ChannelSchema> schemas, int defaultSchema, int startOffset, int width,
                      int height);

// Builds the brightness and curve correction lists of a port whose channel map exists. Entry i of each
// table belongs to channel startOffset + i; channels past a table's end have 100 and no curve.
void BuildChannelLists(PortLayout& port, std::span<const std::uint8_t> brightness,
                       std::span<const std::uint8_t> curves);

struct WiringReadResult {
    bool ok = false;
    std::string error; // why the file was refused: what, and where (controller, port, offset)
};

// Reads a whole wiring file held in memory into `out`. `out` must hold the tables before the read
// (curve tables the file does not carry keep their values). On failure `out` is unspecified and the
// caller discards it.
WiringReadResult ReadWiring(std::span<const std::uint8_t> file, LayoutTables& out);

} // namespace lumagrid::engine

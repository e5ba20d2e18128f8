#pragma once

#include "layout_tables.h"

#include <cstdint>
#include <span>
#include <string_view>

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

// The steps of BuildPortMapping, for the file reader, which holds the lights as positions and the
// schema overrides apart (`overrides` empty when no light of the port overrides its schema).

// The port's schema: index `defaultSchema` of `schemas`; one beyond them selects a schema without items.
const ChannelSchema& DefaultSchema(std::span<const ChannelSchema> schemas, int defaultSchema);

// The channel bytes of `count` lights: one pass of a schema's items per group of lights, the group
// being that of the schema of the group's first light.
std::int64_t CountChannels(std::size_t count, std::span<const std::uint8_t> overrides,
                           std::span<const ChannelSchema> schemas, const ChannelSchema& fallback,
                           int startOffset);

// Builds the source map and the output buffer of a port whose positions, start offset and channel
// count are set.
void MapChannels(PortLayout& port, std::span<const std::uint8_t> overrides,
                 std::span<const ChannelSchema> schemas, const ChannelSchema& fallback, int width,
                 int height);

} // namespace lumagrid::engine

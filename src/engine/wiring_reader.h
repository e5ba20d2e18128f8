#pragma once

#include "channel_map.h"
#include "file_reader.h"
#include "layout_tables.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::engine {

struct WiringReadResult {
    bool ok = false;
    std::string error;   // why the file was refused: what, and where (controller, port, offset)
    int curveTables = 0; // how many of the four curve tables the file carries (the rest keep theirs)
};

// The largest wiring file read: a layout at every limit (16 Mi lights, 64 Mi channel bytes), written
// record after record, stays well below it. A larger file is refused before it is read.
inline constexpr std::uint64_t kMaxWiringFileBytes = std::uint64_t{1} << 30;
// The header up to the controller count: enough to know the signature and the grid's size.
inline constexpr std::size_t kWiringHeadBytes = 41;

// Checks what can be checked before a file is read: its signature, the grid its header promises, and
// its size. An empty text when the file may be read, else why not (the same words ReadWiring uses).
std::string CheckWiringHead(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// Reads a whole wiring file held in memory into `out`. `out` must hold the tables before the read
// (curve tables the file does not carry keep their values). On failure `out` is unspecified and the
// caller discards it.
WiringReadResult ReadWiring(std::span<const std::uint8_t> file, LayoutTables& out);

// How much of a wiring file is held at a time while it is read from its open file.
inline constexpr std::size_t kWiringWindowBytes = std::size_t{256} * 1024;

// The same, for an open file read from front to back a window at a time: the tables are built as the
// records go by and the file is never held whole. Accepts and refuses exactly what the read from
// memory does, with the same words; an input error refuses the file with "cannot read PATH: why".
WiringReadResult ReadWiring(const RegularFile& file, LayoutTables& out,
                            std::size_t windowBytes = kWiringWindowBytes);

} // namespace lumagrid::engine

#pragma once

#include "engine/byte_reader.h"

namespace lumagrid::monitor {

// Received datagrams are read through the engine's bounds-checked reader; numbers on the wire are
// little-endian.
using WireReader = engine::ByteReader;

} // namespace lumagrid::monitor

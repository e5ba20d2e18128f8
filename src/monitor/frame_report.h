#pragma once

#include "frame_decoder.h"
#include "frame_mapper.h"

#include <optional>
#include <string>

namespace lumagrid::monitor {

// What the monitor says about one received frame: the decoded frame, and when a wiring file is known,
// its mapping back; for a grey-level test frame, the levels.
struct FrameReport {
    const DecodedFrame* frame = nullptr;
    const MappedFrame* mapped = nullptr; // null without a wiring file, or for grey frames
    const GreyLevels* grey = nullptr;    // set for a grey-level test frame
};

// One line for people, followed by one indented line per violation kept.
std::string FrameText(const FrameReport& report);

// One JSON object on one line: frame number, validity, counts, controllers with their ports (physical
// port, length, CRC-32 of the data), violations, and the mapping or the grey levels.
std::string FrameJson(const FrameReport& report);

} // namespace lumagrid::monitor

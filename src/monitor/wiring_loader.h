#pragma once

#include "frame_mapper.h"

#include <memory>
#include <string>

namespace lumagrid::monitor {

// A wiring file as the monitor uses it: the mapping back of frames, or why the file cannot serve.
struct MonitorWiring {
    std::shared_ptr<const FrameMapper> mapper; // null when the file was refused
    std::string error;                         // the reader's reason (what and where), when refused
};

// The one way the monitor reads a wiring file, for lumagrid-cli monitor and lumagrid-monitor alike. The
// file is read and checked exactly as the output engine reads it before sending (the engine's whole-file
// read, its head check and size cap, its tables with identity curves where the file carries none), so a
// file the application sends with is a file the monitor maps back with. Safe on any thread.
MonitorWiring LoadMonitorWiring(const std::string& path);

} // namespace lumagrid::monitor

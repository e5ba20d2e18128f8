#pragma once

#include "commissioning/ports.h"
#include "engine/output_engine.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lumagrid::commissioning {

// The settings of the current estimate: what one channel draws at full level and the fuses. The defaults
// are those of common 5 V three-channel lights and their controllers.
struct CurrentSettings {
    double milliampsPerChannel = 20.0;         // at level 255; the draw is taken as linear in the level
    double portLimitMilliamps = 4000.0;        // fuse of one port
    double controllerLimitMilliamps = 30000.0; // fuse (or supply) of one controller
};

struct PortCurrent {
    PortRef port;
    double milliamps = 0.0;
    bool overLimit = false;
};

struct ControllerCurrent {
    std::int32_t controller = 0;
    double milliamps = 0.0;
    bool overLimit = false;
};

// An estimate, not a measurement: the sum over a port's light channels (the bytes after its start
// offset, as the wire carries them after corrections) of level / 255 x milliampsPerChannel.
struct CurrentEstimate {
    std::vector<PortCurrent> ports;             // in ListPorts order
    std::vector<ControllerCurrent> controllers; // one per controller of the layout
    double totalMilliamps = 0.0;
};

// Estimates the draw of `frame` (the document's frame image: what was submitted). Reads the engine's
// layout: call it on the loading thread or with engine.lock held.
CurrentEstimate EstimateCurrent(const engine::OutputEngine& engine, std::span<const std::uint8_t> frame,
                                const CurrentSettings& settings);
// The draw of the frame the engine sends over the document's loaded layout (after a load and before the
// first paint that is the engine's all-255 frame, not the document's dark image). User-interface thread,
// stateLock held (the colour worker paints); takes engine.lock for the copy.
CurrentEstimate EstimateCurrent(CLumagridDoc& document, const CurrentSettings& settings);

// The draw of a frame in which every cell has the colour `rrggbbww` (LightColor's word: red in the high
// byte of RRGGBB, white in the lowest byte when eight digits are given). Any thread that may read the
// engine's layout.
CurrentEstimate EstimateCurrentForFill(const engine::OutputEngine& engine, std::uint32_t rrggbbww,
                                       const CurrentSettings& settings);

// The draw of one port's channel bytes (startOffset skipped).
double PortMilliamps(std::span<const std::uint8_t> channels, std::int32_t startOffset,
                     double milliampsPerChannel);

} // namespace lumagrid::commissioning

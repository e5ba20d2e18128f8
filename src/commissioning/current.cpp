/*
 * Estimates the current the lights draw, per port, per controller and in total, and marks what
 * exceeds the limits in the settings. The frame is either a copy of the engine's own or one filled
 * with a single colour; both end in the last overload, which adds up each port's channel levels.
 */
#include "commissioning/current.h"

#include "document/lumagrid_doc.h"
#include "engine/light_colour.h"

#include <algorithm>

namespace lumagrid::commissioning {

CurrentEstimate EstimateCurrent(CLumagridDoc& document, const CurrentSettings& settings) {
    return EstimateCurrent(document.engine, document.engine.CopyFrame(), settings);
}

CurrentEstimate EstimateCurrentForFill(const engine::OutputEngine& engine, std::uint32_t rrggbbww,
                                       const CurrentSettings& settings) {
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(std::max(engine.frameSize(), 0)));
    const LightColor colour = ColourFromRgbwWord(rrggbbww);
    // Only whole pixels are written; bytes left over at the end would stay 0.
    for (std::size_t i = 0; i + pixel::kBytes <= frame.size(); i += pixel::kBytes) {
        WritePixel(std::span(frame).subspan(i).first<pixel::kBytes>(), colour);
    }
    return EstimateCurrent(engine, frame, settings);
}

// Current grows linearly with the level, 255 being full. Channels 9, 9, 255, 51 with offset 2 and
// 20 mA per channel give 306 * 20 / 255 = 24 mA. A negative offset counts as 0; one past the end
// gives 0 mA.
double PortMilliamps(std::span<const std::uint8_t> channels, std::int32_t startOffset,
                     double milliampsPerChannel) {
    std::uint64_t levels = 0;
    for (std::size_t i = static_cast<std::size_t>(std::max(startOffset, 0)); i < channels.size(); ++i) {
        levels += channels[i];
    }
    return static_cast<double>(levels) * milliampsPerChannel / 255.0;
}

CurrentEstimate EstimateCurrent(const engine::OutputEngine& engine, std::span<const std::uint8_t> frame,
                                const CurrentSettings& settings) {
    CurrentEstimate estimate;
    const auto& controllers = engine.controllers();
    // One entry per controller, at its own index, so ref.controller finds it below; a controller
    // without ports stays at 0 mA.
    estimate.controllers.resize(controllers.size());
    for (std::size_t c = 0; c < controllers.size(); ++c) {
        estimate.controllers[c].controller = static_cast<std::int32_t>(c);
    }
    // The frame must have the grid's size, as the engine only takes such a frame; any other is dark.
    const bool usable = frame.size() == static_cast<std::size_t>(std::max(engine.frameSize(), 0));
    for (const PortRef& ref : ListPorts(engine)) {
        const engine::PortLayout& port = controllers[static_cast<std::size_t>(ref.controller)]
                                             .ports[static_cast<std::size_t>(ref.portIndex)];
        PortCurrent current{ref, 0.0, false};
        if (usable) {
            const std::vector<std::uint8_t> channels = engine.PortChannels(frame, port);
            current.milliamps = PortMilliamps(channels, port.startOffset, settings.milliampsPerChannel);
        }
        // Exactly at the limit is not yet over it.
        current.overLimit = current.milliamps > settings.portLimitMilliamps;
        estimate.controllers[static_cast<std::size_t>(ref.controller)].milliamps += current.milliamps;
        estimate.totalMilliamps += current.milliamps;
        estimate.ports.push_back(current);
    }
    // Has to wait until all ports are added to their controllers.
    for (ControllerCurrent& controller : estimate.controllers) {
        controller.overLimit = controller.milliamps > settings.controllerLimitMilliamps;
    }
    return estimate;
}

} // namespace lumagrid::commissioning

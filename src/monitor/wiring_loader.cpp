/*
 * Reads a wiring file through the output engine and builds the monitor's frame mapper from its
 * tables, or returns a reason that is never empty and no mapper.
 */
#include "wiring_loader.h"

#include "engine/output_engine.h"

namespace lumagrid::monitor {

MonitorWiring LoadMonitorWiring(const std::string& path) {
    MonitorWiring wiring;
    const engine::PreparedLayout layout = engine::OutputEngine::PrepareLayout(path);
    if (!layout.ok) {
        wiring.error = layout.error.empty() ? "the file was not read" : layout.error;
        return wiring;
    }
    wiring.mapper = std::make_shared<const FrameMapper>(layout.tables.width, layout.tables.height,
                                                        layout.tables.controllers);
    return wiring;
}

} // namespace lumagrid::monitor

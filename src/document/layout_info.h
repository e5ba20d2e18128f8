#pragma once

#include "engine/layout_tables.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumagrid {

// One node of the controller and port tree: a controller record owns its port records.
// Built by the document from the engine's loaded layout, owned by the document, shown by the port tree.
struct LayoutInfo {
    static constexpr std::int32_t kController = 0;
    static constexpr std::int32_t kPort = 1;

    std::int32_t controllerIndex = 0;
    std::int32_t portIndex = -1; // -1 for a controller record
    std::int32_t count = 0;      // ports of a controller, lights of a port
    std::int32_t kind = kController;
    std::vector<std::unique_ptr<LayoutInfo>> children;
    // The socket on the controller that the port's data goes to (0-based), which skips the file's empty
    // ports; portIndex counts only the ports with lights. -1 for a controller record.
    std::int32_t physicalPort = -1;
};

// Appends one controller record per controller of the layout, each owning a record per port with lights.
void BuildNodes(const std::vector<engine::ControllerLayout>& controllers,
                std::vector<std::unique_ptr<LayoutInfo>>& nodes);

} // namespace lumagrid

/*
 * Turns the engine's controller layouts into a two-level tree of records, keeping their order. It
 * appends to the given nodes, so a caller that wants a fresh tree empties them first.
 */
#include "layout_info.h"

namespace lumagrid {

void BuildNodes(const std::vector<engine::ControllerLayout>& controllers,
                std::vector<std::unique_ptr<LayoutInfo>>& nodes) {
    for (std::size_t c = 0; c < controllers.size(); ++c) {
        const engine::ControllerLayout& controller = controllers[c];
        auto record = std::make_unique<LayoutInfo>();
        record->controllerIndex = static_cast<std::int32_t>(c);
        record->portIndex = -1;
        record->count = controller.portCount;
        record->kind = LayoutInfo::kController;
        for (std::size_t p = 0; p < controller.ports.size(); ++p) {
            auto port = std::make_unique<LayoutInfo>();
            port->controllerIndex = static_cast<std::int32_t>(c);
            // The position in the controller's port list, not the socket: entries with
            // physicalPort 0 and 2 get portIndex 0 and 1.
            port->portIndex = static_cast<std::int32_t>(p);
            port->physicalPort = controller.ports[p].physicalPort;
            port->count = controller.ports[p].lightCount;
            port->kind = LayoutInfo::kPort;
            record->children.push_back(std::move(port));
        }
        nodes.push_back(std::move(record));
    }
}

} // namespace lumagrid

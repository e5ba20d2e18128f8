/*
 * Looks up ports in the engine's layout and describes each as a PortRef, which carries both the
 * document's port index and the physical socket. The port index is simply the place in the
 * controller's port list, while the socket is a value stored there, so FindPort can index directly
 * and FindPhysicalPort has to search. The functions return copies and take no lock themselves.
 */
#include "commissioning/ports.h"

#include "document/lumagrid_doc.h"

namespace lumagrid::commissioning {

std::vector<PortRef> ListPorts(const engine::OutputEngine& engine) {
    std::vector<PortRef> ports;
    const auto& controllers = engine.controllers();
    for (std::size_t c = 0; c < controllers.size(); ++c) {
        const auto& wired = controllers[c].ports;
        // The list is cut off at kPortsPerController because a port key has room for no more:
        // index 16 on controller 0 would read as port 0 of controller 1.
        for (std::size_t p = 0; p < wired.size() && p < static_cast<std::size_t>(kPortsPerController); ++p) {
            ports.push_back({static_cast<std::int32_t>(c), static_cast<std::int32_t>(p),
                             wired[p].physicalPort, wired[p].lightCount});
        }
    }
    return ports;
}

std::optional<PortRef> FindPort(const engine::OutputEngine& engine, std::int32_t controller,
                                std::int32_t portIndex) {
    const auto& controllers = engine.controllers();
    if (controller < 0 || static_cast<std::size_t>(controller) >= controllers.size() || portIndex < 0) {
        return std::nullopt;
    }
    const auto& wired = controllers[static_cast<std::size_t>(controller)].ports;
    // The same limit as in ListPorts, so both agree on which ports exist.
    if (static_cast<std::size_t>(portIndex) >= wired.size() || portIndex >= kPortsPerController) {
        return std::nullopt;
    }
    const auto& port = wired[static_cast<std::size_t>(portIndex)];
    return PortRef{controller, portIndex, port.physicalPort, port.lightCount};
}

std::vector<PortRef> ListPorts(const CLumagridDoc& document) {
    return ListPorts(document.engine);
}

std::optional<PortRef> FindPort(const CLumagridDoc& document, std::int32_t controller,
                                std::int32_t portIndex) {
    return FindPort(document.engine, controller, portIndex);
}

std::optional<PortRef> FindPhysicalPort(const engine::OutputEngine& engine, std::int32_t controller,
                                        std::int32_t physicalPort) {
    const auto& controllers = engine.controllers();
    if (controller < 0 || static_cast<std::size_t>(controller) >= controllers.size()) {
        return std::nullopt;
    }
    const auto& wired = controllers[static_cast<std::size_t>(controller)].ports;
    // With sockets 0 and 3 wired, asking for socket 3 finds it at index 1. An empty socket has no
    // entry and ends in nullopt.
    for (std::size_t p = 0; p < wired.size() && p < static_cast<std::size_t>(kPortsPerController); ++p) {
        if (wired[p].physicalPort == physicalPort) {
            return PortRef{controller, static_cast<std::int32_t>(p), physicalPort, wired[p].lightCount};
        }
    }
    return std::nullopt;
}

} // namespace lumagrid::commissioning

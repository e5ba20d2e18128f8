#pragma once

#include "document/light_info.h"
#include "engine/output_engine.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumagrid {
class CLumagridDoc;
}

namespace lumagrid::commissioning {

// One port of the installation as the commissioning desk names it. The document numbers a controller's
// ports with lights 0, 1, 2 … (`portIndex`, its PortKey); the installer reads the socket on the controller
// (`physicalPort`), which differs once a socket is empty. Everything the desk shows and records uses the
// physical port, shown 1-based.
struct PortRef {
    std::int32_t controller = -1;   // 0-based, file order
    std::int32_t portIndex = -1;    // the document's port index (position among ports with lights)
    std::int32_t physicalPort = -1; // 0-based socket on the controller, the wire's port
    std::int32_t lightCount = 0;

    PortKey key() const { return MakePortKey(controller, portIndex); }
    bool valid() const { return controller >= 0 && portIndex >= 0; }
    bool operator==(const PortRef&) const = default;
};

// Every port with lights, controller by controller, in file order. Reads the engine's layout: the
// loading thread, or engine.lock held.
std::vector<PortRef> ListPorts(const engine::OutputEngine& engine);
// The port with document index `portIndex` on `controller`, if it exists.
std::optional<PortRef> FindPort(const engine::OutputEngine& engine, std::int32_t controller,
                                std::int32_t portIndex);
// ListPorts and FindPort over the layout the document has loaded, for the windows (user-interface
// thread, the thread that loads).
std::vector<PortRef> ListPorts(const CLumagridDoc& document);
std::optional<PortRef> FindPort(const CLumagridDoc& document, std::int32_t controller,
                                std::int32_t portIndex);
// The port on `controller` at socket `physicalPort`, if it has lights.
std::optional<PortRef> FindPhysicalPort(const engine::OutputEngine& engine, std::int32_t controller,
                                        std::int32_t physicalPort);

} // namespace lumagrid::commissioning

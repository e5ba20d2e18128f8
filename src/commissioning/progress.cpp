/*
 * Sorts ports into ok, fault and untested by their latest marks, either as one total or per
 * controller. Both functions go through Count, so they judge a port alike.
 */
#include "commissioning/progress.h"

namespace lumagrid::commissioning {
namespace {

void Count(Progress& progress, const PortRef& port, const LatestMarks& marks) {
    // Marks are keyed by the socket, not by the document's port index; using portIndex here would
    // pick another port's mark once a socket is empty.
    const auto found = marks.find({port.controller, port.physicalPort});
    const PortStatus status = found == marks.end() ? PortStatus::Untested : found->second.status;
    switch (status) {
    case PortStatus::Ok:
        ++progress.ok;
        break;
    case PortStatus::Fault:
        ++progress.fault;
        break;
    case PortStatus::Untested:
        ++progress.untested;
        break;
    }
}

} // namespace

Progress CountProgress(std::span<const PortRef> ports, const LatestMarks& marks) {
    Progress progress;
    for (const PortRef& port : ports) {
        Count(progress, port, marks);
    }
    return progress;
}

std::map<std::int32_t, Progress> CountProgressPerController(std::span<const PortRef> ports,
                                                            const LatestMarks& marks) {
    std::map<std::int32_t, Progress> perController;
    for (const PortRef& port : ports) {
        // The first port of a controller creates its entry with all counts at zero; a controller
        // with no port in `ports` gets no entry.
        Count(perController[port.controller], port, marks);
    }
    return perController;
}

} // namespace lumagrid::commissioning

#pragma once

#include "commissioning/ports.h"
#include "commissioning/record_db.h"

#include <cstdint>
#include <map>
#include <span>
#include <utility>

namespace lumagrid::commissioning {

// The latest mark of each marked port, by (controller, physical port).
using LatestMarks = std::map<std::pair<std::int32_t, std::int32_t>, PortRecord>;

// How far the commissioning of a set of ports is. A fault is a port tested, not a port done: the desk
// says ok, fault and untested apart, and the installation is complete only when every port is marked.
struct Progress {
    std::int32_t ok = 0;
    std::int32_t fault = 0;
    std::int32_t untested = 0;

    std::int32_t total() const { return ok + fault + untested; }
    std::int32_t tested() const { return ok + fault; }
    // Every port has a mark (ok or fault), and there is at least one port.
    bool complete() const { return untested == 0 && total() > 0; }
    bool operator==(const Progress&) const = default;
};

// Counts `ports` by their latest marks; a port without a mark (or marked untested) is untested.
Progress CountProgress(std::span<const PortRef> ports, const LatestMarks& marks);
// The same for the ports of one controller.
std::map<std::int32_t, Progress> CountProgressPerController(std::span<const PortRef> ports,
                                                            const LatestMarks& marks);

} // namespace lumagrid::commissioning

#pragma once

#include "commissioning/current.h"
#include "commissioning/record_db.h"

#include <QIcon>

#include <functional>
#include <optional>

class QTreeWidget;

namespace lumagrid {

// Marks the port tree for the commissioning desk: each port row gets its status as an icon, and a port
// or controller over its fuse limit is drawn red with the figure in its tooltip. The tree's items keep
// their texts; the marks are laid on whatever rows the tree holds (the tree is refilled on every load, so
// the desk calls this again then).
// User-interface thread only.
struct PortStatusMarks {
    // The status recorded for (controller, physical port), nullopt when untested.
    using StatusOf = std::function<std::optional<commissioning::PortStatus>(int controller, int physicalPort)>;

    static QIcon Icon(commissioning::PortStatus status);
    // `physicalOf(controller, portIndex)` turns a row's record into the port's socket (-1: unknown).
    static void Apply(QTreeWidget& tree, const StatusOf& statusOf,
                      const std::function<int(int controller, int portIndex)>& physicalOf,
                      const commissioning::CurrentEstimate& estimate,
                      const commissioning::CurrentSettings& settings);
};

} // namespace lumagrid

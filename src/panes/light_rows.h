#pragma once

#include "document/light_info.h"

#include <cstdint>
#include <vector>

namespace lumagrid {

// One row of the light list: the entry of the current port's light list that it shows, as it was when
// the rows were last rebuilt, with the colour the colour worker last gave it.
struct stItem {
    std::int32_t rowNumber = 0;        // 1-based position when the rows were last rebuilt; gaps after deletes
    std::int32_t controllerNumber = 0; // the document's currentController + 1
    std::int32_t portNumber = 0;       // the current port's socket on its controller, 1-based
    std::int32_t lightNumber = 0;      // the light number of the entry
    std::int32_t color = 0;            // the LightColor of the entry, as a signed 32-bit field

    bool operator==(const stItem&) const = default;
};

// One colour waiting for the colour worker.
struct stColorItem {
    std::int32_t color = 0;       // the LightColor to apply
    std::int32_t refreshList = 0; // bit 0: the list repaints its rows once the colour is applied
    std::int32_t selectedOnly = 0; // 1: the selected rows only ("列表选中项" was checked when queued); 0: all

    bool operator==(const stColorItem&) const = default;
};

constexpr std::int32_t ToField(LightColor color) {
    return static_cast<std::int32_t>(color);
}
constexpr LightColor ToLightColor(std::int32_t field) {
    return static_cast<LightColor>(field);
}

// The rows of the light list and the rows selected in the list control, shared by the user-interface
// thread and the colour worker.
//
// Threads and locks: the document's stateLock guards every field. The user-interface thread is the only
// one that changes the number of rows or the selection (rebuild, deletes, the list's own selection); the
// colour worker only rewrites `color` fields, with the lock held for its whole apply step. The worker
// never reads the list control: `selectedRows` holds the rows of the lights the document has selected
// (what the canvas shows), set by the user-interface thread whenever it rebuilds, clicks or deletes.
struct LightRowTable {
    std::vector<stItem> rows;
    // Indices into `rows` of the rows whose lights the document has selected, ascending.
    std::vector<int> selectedRows;
};

} // namespace lumagrid

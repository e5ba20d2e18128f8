#include "layout_tables.h"

namespace lumagrid::engine {

std::array<CurveTable, 4> LayoutTables::IdentityCurves() {
    // Before a wiring file brings its own curves, table i maps every value to i.
    std::array<CurveTable, 4> tables{};
    for (std::size_t i = 0; i < tables.size(); ++i)
        tables[i].fill(static_cast<std::uint8_t>(i));
    return tables;
}

} // namespace lumagrid::engine

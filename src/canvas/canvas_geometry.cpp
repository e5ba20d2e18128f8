#include "canvas/canvas_geometry.h"

#include <algorithm>
#include <string>

namespace lumagrid::canvas {

Box Box::Spanned(int x0, int y0, int x1, int y1) {
    return {std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
}

CanvasGeometry CanvasGeometry::Make(int cellSize, int columnCount, int lightCount) {
    CanvasGeometry g;
    g.cell = std::max(cellSize, 1);
    g.cols = std::max(columnCount, 1);
    g.count = std::max(lightCount, 0);
    g.rowCount = (g.count + g.cols - 1) / g.cols;
    g.labelDigits = static_cast<int>(std::to_string(g.rowCount * g.cols + 1).size());
    g.leftMargin = g.labelDigits * g.cell / 2;
    g.width = g.leftMargin + g.cols * g.cell + g.cell;
    g.height = g.cell + g.rowCount * g.cell + g.cell;
    return g;
}

Box CanvasGeometry::CellBox(int n) const {
    const int k = n - 1;
    const int r = k / cols;
    const int c = k % cols;
    const int left = leftMargin + c * cell;
    const int top = cell + r * cell;
    return {left, top, left + cell, top + cell};
}

int CanvasGeometry::HitTest(int x, int y) const {
    if (x < leftMargin || x > leftMargin + cols * cell || y < cell || y > cell + rowCount * cell) {
        return -1;
    }
    // Columns round up: the light's column is 1-based here, and x on a cell's left line gives the cell
    // before it.
    const int column = (x - leftMargin) / cell + ((x - leftMargin) % cell != 0 ? 1 : 0);
    const int row = (y - cell) / cell;
    const int n = row * cols + column;
    return (n < 1 || n > count) ? -1 : n;
}

std::vector<std::int32_t> CanvasGeometry::BandNumbers(Box band, int clientWidth, int clientHeight) const {
    if (band.left < leftMargin) {
        band.left = leftMargin + cell / 2;
    }
    if (band.top < cell) {
        band.top = cell + cell / 2;
    }
    band.right = std::min(band.right, clientWidth - cell);
    band.bottom = std::min(band.bottom, clientHeight - cell);

    const int first = HitTest(band.left, band.top);
    const int last = HitTest(band.right, band.bottom);
    std::vector<std::int32_t> numbers;
    if (first == -1 || last == -1) {
        return numbers;
    }
    const int spanRows = (last - first) / cols + 1;
    const int spanCols = (last - first) % cols + 1;
    for (int i = 0; i < spanRows; ++i) {
        for (int j = 0; j < spanCols; ++j) {
            numbers.push_back(first + i * cols + j);
        }
    }
    return numbers;
}

} // namespace lumagrid::canvas

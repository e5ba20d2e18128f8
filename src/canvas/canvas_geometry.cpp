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
    // A point hits the light whose cell box holds it, and nothing else: the row header, the margins and
    // the cells beyond the last light hit nothing.
    if (x < leftMargin || x >= leftMargin + cols * cell || y < cell || y >= cell + rowCount * cell) {
        return -1;
    }
    const int column = (x - leftMargin) / cell;
    const int row = (y - cell) / cell;
    const int n = row * cols + column + 1;
    return n > count ? -1 : n;
}

std::vector<std::int32_t> CanvasGeometry::BandNumbers(Box band, int clientWidth, int clientHeight) const {
    std::vector<std::int32_t> numbers;
    // The band's pixels run from its left/top to its right/bottom inclusive (the corners the pointer was
    // on), clipped to the canvas; a light is taken when the band overlaps any pixel of its cell.
    const int left = std::max(band.left, 0);
    const int top = std::max(band.top, 0);
    const int right = std::min(band.right, clientWidth - 1);
    const int bottom = std::min(band.bottom, clientHeight - 1);
    const int gridRight = leftMargin + cols * cell - 1;
    const int gridBottom = cell + rowCount * cell - 1;
    if (right < leftMargin || left > gridRight || bottom < cell || top > gridBottom || left > right ||
        top > bottom) {
        return numbers;
    }
    const int firstColumn = (std::max(left, leftMargin) - leftMargin) / cell;
    const int lastColumn = (std::min(right, gridRight) - leftMargin) / cell;
    const int firstRow = (std::max(top, cell) - cell) / cell;
    const int lastRow = (std::min(bottom, gridBottom) - cell) / cell;
    for (int row = firstRow; row <= lastRow; ++row) {
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int n = row * cols + column + 1;
            if (n <= count) {
                numbers.push_back(n);
            }
        }
    }
    return numbers;
}

} // namespace lumagrid::canvas

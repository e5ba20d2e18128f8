#pragma once

#include <cstdint>
#include <vector>

// The geometry of the dot canvas, derived afresh from the document's cellSize, columnCount and lightCount
// whenever it is needed. Rectangles are half-open in the window system's manner: right and bottom lie one
// past the last pixel. All divisions truncate toward zero.
namespace lumagrid::canvas {

struct Box {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool IsEmpty() const { return right <= left || bottom <= top; }
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const Box&) const = default;
    // The rectangle spanned by two corners, whatever their order.
    static Box Spanned(int x0, int y0, int x1, int y1);
};

struct CanvasGeometry {
    int cell = 25;       // cell size in pixels
    int cols = 16;       // cells per row
    int count = 0;       // lights of the current port
    int rowCount = 0;    // count / cols, rounded up
    int labelDigits = 1; // characters of rowCount * cols + 1
    int leftMargin = 0;  // labelDigits * cell / 2: the row header
    int width = 0;       // leftMargin + cols * cell + cell
    int height = 0;      // cell + rowCount * cell + cell

    // Values below 1 for the cell size or the columns are taken as 1 (the main window never sets them).
    static CanvasGeometry Make(int cellSize, int columnCount, int lightCount);

    // The box of light n (1 ... count): one cell of the grid, row by row from the top left.
    Box CellBox(int n) const;

    // The light whose cell box holds a canvas point, or -1 (headers, margins, cells without a light).
    int HitTest(int x, int y) const;

    // The lights whose cells the band overlaps, row by row. The band's right and bottom are the last
    // pixels it covers (the corners the pointer was on); it is clipped to a canvas of clientWidth x
    // clientHeight pixels first.
    std::vector<std::int32_t> BandNumbers(Box band, int clientWidth, int clientHeight) const;
};

} // namespace lumagrid::canvas

#pragma once

#include "canvas/canvas_geometry.h"

#include <QImage>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace lumagrid::canvas {

// What one cell of the canvas shows: no light (a white circle), or a light with its colour and selection.
// Bit 31 marks a light, bit 24 its selection, bits 0-23 its red, green and blue as a LightColor has them.
using CellState = std::uint32_t;
inline constexpr CellState kNoLight = 0;
CellState LightCell(std::uint32_t colour, bool selected);

// Draws the cells of the canvas into its back buffer, and only the cells whose state changed since the last
// draw: a cell's picture depends on nothing but its state and its number, so each state is rendered once
// into a cell-sized picture (circle, outlines), the numbers are rendered once per layout into a layer, and
// a cell is drawn by copying its state's picture and laying its number over it. The result is pixel for
// pixel what drawing the circle, the outlines and the number directly into the buffer gives.
// User-interface thread only.
class CellPainter {
public:
    // A new layout: forgets what the buffer shows and renders the numbers of `geometry`'s cells.
    void Reset(const CanvasGeometry& geometry);
    // Draws into `buffer` (32-bit RGB, at least the canvas's size) every cell whose state differs from
    // what was drawn there last. states[n - 1] is the state of light n; it holds geometry.count entries.
    // Returns the number of cells drawn.
    int Draw(QImage& buffer, const std::vector<CellState>& states);

    // The font of the cell numbers for a cell size.
    static QFont NumberFont(int cell);

private:
    const QImage& Sprite(CellState state);
    void CopySprite(QImage& buffer, const Box& box, const QImage& sprite) const;
    void BlendNumber(QImage& buffer, const Box& box) const;

    CanvasGeometry geometry_;
    QImage numbers_; // black numbers on transparent, canvas-sized, premultiplied alpha
    std::vector<CellState> drawn_;
    std::unordered_map<CellState, QImage> sprites_;
};

// A font whose character cell (ascent + descent) is at most `height` pixels, as the window system's
// positive font heights mean it.
QFont FontWithCellHeight(const QString& family, int height);

} // namespace lumagrid::canvas

#pragma once

#include "canvas/canvas_geometry.h"
#include "canvas/cell_painter.h"

#include <QImage>
#include <QWidget>

class QPainter;

#include <cstdint>
#include <vector>

namespace lumagrid {

class CLumagridDoc;

// The grid of numbered dots: one circle per light of the document's current port, filled with the
// light's colour and outlined by its selection. The picture lives in a back buffer that is drawn only when
// the layout changes (RebuildBuffer: headers and cells) or the lights change (DrawCells: the changed
// cells); painting copies the part of it that needs painting to the screen and lays the selection band
// and the keyboard cursor over it there, so that a band drag repaints only the band's edges.
// The canvas takes no mouse input: the pane (CViewpanel) receives it and calls the gesture steps. It
// takes the keyboard focus (Tab, or a press on it) and offers the gestures on a cursor dot.
// User-interface thread only. It reads the document's light lists under the document's stateLock and
// calls the document's operations with it held; it never holds it while showing a message box.
class CCanvas : public QWidget {
    Q_OBJECT

public:
    explicit CCanvas(QWidget* parent = nullptr);

    void SetDocument(CLumagridDoc* document) { document_ = document; }
    CLumagridDoc* document() const { return document_; }

    // The geometry of the current document's grid (cell size, columns, lights).
    canvas::CanvasGeometry Geometry() const;

    // A new back buffer of the canvas's size: black, headers, every cell.
    void RebuildBuffer();
    void DrawHeaders();
    // Redraws the cells whose light, colour or selection changed since they were last drawn.
    void DrawCells();

    int HitTest(int x, int y) const;
    std::vector<std::int32_t> BandNumbers(canvas::Box band) const;

    // Gesture steps, in canvas coordinates.
    void LeftPress(QPoint point);
    void UpdateBand(int x, int y);
    void LeftRelease(int x, int y, bool toggle);
    void RightClick(int x, int y);

    const QImage& backBuffer() const { return backBuffer_; }
    QPoint pressPoint() const { return pressPoint_; }
    bool leftDrag() const { return leftDrag_; }
    canvas::Box band() const { return band_; }
    // Cells drawn by the last DrawCells (what the redraw cost).
    int lastDrawnCells() const { return lastDrawnCells_; }
    // Back buffers built (RebuildBuffer) since construction, for the tests: what a layout change cost.
    int rebuildCount() const { return rebuildCount_; }

    // The picture as the screen shows it: the back buffer with the band over it, and the keyboard cursor
    // while the canvas has the focus.
    QImage Composed() const;

    // The keyboard's cursor dot: the light that Space assigns (Ctrl+Space toggles, Delete removes), moved
    // by the arrows, Home and End. Always a light number of the current grid (1 when it has none).
    int cursorLight() const { return cursorLight_; }
    void SetCursorLight(int n);
    // Moves a canvas larger than its pane so that the keyboard cursor's cell can be seen.
    void BringCursorIntoView();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    std::vector<canvas::CellState> CurrentStates(const canvas::CanvasGeometry& geometry);
    // Runs SelectLights on the current port under stateLock; false when there is no current port.
    bool SelectOnPort(const std::vector<std::int32_t>& numbers, bool toggle);
    void ShowChoosePortMessage();
    // Draws the keyboard cursor and the band (what Composed lays over the back buffer).
    void PaintOverlay(QPainter& painter) const;

    QImage backBuffer_; // null until the first layout
    CLumagridDoc* document_ = nullptr;
    QPoint pressPoint_;
    bool leftDrag_ = false;
    canvas::Box band_;
    canvas::CellPainter cells_;
    int lastDrawnCells_ = 0;
    int rebuildCount_ = 0;
    int cursorLight_ = 1;
};

} // namespace lumagrid

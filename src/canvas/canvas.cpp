/*
 * Paints the grid of numbered lights and turns pointer and keyboard gestures into changes of the
 * document's lights. A gesture is resolved to light numbers, the document is changed under its
 * stateLock, DrawCells brings backBuffer_ up to date, and update() has paintEvent copy it to the
 * screen. The band and the cursor are kept as plain state and drawn at paint time, so moving them
 * needs no cell redrawn. A change of the grid's layout must go through RebuildBuffer, since
 * DrawCells alone only compares cells with what it last drew.
 */
#include "canvas/canvas.h"

#include "document/lumagrid_doc.h"
#include "document/texts.h"
#include "ui/message_box.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>

#include <algorithm>
#include <mutex>

namespace lumagrid {

using canvas::Box;
using canvas::CanvasGeometry;

namespace {

QColor Rgb(int red, int green, int blue) {
    return QColor(red, green, blue);
}

// Passes width and height because a QRect's right() and bottom() are the last pixels inside, while
// a Box's lie one past them.
QRect ToQRect(const Box& box) {
    return {box.left, box.top, box.width(), box.height()};
}

// The pixels a band's one-pixel outline covers, with a pixel to spare on either side of each edge.
QRegion BandEdges(const Box& band) {
    if (band.IsEmpty()) {
        return {};
    }
    // Leaves a frame three pixels thick. For a band from 10 to 50 the outline lies on pixels 10
    // and 49, and the frame covers 9 to 11 and 48 to 50. When the band is too small for a hole,
    // the whole rectangle is repainted.
    const QRect outer = ToQRect(band).adjusted(-1, -1, 1, 1);
    return QRegion(outer).subtracted(QRegion(outer.adjusted(3, 3, -3, -3)));
}

} // namespace

CCanvas::CCanvas(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("canvas"));
    setAccessibleName(QStringLiteral("canvas"));
    setAccessibleDescription(tr("方向键移动光标，空格分配，Ctrl+空格切换选中，Delete 删除"));
    // Like a static control, the canvas lets the pointer through to the pane beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then does not clear the background before paintEvent, which relies on the back buffer
    // covering the whole widget.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(0, 0, 100, 100);
}

// Without a document this is a grid of no lights, so callers get a usable geometry and can test
// count instead of a pointer.
CanvasGeometry CCanvas::Geometry() const {
    if (document_ == nullptr) {
        return CanvasGeometry::Make(1, 1, 0);
    }
    return CanvasGeometry::Make(document_->cellSize, document_->columnCount, document_->lightCount());
}

void CCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The null buffer has size 0 x 0, so the first real size builds it. A new cell size or light
    // count that leaves the widget's size alone is not noticed here.
    if (backBuffer_.size() != size()) {
        RebuildBuffer();
    }
}

void CCanvas::RebuildBuffer() {
    ++rebuildCount_;
    // Clamps the cursor again, as the grid may have shrunk: cursor 40 on a grid of 20 lights moves
    // to 20.
    SetCursorLight(cursorLight_);
    backBuffer_ = QImage(size(), QImage::Format_RGB32);
    backBuffer_.fill(Rgb(0, 0, 0));
    // Marks each cell as not yet drawn, so that DrawCells below fills the new black buffer
    // completely.
    cells_.Reset(Geometry());
    DrawHeaders();
    DrawCells();
}

// Clears the whole buffer, dots included, while cells_ still counts them as drawn. It therefore
// has to run between cells_.Reset and DrawCells, as in RebuildBuffer.
void CCanvas::DrawHeaders() {
    const CanvasGeometry g = Geometry();
    if (backBuffer_.isNull() || document_ == nullptr || g.cell < 2) {
        return;
    }
    backBuffer_.fill(Rgb(0, 0, 0));
    QPainter painter(&backBuffer_);
    painter.setFont(canvas::FontWithCellHeight(QStringLiteral("Courier New"), 2 * qMax(g.cell, 5) / 3));
    painter.setPen(Rgb(255, 0, 255));
    for (int r = 0; r < g.rowCount; ++r) {
        // The label ends at two thirds of the margin, leaving a gap before the dots. With 25-pixel
        // cells and a margin of 37 it ends at 24; with 16 columns the second row is labelled 17.
        const Box box{0, g.cell + r * g.cell, 2 * g.leftMargin / 3, g.cell + (r + 1) * g.cell};
        painter.drawText(ToQRect(box), Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine,
                         QString::number(1 + r * g.cols));
    }
    for (int c = 0; c < g.cols; ++c) {
        const Box box{g.leftMargin + c * g.cell, 0, g.leftMargin + (c + 1) * g.cell, g.cell};
        painter.drawText(ToQRect(box), Qt::AlignCenter | Qt::TextSingleLine, QString::number(c + 1));
    }
}

// Copies the lights into one state per cell, so the lock is released before any painting starts.
// Lights without an entry stay kNoLight, as do all of them when there is no current port. Needs a
// document; DrawCells checks for it.
std::vector<canvas::CellState> CCanvas::CurrentStates(const CanvasGeometry& geometry) {
    std::vector<canvas::CellState> states(static_cast<std::size_t>(geometry.count), canvas::kNoLight);
    std::vector<bool> found(states.size(), false);
    const std::lock_guard guard(document_->stateLock);
    const LightList* lights = document_->GetCurrentLights();
    if (lights == nullptr) {
        return states;
    }
    // The first entry of a light number decides its cell.
    for (const LightInfo& light : *lights) {
        if (light.lightNumber < 1 || light.lightNumber > geometry.count) {
            continue;
        }
        const auto index = static_cast<std::size_t>(light.lightNumber - 1);
        if (!found[index]) {
            found[index] = true;
            states[index] = canvas::LightCell(light.colour, light.selected != 0);
        }
    }
    return states;
}

void CCanvas::DrawCells() {
    // Reset first, so that an early return reports no cells drawn.
    lastDrawnCells_ = 0;
    const CanvasGeometry g = Geometry();
    if (backBuffer_.isNull() || document_ == nullptr || g.cell < 2) {
        return;
    }
    lastDrawnCells_ = cells_.Draw(backBuffer_, CurrentStates(g));
}

int CCanvas::HitTest(int x, int y) const {
    if (document_ == nullptr) {
        return -1;
    }
    return Geometry().HitTest(x, y);
}

std::vector<std::int32_t> CCanvas::BandNumbers(Box band) const {
    if (document_ == nullptr) {
        return {};
    }
    return Geometry().BandNumbers(band, width(), height());
}

void CCanvas::LeftPress(QPoint point) {
    pressPoint_ = point;
    leftDrag_ = true;
}

// Ignored unless LeftPress has started a drag.
void CCanvas::UpdateBand(int x, int y) {
    if (!leftDrag_) {
        return;
    }
    Box band = Box::Spanned(pressPoint_.x(), pressPoint_.y(), x, y);
    if (band.left < 1) {
        band.left = 2;
    }
    if (band.top <= 1) {
        band.top = 2;
    }
    // The band is cut to the canvas. A drag that stays beyond the left edge, say from -30 to -5,
    // gets left 2 and right -5, which counts as empty and selects nothing.
    band.right = qMin(band.right, width());
    band.bottom = qMin(band.bottom, height());
    // Only the old and the new outline change on the screen; the cells inside stay as they are.
    const QRegion dirty = BandEdges(band_) + BandEdges(band);
    band_ = band;
    update(dirty);
}

// The port check and the selection share one lock, so the port cannot go away between them. The
// lock is free again when callers show the message.
bool CCanvas::SelectOnPort(const std::vector<std::int32_t>& numbers, bool toggle) {
    const std::lock_guard guard(document_->stateLock);
    if (document_->GetCurrentLights() == nullptr) {
        return false;
    }
    // The canvas redraws itself; the document tells the light list.
    document_->SelectLights(numbers, toggle, false);
    return true;
}

void CCanvas::LeftRelease(int x, int y, bool toggle) {
    leftDrag_ = false;
    bool noPort = false;
    // Release on the very pixel of the press is a click. If it finds no port, the band step below
    // is skipped, so the message appears once.
    if (document_ != nullptr && QPoint(x, y) == pressPoint_) {
        const int n = HitTest(x, y);
        if (n != -1) {
            noPort = !SelectOnPort({n}, toggle);
            if (!noPort) {
                DrawCells();
            }
        }
        if (!noPort) {
            pressPoint_ = QPoint(0, 0);
        }
    }
    if (!noPort && document_ != nullptr && !band_.IsEmpty()) {
        noPort = !SelectOnPort(BandNumbers(band_), toggle);
        if (!noPort) {
            DrawCells();
        }
    }
    band_ = Box{};
    update();
    if (noPort) {
        ShowChoosePortMessage();
    }
}

void CCanvas::ShowChoosePortMessage() {
    // Shown last, with no lock held: the box runs its own event loop.
    ui::ShowMessageBox(
        this, QString::fromUtf8(kTextChoosePort.data(), static_cast<qsizetype>(kTextChoosePort.size())));
}

void CCanvas::SetCursorLight(int n) {
    const int count = Geometry().count;
    // The upper bound is at least 1 even for an empty grid, because std::clamp needs its bounds in
    // order.
    cursorLight_ = std::clamp(n, 1, std::max(count, 1));
    update();
}

void CCanvas::keyPressEvent(QKeyEvent* event) {
    const CanvasGeometry g = Geometry();
    const bool ctrl = (event->modifiers() & Qt::ControlModifier) != 0;
    switch (event->key()) {
    case Qt::Key_Left:
        SetCursorLight(cursorLight_ - 1);
        return;
    case Qt::Key_Right:
        SetCursorLight(cursorLight_ + 1);
        return;
    case Qt::Key_Up:
        // Up and Down stay put rather than clamp, which would change the column: with 16 columns,
        // Up from light 10 does nothing.
        if (cursorLight_ - g.cols >= 1) {
            SetCursorLight(cursorLight_ - g.cols);
        }
        return;
    case Qt::Key_Down:
        if (cursorLight_ + g.cols <= g.count) {
            SetCursorLight(cursorLight_ + g.cols);
        }
        return;
    case Qt::Key_Home:
        SetCursorLight(1);
        return;
    case Qt::Key_End:
        SetCursorLight(g.count);
        return;
    case Qt::Key_Space:
        // A click on the cursor's dot; with Ctrl a Ctrl+click.
        if (document_ != nullptr && g.count > 0) {
            if (SelectOnPort({cursorLight_}, ctrl)) {
                DrawCells();
                update();
            } else {
                ShowChoosePortMessage();
            }
        }
        return;
    case Qt::Key_Delete:
        // A right click on the cursor's dot.
        if (document_ != nullptr && g.count > 0) {
            // The centre of the cell hits the same light again in RightClick, so both ways of
            // removing share one path.
            const QPoint centre = ToQRect(g.CellBox(cursorLight_)).center();
            RightClick(centre.x(), centre.y());
        }
        return;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
}

void CCanvas::keyReleaseEvent(QKeyEvent* event) {
    QWidget::keyReleaseEvent(event);
    BringCursorIntoView();
}

void CCanvas::BringCursorIntoView() {
    // A canvas larger than its pane is moved, as a right drag would move it, until the cursor's cell shows.
    const QWidget* pane = parentWidget();
    const CanvasGeometry g = Geometry();
    if (pane == nullptr || g.count == 0) {
        return;
    }
    // Moved by pos() into the pane's coordinates, where the comparisons below are made.
    const QRect cell = ToQRect(g.CellBox(cursorLight_)).translated(pos());
    QPoint shift;
    if (cell.right() >= pane->width()) {
        // With a pane 400 wide and a cell ending at pixel 410 the shift is -11, which puts its
        // last pixel at 399.
        shift.rx() = pane->width() - 1 - cell.right();
    }
    // Checked after the right edge and replacing its shift, so a cell wider than the pane shows
    // its left side. Top and bottom work alike.
    if (cell.left() + shift.x() < 0) {
        shift.rx() = -cell.left();
    }
    if (cell.bottom() >= pane->height()) {
        shift.ry() = pane->height() - 1 - cell.bottom();
    }
    if (cell.top() + shift.y() < 0) {
        shift.ry() = -cell.top();
    }
    if (!shift.isNull()) {
        move(pos() + shift);
    }
}

void CCanvas::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // The cursor is drawn only while the canvas has the focus, so gaining or losing it needs a
    // repaint.
    update();
}

void CCanvas::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void CCanvas::RightClick(int x, int y) {
    // HitTest also gives -1 without a document, so the pointer is valid past this check.
    const int n = HitTest(x, y);
    if (n == -1) {
        return;
    }
    {
        const std::lock_guard guard(document_->stateLock);
        const std::int32_t numbers[] = {n};
        document_->RemoveLights(numbers, false);
    }
    DrawCells();
    update();
}

QImage CCanvas::Composed() const {
    const CanvasGeometry g = Geometry();
    const bool showCursor = hasFocus() && document_ != nullptr && g.count > 0 && g.cell >= 2;
    if (backBuffer_.isNull() || document_ == nullptr || (band_.IsEmpty() && !showCursor)) {
        return backBuffer_;
    }
    // The band and the cursor go on a copy: the back buffer never holds them.
    QImage copy = backBuffer_.copy();
    QPainter painter(&copy);
    PaintOverlay(painter);
    return copy;
}

void CCanvas::PaintOverlay(QPainter& painter) const {
    if (document_ == nullptr) {
        return;
    }
    const CanvasGeometry g = Geometry();
    const bool showCursor = hasFocus() && g.count > 0 && g.cell >= 2;
    painter.setBrush(Qt::NoBrush);
    painter.setBackgroundMode(Qt::TransparentMode);
    if (showCursor) {
        // A yellow square around the cursor's cell, a colour the cells never use for an outline.
        const Box box = g.CellBox(cursorLight_);
        painter.setPen(QPen(Rgb(255, 255, 0), 2, Qt::SolidLine));
        // Inset by one pixel so that the two-pixel pen stays inside the cell and does not run into
        // its neighbours.
        painter.drawRect(box.left + 1, box.top + 1, box.width() - 2, box.height() - 2);
    }
    if (!band_.IsEmpty()) {
        painter.setPen(QPen(Rgb(255, 0, 0), 1, Qt::DashDotLine));
        // A one-pixel pen covers one pixel more than the given size, hence the -1; BandEdges
        // counts on this extent.
        painter.drawRect(band_.left, band_.top, band_.width() - 1, band_.height() - 1);
    }
}

void CCanvas::paintEvent(QPaintEvent* event) {
    if (backBuffer_.isNull()) {
        return;
    }
    // Only the region asked for is copied, and the overlay is drawn over it on the screen: a band drag
    // costs its edges, not a copy of the whole buffer per mouse move.
    QPainter painter(this);
    painter.setClipRegion(event->region());
    for (const QRect& rect : event->region()) {
        painter.drawImage(rect, backBuffer_, rect);
    }
    PaintOverlay(painter);
}

} // namespace lumagrid

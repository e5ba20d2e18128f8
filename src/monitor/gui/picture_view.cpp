/*
 * Paints the newest picture in one of two ways, chosen on each paint by how many whole widget
 * pixels a cell gets. With enough room the picture is enlarged into square blocks and a cached
 * overlay masks them into circles; otherwise it is scaled as a plain image. Building the overlay
 * costs a few drawing calls per cell, so it is kept until the cell size, the grid or the lit cells
 * change.
 */
#include "picture_view.h"

#include <QPainter>

#include <algorithm>

namespace lumagrid::monitor {

namespace {
const QColor kPaneBackground(192, 192, 192);
const QColor kLightOutline(192, 192, 192);
} // namespace

PictureView::PictureView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(160, 120);
    // Qt no longer clears the widget before painting, so paintEvent has to cover the whole
    // rectangle itself, which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PictureView::SetPicture(const QImage& cells) {
    // A new frame of the same size changes only colours and keeps the overlay; 0 is never a
    // drawable cell size and so forces a rebuild.
    if (cells.size() != picture_.size())
        overlayCell_ = 0;
    picture_ = cells;
    update();
}

void PictureView::SetLitCells(std::vector<std::uint8_t> lit) {
    lit_ = std::move(lit);
    overlayCell_ = 0;
    update();
}

int PictureView::CellSize() const {
    if (picture_.isNull())
        return 0;
    // Whole-number division: a 150 x 100 grid in a 1000 x 650 widget gives min(6, 6) = 6. A grid
    // larger than the widget gives 0, which leads to the plain drawing.
    return std::min(width() / picture_.width(), height() / picture_.height());
}

void PictureView::BuildOverlay(int cell) {
    const int w = picture_.width();
    const int h = picture_.height();
    overlay_ = QImage(w * cell, h * cell, QImage::Format_ARGB32_Premultiplied);
    overlay_.fill(Qt::black);
    QPainter painter(&overlay_);
    painter.setRenderHint(QPainter::Antialiasing);
    // Lit flags that do not match the picture's size, or are empty, are not indexed at all; every
    // cell then counts as lit.
    const bool wired = lit_.size() == static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The half-pixel inset keeps the one-pixel outline inside its cell: at size 6 the box
            // runs from 0.5 to 5.5 and the pen covers 0 to 6.
            const QRectF box(x * cell + 0.5, y * cell + 0.5, cell - 1.0, cell - 1.0);
            const bool lit = !wired || lit_[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                                            static_cast<std::size_t>(x)] != 0;
            if (lit) {
                // Clear mode cuts a transparent hole in the black, through which the picture
                // shows. The mode must go back to SourceOver before the outline is drawn, or the
                // outline would erase as well.
                painter.setCompositionMode(QPainter::CompositionMode_Clear);
                painter.setPen(Qt::NoPen);
                painter.setBrush(Qt::black);
                painter.drawEllipse(box);
                painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
                painter.setPen(QPen(kLightOutline, 1));
                painter.setBrush(Qt::NoBrush);
            } else {
                painter.setPen(QPen(Qt::black, 1));
                painter.setBrush(Qt::white);
            }
            painter.drawEllipse(box);
        }
    }
    overlayCell_ = cell;
    overlayGrid_ = picture_.size();
}

void PictureView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), kPaneBackground);
    if (picture_.isNull())
        return;
    const int cell = CellSize();
    if (cell >= kMinCircleCell) {
        if (overlayCell_ != cell || overlayGrid_ != picture_.size())
            BuildOverlay(cell);
        const QRect target((width() - picture_.width() * cell) / 2, (height() - picture_.height() * cell) / 2,
                           picture_.width() * cell, picture_.height() * cell);
        painter.drawImage(target, picture_);
        painter.drawImage(target.topLeft(), overlay_);
        return;
    }
    // Large grids: one pixel per cell, scaled to fit and keeping the grid's proportions.
    const double scale = std::min(static_cast<double>(width()) / picture_.width(),
                                  static_cast<double>(height()) / picture_.height());
    const QSizeF size(picture_.width() * scale, picture_.height() * scale);
    const QRectF target(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    // Smoothing is used only when shrinking, where cells must be blended; enlarged cells keep hard
    // edges.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, scale < 1.0);
    painter.drawImage(target, picture_);
}

} // namespace lumagrid::monitor

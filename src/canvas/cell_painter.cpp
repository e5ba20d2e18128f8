#include "canvas/cell_painter.h"

#include "ui/qt_colour.h"

#include <QFontMetrics>
#include <QPainter>

#include <cstring>

namespace lumagrid::canvas {

namespace {

// States never drawn: forces the next Draw to draw the cell.
constexpr CellState kUnknown = 0xFFFFFFFFu;
constexpr CellState kLightBit = 0x80000000u;
constexpr CellState kSelectedBit = 0x01000000u;
// Distinct pictures kept before the cache starts afresh (a port has at most a few thousand lights).
constexpr std::size_t kMaxSprites = 8192;

QColor Rgb(int red, int green, int blue) {
    return QColor(red, green, blue);
}

} // namespace

CellState LightCell(std::uint32_t colour, bool selected) {
    return kLightBit | (selected ? kSelectedBit : 0u) | (colour & 0x00FFFFFFu);
}

QFont FontWithCellHeight(const QString& family, int height) {
    QFont font(family);
    font.setPixelSize(qMax(height, 1));
    const int measured = QFontMetrics(font).height();
    if (measured > height && height > 1) {
        font.setPixelSize(qMax(1, height * height / measured));
    }
    return font;
}

QFont CellPainter::NumberFont(int cell) {
    return FontWithCellHeight(QStringLiteral("幼圆"), cell / 2);
}

void CellPainter::Reset(const CanvasGeometry& geometry) {
    geometry_ = geometry;
    drawn_.assign(static_cast<std::size_t>(geometry.count), kUnknown);
    sprites_.clear();

    numbers_ = QImage(geometry.width, geometry.height, QImage::Format_ARGB32_Premultiplied);
    numbers_.fill(Qt::transparent);
    if (geometry.cell < 2 || numbers_.isNull()) {
        return;
    }
    QPainter painter(&numbers_);
    painter.setFont(NumberFont(geometry.cell));
    painter.setPen(Rgb(0, 0, 0));
    for (int n = 1; n <= geometry.count; ++n) {
        const Box box = geometry.CellBox(n);
        // Clipped to the box, so a number never reaches a neighbouring cell.
        painter.drawText(QRect(box.left, box.top, box.width(), box.height()),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, QString::number(n));
    }
}

const QImage& CellPainter::Sprite(CellState state) {
    const auto found = sprites_.find(state);
    if (found != sprites_.end()) {
        return found->second;
    }
    if (sprites_.size() >= kMaxSprites) {
        sprites_.clear();
    }
    const int cell = geometry_.cell;
    QImage sprite(cell, cell, QImage::Format_RGB32);
    sprite.fill(Rgb(0, 0, 0)); // the canvas background around the circle
    {
        QPainter painter(&sprite);
        // A stroked rectangle covers its size plus the pen: the circle fills the cell's cell x cell pixels.
        const QRect circle(0, 0, cell - 1, cell - 1);
        if ((state & kLightBit) == 0) {
            painter.setPen(QPen(Rgb(0, 0, 0), 1));
            painter.setBrush(Rgb(255, 255, 255));
            painter.drawEllipse(circle);
        } else {
            const bool selected = (state & kSelectedBit) != 0;
            painter.setPen(QPen(Rgb(0, 0, 0), 1));
            painter.setBrush(ui::ToQColor(state)); // a light's state holds its colour's red, green, blue
            painter.drawEllipse(circle);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(selected ? Rgb(0, 255, 0) : Rgb(192, 192, 192), 1, Qt::SolidLine));
            painter.drawEllipse(circle);
            // The gaps of the dotted line are transparent: the solid outline shows through them.
            painter.setPen(QPen(selected ? Rgb(0, 0, 255) : Rgb(255, 0, 0), 1, Qt::DotLine));
            painter.drawEllipse(circle);
        }
    }
    return sprites_.emplace(state, std::move(sprite)).first->second;
}

void CellPainter::CopySprite(QImage& buffer, const Box& box, const QImage& sprite) const {
    const int left = qMax(box.left, 0);
    const int right = qMin(box.right, buffer.width());
    if (right <= left) {
        return;
    }
    const auto bytes = static_cast<std::size_t>(right - left) * 4u;
    for (int y = qMax(box.top, 0); y < qMin(box.bottom, buffer.height()); ++y) {
        const uchar* from =
            sprite.constScanLine(y - box.top) + static_cast<std::size_t>(left - box.left) * 4u;
        std::memcpy(buffer.scanLine(y) + static_cast<std::size_t>(left) * 4u, from, bytes);
    }
}

void CellPainter::BlendNumber(QImage& buffer, const Box& box) const {
    // The numbers are black, so laying one over the cell only darkens: d = d * (255 - alpha) / 255.
    const int right = qMin(qMin(box.right, buffer.width()), numbers_.width());
    const int bottom = qMin(qMin(box.bottom, buffer.height()), numbers_.height());
    for (int y = qMax(box.top, 0); y < bottom; ++y) {
        const auto* layer = reinterpret_cast<const QRgb*>(numbers_.constScanLine(y));
        auto* target = reinterpret_cast<QRgb*>(buffer.scanLine(y));
        for (int x = qMax(box.left, 0); x < right; ++x) {
            const int alpha = qAlpha(layer[x]);
            if (alpha == 0) {
                continue;
            }
            const int keep = 255 - alpha;
            const QRgb d = target[x];
            target[x] = qRgb((qRed(d) * keep + 127) / 255, (qGreen(d) * keep + 127) / 255,
                             (qBlue(d) * keep + 127) / 255);
        }
    }
}

int CellPainter::Draw(QImage& buffer, const std::vector<CellState>& states) {
    if (geometry_.cell < 2 || buffer.isNull()) {
        return 0;
    }
    int drawnCells = 0;
    const std::size_t count = qMin(states.size(), drawn_.size());
    for (std::size_t i = 0; i < count; ++i) {
        if (drawn_[i] == states[i]) {
            continue;
        }
        const Box box = geometry_.CellBox(static_cast<int>(i) + 1);
        CopySprite(buffer, box, Sprite(states[i]));
        BlendNumber(buffer, box);
        drawn_[i] = states[i];
        ++drawnCells;
    }
    return drawnCells;
}

} // namespace lumagrid::canvas

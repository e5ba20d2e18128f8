#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <vector>

namespace lumagrid::monitor {

// The live picture of the installation, scaled to the widget. Cells are drawn as the canvas draws
// lights, circles on black with a grey outline, and cells without a light as white circles; when a cell
// would be smaller than kMinCircleCell pixels the picture is drawn as plain pixels instead.
//
// User-interface thread only.
class PictureView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinCircleCell = 6;

    explicit PictureView(QWidget* parent = nullptr);

    // One pixel per cell.
    void SetPicture(const QImage& cells);
    const QImage& picture() const { return picture_; }
    // Per cell 1 where the wiring has a light; empty when no wiring is known (every cell counts as lit).
    void SetLitCells(std::vector<std::uint8_t> lit);
    // Pixels per cell at the current size; circles are drawn when it is at least kMinCircleCell.
    int CellSize() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildOverlay(int cell);

    QImage picture_;
    std::vector<std::uint8_t> lit_;
    QImage overlay_; // the circles' frame for the current cell size: opaque outside, clear inside lit cells
    int overlayCell_ = 0;
    QSize overlayGrid_;
};

} // namespace lumagrid::monitor

#pragma once

#include "commissioning/camera_check.h"

#include <QWidget>

#include <optional>

namespace lumagrid {
class CCanvas;
namespace commissioning {
class Desk;
}
} // namespace lumagrid

namespace lumagrid::camera {

// The camera check's verdicts over the canvas: every dot of the current port ringed as the check found
// it (green ok, red fault, grey dashed not seen), and the finding in the tooltip of a faulty dot. It lies
// over the canvas and lets the mouse through; it follows the canvas's size and, through the desk's
// notices, the current port.
// User-interface thread only.
class CameraVerdictOverlay : public QWidget {
    Q_OBJECT

public:
    // The overlay of `canvas`, made on first use; it lives as long as the canvas.
    static CameraVerdictOverlay* Of(CCanvas& canvas, commissioning::Desk& desk);
    ~CameraVerdictOverlay() override;

    // Shows the verdicts of `check` (replacing those of an earlier check).
    void SetCheck(const commissioning::CameraCheck& check);
    void Clear();

    // The check's port that is the document's current port, if the check has it.
    const commissioning::CameraPort* CurrentPort() const;
    // The verdict of light n of the current port; nullopt when the check did not look at it.
    std::optional<commissioning::LightVerdict> VerdictOf(std::int32_t light) const;
    // What the tooltip says at `point` (canvas coordinates); empty when nothing.
    QString ToolTipAt(QPoint point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    CameraVerdictOverlay(CCanvas& canvas, commissioning::Desk& desk);

    CCanvas& canvas_;
    commissioning::Desk& desk_;
    int listener_ = 0;
    std::optional<commissioning::CameraCheck> check_;
};

} // namespace lumagrid::camera

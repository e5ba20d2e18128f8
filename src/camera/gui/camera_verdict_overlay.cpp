/*
 * Draws the stored check's verdicts as rings over the canvas and answers tooltip requests from the
 * same data. SetCheck stores a copy and shows the widget; painting and tooltips then both look up
 * the document's current port in that copy, so a change of port needs only a repaint. Events reach
 * it through a filter on the canvas and its parent, since the overlay takes no mouse input itself.
 */
#include "camera/gui/camera_verdict_overlay.h"

#include "camera/gui/camera_texts.h"
#include "canvas/canvas.h"
#include "commissioning/desk.h"
#include "commissioning/ports.h"
#include "document/lumagrid_doc.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace lumagrid::camera {

namespace cm = commissioning;

CameraVerdictOverlay* CameraVerdictOverlay::Of(CCanvas& canvas, cm::Desk& desk) {
    // Found by type among the canvas's direct children; when one exists, `desk` is ignored and the
    // overlay keeps the desk it was made with.
    if (auto* existing = canvas.findChild<CameraVerdictOverlay*>(QString(), Qt::FindDirectChildrenOnly)) {
        return existing;
    }
    return new CameraVerdictOverlay(canvas, desk);
}

CameraVerdictOverlay::CameraVerdictOverlay(CCanvas& canvas, cm::Desk& desk)
    : QWidget(&canvas), canvas_(canvas), desk_(desk) {
    setObjectName(QStringLiteral("cameraVerdictOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(canvas.rect());
    canvas.installEventFilter(this);
    // The canvas lets the mouse through to its pane: the pane gets the tooltip's question.
    if (QWidget* pane = canvas.parentWidget()) {
        pane->installEventFilter(this);
    }
    // Another current port shows its own verdicts.
    listener_ = desk_.AddListener([this](unsigned changes) {
        // The notice is a set of bits, so one call may carry several changes; those with neither
        // of these bits cause no repaint.
        if ((changes & (cm::Desk::kPort | cm::Desk::kWalk)) != 0) {
            update();
        }
    });
    hide();
}

// The listener captures `this`, so it must go before the object does; the desk therefore has to
// outlive the overlay.
CameraVerdictOverlay::~CameraVerdictOverlay() {
    desk_.RemoveListener(listener_);
}

void CameraVerdictOverlay::SetCheck(const cm::CameraCheck& check) {
    check_ = check;
    setGeometry(canvas_.rect());
    show();
    raise();
    update();
}

void CameraVerdictOverlay::Clear() {
    check_.reset();
    hide();
}

// The pointer leads into `check_` and holds only until the next SetCheck or Clear.
const cm::CameraPort* CameraVerdictOverlay::CurrentPort() const {
    const CLumagridDoc* document = canvas_.document();
    if (!check_ || document == nullptr || document->currentController() < 0 || document->currentPort() < 0) {
        return nullptr;
    }
    const auto port = cm::FindPort(*document, document->currentController(), document->currentPort());
    if (!port) {
        return nullptr;
    }
    for (const cm::CameraPort& checked : check_->ports) {
        if (checked.controller == port->controller && checked.physicalPort == port->physicalPort) {
            return &checked;
        }
    }
    return nullptr;
}

std::optional<cm::LightVerdict> CameraVerdictOverlay::VerdictOf(std::int32_t light) const {
    const cm::CameraPort* port = CurrentPort();
    // Lights count from 1 and verdicts from 0: with 50 verdicts, light 50 reads index 49 and light
    // 51 has none.
    if (port == nullptr || light < 1 || static_cast<std::size_t>(light) > port->verdicts.size()) {
        return std::nullopt;
    }
    return port->verdicts[static_cast<std::size_t>(light - 1)];
}

QString CameraVerdictOverlay::ToolTipAt(QPoint point) const {
    const cm::CameraPort* port = CurrentPort();
    const int light = canvas_.HitTest(point.x(), point.y());
    if (port == nullptr || light < 1) {
        return {};
    }
    return Translated(cm::LightText(*port, light));
}

bool CameraVerdictOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &canvas_ && event->type() == QEvent::Resize) {
        setGeometry(canvas_.rect());
    } else if (event->type() == QEvent::ToolTip && check_ && watched->isWidgetType()) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The pane's positions are in its own coordinates and must be mapped before the canvas can
        // be hit-tested.
        const QPoint at =
            watched == &canvas_ ? help->pos() : canvas_.mapFrom(static_cast<QWidget*>(watched), help->pos());
        const QString text = ToolTipAt(at);
        if (!text.isEmpty()) {
            QToolTip::showText(help->globalPos(), text, &canvas_);
            // Handled here, so the watched widget does not answer too; with no text the event goes
            // on to it.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CameraVerdictOverlay::paintEvent(QPaintEvent*) {
    const cm::CameraPort* port = CurrentPort();
    if (port == nullptr) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    const canvas::CanvasGeometry g = canvas_.Geometry();
    // Stops at the shorter of the two: 100 cells with 60 verdicts get 60 rings.
    for (int n = 1; n <= g.count && static_cast<std::size_t>(n) <= port->verdicts.size(); ++n) {
        const canvas::Box box = g.CellBox(n);
        // Inset by half the widest pen: a box 20 wide gets a ring 17 wide, and the 3-pixel red
        // line stays inside the cell.
        const QRectF ring(box.left + 1.5, box.top + 1.5, box.width() - 3.0, box.height() - 3.0);
        switch (port->verdicts[static_cast<std::size_t>(n - 1)]) {
        case cm::LightVerdict::Ok:
            painter.setPen(QPen(QColor(40, 200, 80), 2));
            break;
        case cm::LightVerdict::Fault:
            painter.setPen(QPen(QColor(235, 40, 40), 3));
            break;
        case cm::LightVerdict::NotSeen:
            painter.setPen(QPen(QColor(150, 150, 150), 2, Qt::DashLine));
            break;
        }
        painter.drawEllipse(ring);
    }
}

} // namespace lumagrid::camera

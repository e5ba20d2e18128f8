#include "canvas/viewpanel.h"

#include "canvas/canvas.h"
#include "document/lumagrid_doc.h"
#include "ui/messages.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

#include <mutex>

namespace lumagrid {

CViewpanel::CViewpanel(CLumagridDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), canvas_(new CCanvas(this)) {
    setObjectName(QStringLiteral("CViewpanel"));
    setAccessibleName(QStringLiteral("CViewpanel"));
    setMinimumHeight(40);
}

void CViewpanel::OnInitialUpdate(DocumentViews* views, AttachedViews present) {
    canvas_->setGeometry(0, 0, 100, 100);
    canvas_->show();
    canvas_->SetDocument(&document_);
    Relayout();
    const std::lock_guard guard(document_.stateLock);
    document_.AttachViews(views, present);
}

void CViewpanel::Relayout() {
    const canvas::CanvasGeometry g = canvas_->Geometry();
    const int x = qMax(0, (width() - g.width) / 2);
    const int y = qMax(0, (height() - g.height) / 2);
    canvas_->setGeometry(x, y, g.width, g.height);
    canvas_->update();
    update();
}

void CViewpanel::ShowLight(int n) {
    canvas_->SetCursorLight(n);
    canvas_->BringCursorIntoView();
}

bool CViewpanel::event(QEvent* event) {
    switch (ui::UmEvent::MessageOf(event)) {
    case UM_PORT_CHANGED: {
        // A shown canvas that changes size rebuilds its back buffer as it is resized; one that keeps its
        // size, or is hidden (its resize waits for the show), is rebuilt here: a port change builds it once.
        const QSize before = canvas_->size();
        Relayout();
        if (canvas_->size() == before || !canvas_->isVisible()) {
            canvas_->RebuildBuffer();
        }
        canvas_->update();
        return true;
    }
    case UM_FRAME_CHANGED:
        // The cells are drawn from the lights as they are now, which also answers every redraw request
        // still queued: several of them give one redraw.
        QCoreApplication::removePostedEvents(this, UM_FRAME_CHANGED);
        canvas_->DrawCells();
        canvas_->update();
        return true;
    default:
        return QWidget::event(event);
    }
}

void CViewpanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(192, 192, 192));
}

void CViewpanel::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const bool onCanvas = canvas_->geometry().contains(point);
    if (onCanvas) {
        // The canvas lets the pointer through but takes the keyboard: its cursor follows the press.
        canvas_->setFocus(Qt::MouseFocusReason);
        const QPoint at = point - canvas_->pos();
        if (const int n = canvas_->HitTest(at.x(), at.y()); n != -1) {
            canvas_->SetCursorLight(n);
        }
    }
    if (event->button() == Qt::LeftButton && onCanvas) {
        canvas_->LeftPress(point - canvas_->pos());
    } else if (event->button() == Qt::RightButton && onCanvas) {
        panAnchor_ = point;
        rightDrag_ = true;
        rightMoved_ = false;
    }
    QWidget::mousePressEvent(event);
}

void CViewpanel::mouseMoveEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    if (rightDrag_ && point != panAnchor_) {
        canvas_->move(canvas_->pos() + (point - panAnchor_));
        panAnchor_ = point;
        rightMoved_ = true;
    }
    const QPoint onCanvas = point - canvas_->pos();
    canvas_->UpdateBand(onCanvas.x(), onCanvas.y());
    QWidget::mouseMoveEvent(event);
}

void CViewpanel::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint onCanvas = event->position().toPoint() - canvas_->pos();
    if (event->button() == Qt::LeftButton) {
        canvas_->LeftRelease(onCanvas.x(), onCanvas.y(), (event->modifiers() & Qt::ControlModifier) != 0);
    } else if (event->button() == Qt::RightButton) {
        if (rightDrag_ && !rightMoved_) {
            canvas_->RightClick(onCanvas.x(), onCanvas.y());
        }
        rightDrag_ = false;
    }
    QWidget::mouseReleaseEvent(event);
}

} // namespace lumagrid

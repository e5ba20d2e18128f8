#include "ui/wheel_guard.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QWheelEvent>

namespace lumagrid::ui {

void WheelGuard::Install() {
    if (qApp->findChild<WheelGuard*>(QString(), Qt::FindDirectChildrenOnly) == nullptr) {
        qApp->installEventFilter(new WheelGuard(qApp));
    }
}

bool WheelGuard::Guards(const QWidget* widget) {
    if (widget == nullptr || widget->hasFocus()) {
        return false;
    }
    // A scroll bar is a slider too, and the wheel is its whole point.
    return (qobject_cast<const QAbstractSlider*>(widget) != nullptr && !widget->inherits("QScrollBar")) ||
           qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

bool WheelGuard::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) {
        return false;
    }
    if (event->type() == QEvent::Polish && Guards(widget) && widget->focusPolicy() == Qt::WheelFocus) {
        // The wheel must not hand such a control the focus either.
        widget->setFocusPolicy(Qt::StrongFocus);
        return false;
    }
    if (event->type() == QEvent::Wheel && Guards(widget)) {
        // Not accepted: the application hands the event on to the parent (the scrolling pane).
        event->ignore();
        return true;
    }
    return false;
}

} // namespace lumagrid::ui

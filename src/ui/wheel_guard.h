#pragma once

#include <QObject>

class QWidget;

namespace lumagrid::ui {

// The mouse wheel over a slider, a combo box or a spin box changes it only while it has the keyboard
// focus; otherwise the wheel goes on to what holds it, so that a scrolling pane scrolls instead of a
// slider moving under the pointer (and repainting every controller). The controls keep their click and
// Tab focus but no longer take the focus from the wheel. One guard serves the whole application (the main
// window, its panes and docks, the grey-level window): Install puts it in place once.
// User-interface thread only.
class WheelGuard : public QObject {
    Q_OBJECT

public:
    // Installs the application's guard (once; later calls do nothing).
    static void Install();
    // Whether the wheel turned over `widget` would be taken from it.
    static bool Guards(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QObject* parent) : QObject(parent) {}
};

} // namespace lumagrid::ui

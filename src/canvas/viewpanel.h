#pragma once

#include "document/document_views.h"

#include <QWidget>

namespace lumagrid {

class CCanvas;
class CLumagridDoc;

// The upper pane of the main window: a grey field with the canvas centred in it. It receives every mouse
// message over the pane (the canvas lets them through), turns them into the canvas's gestures, and
// handles the document's UM_PORT_CHANGED (re-centre, resize, redraw) and UM_FRAME_CHANGED (redraw the
// cells). User-interface thread only.
class CViewpanel : public QWidget {
    Q_OBJECT

public:
    CViewpanel(CLumagridDoc& document, QWidget* parent = nullptr);

    // Shows the canvas, lays it out and attaches the document's views: `views` with the windows `present`
    // (the main window then opens the network, answering UM_VIEWS_READY).
    void OnInitialUpdate(DocumentViews* views, AttachedViews present);

    // Sizes the canvas to the grid and centres it in the pane (at 0 on an axis where it does not fit).
    void Relayout();

    // Moves a canvas larger than the pane so that light `n` of the current port shows (the walked
    // light), and makes it the keyboard cursor's light.
    void ShowLight(int n);

    CCanvas* canvas() const { return canvas_; }
    bool rightDrag() const { return rightDrag_; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    CLumagridDoc& document_;
    CCanvas* canvas_;
    bool rightDrag_ = false;
    bool rightMoved_ = false; // the canvas was panned since the right press
    QPoint panAnchor_;
};

} // namespace lumagrid

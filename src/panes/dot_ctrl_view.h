#pragma once

#include "panes/channel_chase.h"
#include "panes/colour_worker.h"
#include "panes/light_rows.h"

#include <QPointer>
#include <QScrollArea>
#include <QTimer>

#include <functional>

class QMenu;

namespace lumagrid {

class CColourPanel;
class CLumagridDoc;
class LightListModel;
class LightListTable;

// The lower-right pane: the list of the current port's lights on the left, the colour panel with the
// automatic channel test on the right. The list mirrors the document's light selection both ways: every
// UM_PORT_CHANGED rebuilds the rows and selects the lights the document has selected, and a mouse click
// in the list makes the list's selection the document's. The colour worker's selected rows are always
// the rows of the lights the document has selected, so that a colour for the selected rows goes to the
// lights the canvas shows selected: a selection made in the list with the keyboard (or a right click)
// stays in the list until a click hands it on. Every colour the operator sets goes on the
// colour worker's queue; the worker writes it into the rows and the light list and has the document
// paint and submit the frame, so that the lights follow a slider drag.
//
// Threads: everything here runs on the user-interface thread except the colour worker
// (ColourWorkerThread), which shares `table_` and the document under the document's stateLock and reaches
// the list only through posted UM_LIST_REFRESH messages. The pane holds stateLock around each of its own
// uses of the rows, the light lists and the document's operations, never while it shows a message box.
class CDotCtrlView : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kIdList = 1004;
    static constexpr int kCmdDeleteSelected = 32779;
    static constexpr int kCmdDeleteAll = 32780;
    static constexpr int kChaseTimerId = 1;

    // Shows the context menu at a global position and returns the chosen action (nullptr: none).
    using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& globalPos)>;

    CDotCtrlView(CLumagridDoc& document, QWidget* parent = nullptr);
    // Stops the colour worker before anything else goes.
    ~CDotCtrlView() override;

    // The pane's initial update: the list's columns, the panel's and the test's starting state, and a new
    // colour worker (an earlier one is stopped first).
    void OnInitialUpdate();

    // --- Colour panel ----------------------------------------------------------------------------
    // Sliders and edits show `color`; nothing is applied.
    void SetPanelColor(LightColor color);
    // Composes the panel's colour (GRAY rule included) and queues it.
    void ApplyPanelColor(int refreshList);
    // Queues a colour for the selected rows ("列表选中项" checked now) or for all rows.
    void QueueColor(LightColor color, int refreshList);
    // The colour worker's step for one queued colour.
    void ApplyQueuedColor(const stColorItem& item) { worker_.ApplyQueuedColor(item); }
    ColourWorkerThread& colourWorker() { return worker_; }

    // The four buttons: "清空", "当前端口", "当前控制器", "所有".
    void OnClear();
    void OnPaintCurrentPort();
    void OnPaintCurrentController();
    void OnPaintAll();

    // --- Light list ------------------------------------------------------------------------------
    // UM_PORT_CHANGED: rows from the current port's light list, the document's selection selected.
    void RebuildRows();
    // "删除选中" and "删除所有".
    void OnDeleteSelected();
    void OnDeleteAll();
    // A copy of the rows as the worker last left them.
    std::vector<stItem> Rows();

    // --- Automatic channel test ----------------------------------------------------------------
    // Button "启动"/"停止".
    void OnStartStop();
    // One step (the test timer's tick).
    void OnChaseStep();
    // kChaseTimerId while the button logic considers a test running, else 0.
    int timerId() const { return timerId_; }
    const QTimer& chaseTimer() const { return chaseTimer_; }
    const ChannelChase& chase() const { return chase_; }

    // --- Seams and parts ---------------------------------------------------------------------------
    void SetMenuRunner(MenuRunner runner) { menuRunner_ = std::move(runner); }
    // The window that gets UM_FRAME_CHANGED after "清空"; by default the main window's canvas pane.
    void SetCanvasTarget(QObject* target) { canvasTarget_ = target; }

    QWidget* form() const { return form_; }
    LightListTable* list() const { return list_; }
    LightListModel* model() const { return model_; }
    CColourPanel* panel() const { return panel_; }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void OnListClick();
    void OnListRightClick(const QPoint& globalPos);
    void OnColorPicked(const QColor& color);
    std::vector<int> SelectedRowIndices() const;
    // Indices of the rows whose lights the document has selected (what the canvas shows selected).
    // Called with stateLock held.
    std::vector<int> RowsOfSelectedLights();
    void SelectRows(const std::vector<int>& indices);
    bool CheckWiringAndNetwork();
    void Message(std::string_view text);
    QObject* CanvasTarget();
    void Relayout(int cx, int cy);
    void ApplyFormSize();

    CLumagridDoc& document_;
    QWidget* form_;
    LightListTable* list_;
    LightListModel* model_;
    CColourPanel* panel_;
    MenuRunner menuRunner_;
    QPointer<QObject> canvasTarget_;

    // The radio group's value: 0 "列表选中项", 1 "列表中所有". Only written to the radios.
    int scopeIndex_ = 1;

    // Captured at the initial update, in pixels of the form.
    int listLeft_ = 0;
    int listTop_ = 0;
    int listWidth_ = 0;
    int listHeight_ = 0;
    int settingWidth_ = 0;
    int settingHeight_ = 0;
    QSize scrollTotal_;
    bool initialised_ = false;

    // The automatic test.
    QTimer chaseTimer_;
    int timerId_ = 0;
    ChannelChase chase_;

    // Guarded by document_.stateLock; see LightRowTable.
    LightRowTable table_;
    // Declared last: destroyed (and so stopped) before the rows it writes.
    ColourWorkerThread worker_;
};

} // namespace lumagrid

#pragma once

#include "camera/camera_source.h"
#include "ui/qt_document_views.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>

class QAction;
class QComboBox;
class QDockWidget;
class QLabel;
class QMenu;
class QSplitter;
class QToolBar;

namespace lumagrid {

class CLumagridDoc;
class CMPanel;
class CommissioningPane;
class CDotCtrlView;
class CPortInfoView;
class CViewpanel;
class StatusLine;
class WorkKeeper;

// The main window: the tool bar (adapter address box, refresh, start/stop, the size and columns boxes of
// the canvas), the menu, the status bar with the opened address, and the three panes in two splitters --
// the canvas above, the port tree and the light list below. It opens the output endpoint through the
// document and closes it directly, first of all when it is asked to close.
// User-interface thread only.
class CMainFrame : public QMainWindow {
    Q_OBJECT

public:
    // Command and control ids, kept as object names.
    static constexpr int kIdAdapterButton = 32771;
    static constexpr int kIdAddressBox = 32772;
    static constexpr int kIdRefresh = 32773;
    static constexpr int kIdStart = 32774;
    static constexpr int kIdStop = 1;
    static constexpr int kIdSizePanel = 32775;
    static constexpr int kIdColumnsPanel = 32776;
    static constexpr int kIdGreyTest = 32782;
    static constexpr int kIdToolBar = 59392;
    static constexpr int kIdStatusBar = 59393;
    static constexpr int kSlotWidth = 120;

    // Lists the local IPv4 addresses for the address box.
    using AdapterSource = std::function<QStringList()>;

    explicit CMainFrame(CLumagridDoc& document, AdapterSource adapters = {}, QWidget* parent = nullptr);
    ~CMainFrame() override;

    // The panes' initial updates, the canvas pane's last: it attaches the document's views, and the
    // document's UM_VIEWS_READY opens the network on the shown address.
    void InitialUpdate();

    CLumagridDoc& document() const { return document_; }
    ui::QtDocumentViews& views() { return views_; }
    QComboBox* addressBox() const { return addressBox_; }
    QComboBox* sizeBox() const;
    QComboBox* columnsBox() const;
    CMPanel* sizePanel() const { return sizePanel_; }
    CMPanel* columnsPanel() const { return columnsPanel_; }
    QToolBar* toolBar() const { return toolBar_; }
    // "视图 > 工具栏" and "视图 > 状态栏".
    QAction* showToolBarAction() const { return showToolBarAction_; }
    QAction* showStatusBarAction() const { return showStatusBarAction_; }
    QAction* refreshAction() const { return refreshAction_; }
    QAction* startStopAction() const { return startStopAction_; }
    QLabel* statusPane() const { return statusPane_; }
    StatusLine* statusLine() const { return statusLine_; }
    WorkKeeper* workKeeper() const { return keeper_; }
    QAction* undoAction() const { return undoAction_; }
    QAction* redoAction() const { return redoAction_; }
    // Brings the status line up to date with the document (its timer does this every 250 ms).
    void RefreshStatus();
    CViewpanel* canvasPane() const { return canvasPane_; }
    CPortInfoView* portTree() const { return portTree_; }
    QWidget* lightListPane() const;
    // The commissioning desk, in a dock at the right beside the light list's colour panel.
    CommissioningPane* commissioningPane() const { return commissioningPane_; }
    QSplitter* outerSplitter() const { return outerSplitter_; }
    QSplitter* innerSplitter() const { return innerSplitter_; }
    const QString& lastAddress() const { return lastAddress_; }
    // Whether the start/stop button shows "停止发送" (output was started and can be stopped).
    bool startStopShowsStop() const { return showsStop_; }
    // The phone page's camera for "调试 > 相机核对…" (empty: none is offered).
    void SetPhoneCamera(camera::CameraOpener opener, std::function<void(int shown, int total)> progress) {
        phoneCamera_ = std::move(opener);
        phoneProgress_ = std::move(progress);
    }
    // "调试 > 相机核对…": opens the camera check's dialog (one at a time).
    void OpenCameraCheck();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenu();
    void BuildToolBar();
    void BuildStatusBar();
    void BuildClient();
    void BuildCommissioningDock();
    void FillToolBarBoxes();

    void OpenOnShownAddress();
    void RefreshAddresses();
    void OnStartStop();
    void ShowStartStopAs(bool stop);
    // Enables the start/stop button and the address box for what the engine can do now.
    void UpdateOutputControls();
    void TakeBoxValue(QComboBox* box, std::int32_t& field, std::int32_t fallback);
    void BuildUndoActions(QMenu* menu);
    void UndoRedo(bool undo);
    void OnWiringLoaded(const std::vector<std::unique_ptr<LayoutInfo>>& nodes);

    CLumagridDoc& document_;
    AdapterSource adapters_;
    ui::QtDocumentViews views_;

    QComboBox* addressBox_ = nullptr;
    QFont frameFont_;
    CMPanel* sizePanel_ = nullptr;
    CMPanel* columnsPanel_ = nullptr;
    QString lastAddress_;
    QToolBar* toolBar_ = nullptr;
    QAction* showToolBarAction_ = nullptr;
    QAction* showStatusBarAction_ = nullptr;
    QAction* refreshAction_ = nullptr;
    QAction* startStopAction_ = nullptr;
    bool showsStop_ = false;
    // Output was started with the start/stop button: the address box stays fixed until it is stopped.
    bool addressHeld_ = false;
    QLabel* statusPane_ = nullptr;
    StatusLine* statusLine_ = nullptr;
    WorkKeeper* keeper_ = nullptr;
    QAction* undoAction_ = nullptr;
    QAction* redoAction_ = nullptr;
    camera::CameraOpener phoneCamera_;
    std::function<void(int, int)> phoneProgress_; // the phone page follows a camera check
    QSplitter* outerSplitter_ = nullptr;
    QSplitter* innerSplitter_ = nullptr;
    CViewpanel* canvasPane_ = nullptr;
    CPortInfoView* portTree_ = nullptr;
    CDotCtrlView* lightListPane_ = nullptr;
    CommissioningPane* commissioningPane_ = nullptr;
    QDockWidget* commissioningDock_ = nullptr;
    QMenu* viewMenu_ = nullptr;
};

} // namespace lumagrid

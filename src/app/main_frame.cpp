#include "app/main_frame.h"

#include "app/about_dialog.h"
#include "app/adapters.h"
#include "app/m_panel.h"
#include "app/send_failure_watch.h"
#include "app/status_line.h"
#include "app/work_keeper.h"
#include "camera/gui/camera_check_dialog.h"
#include "canvas/viewpanel.h"
#include "document/lumagrid_doc.h"
#include "greytest/grey_test_runner.h"
#include "panes/commissioning_pane.h"
#include "panes/dot_ctrl_view.h"
#include "panes/port_info_view.h"
#include "ui/document_watch.h"
#include "ui/messages.h"
#include "ui/wheel_guard.h"

#include <algorithm>

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QFileInfo>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include <mutex>

namespace lumagrid {

namespace {

QIcon Icon(int id) {
    return QIcon(QStringLiteral(":/icons/%1.png").arg(id));
}

// The leading decimal digits of a box entry ("05" gives 5); 0 when there are none.
std::int32_t LeadingNumber(const QString& text) {
    std::int32_t value = 0;
    for (const QChar c : text) {
        if (!c.isDigit() || value > 100'000'000) {
            break;
        }
        value = value * 10 + static_cast<std::int32_t>(c.digitValue());
    }
    return value;
}

constexpr int kToolBarHeight = 40;

} // namespace

CMainFrame::CMainFrame(CLumagridDoc& document, AdapterSource adapters, QWidget* parent)
    : QMainWindow(parent), document_(document),
      adapters_(adapters ? std::move(adapters) : EnumerateAdapters) {
    setObjectName(QStringLiteral("CMainFrame"));
    setWindowTitle(QStringLiteral("Lumagrid V2002"));
    setWindowIcon(Icon(128));
    resize(800, 600);
    // Sliders and boxes in the scrolling panes take the wheel only with the focus.
    ui::WheelGuard::Install();

    BuildMenu();
    BuildStatusBar();
    BuildToolBar();
    BuildClient();
    BuildCommissioningDock();

    keeper_ = new WorkKeeper(document_, this);
    views_.SetMessageParent(this);
    views_.SetFillPortTree([this](const auto& nodes) {
        portTree_->FillPortTree(nodes);
        OnWiringLoaded(nodes);
        commissioningPane_->OnLayoutLoaded();
    });
    views_.SetRunGreyTest([this](CLumagridDoc& doc) { RunGreyTestWindow(doc, this); });
}

CMainFrame::~CMainFrame() {
    // The last change goes to the record before anything closes.
    keeper_->Flush();
    // The panes go after this body; from now on the document (and its colour worker) tells nobody.
    const std::lock_guard guard(document_.stateLock);
    document_.AttachViews(nullptr, {});
}

void CMainFrame::BuildMenu() {
    QMenu* system = menuBar()->addMenu(tr("系统(&S)"));
    QAction* greyTest = system->addAction(tr("65536级亮度测试"));
    greyTest->setObjectName(QString::number(kIdGreyTest));
    // Without stateLock: the test window stays open as long as the operator likes.
    connect(greyTest, &QAction::triggered, this, [this]() { document_.OnGreyTest(); });
    QAction* exitAction = system->addAction(tr("退出(&X)"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    // The view menu shows and hides the bars; they exist by the time the operator opens it.
    QMenu* view = menuBar()->addMenu(tr("视图(&V)"));
    viewMenu_ = view;
    showToolBarAction_ = view->addAction(tr("工具栏(&T)"));
    showToolBarAction_->setObjectName(QStringLiteral("showToolBar"));
    showToolBarAction_->setCheckable(true);
    showToolBarAction_->setChecked(true);
    connect(showToolBarAction_, &QAction::toggled, this, [this](bool on) { toolBar_->setVisible(on); });
    showStatusBarAction_ = view->addAction(tr("状态栏(&S)"));
    showStatusBarAction_->setObjectName(QStringLiteral("showStatusBar"));
    showStatusBarAction_->setCheckable(true);
    showStatusBarAction_->setChecked(true);
    connect(showStatusBarAction_, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });
    BuildUndoActions(view);

    QMenu* help = menuBar()->addMenu(tr("帮助(&H)"));
    QAction* about = help->addAction(tr("关于 Lumagrid(&A)..."));
    connect(about, &QAction::triggered, this, [this]() { CAboutDlg(this).exec(); });
}

void CMainFrame::BuildStatusBar() {
    statusBar()->setObjectName(QString::number(kIdStatusBar));
    statusPane_ = new QLabel(QStringLiteral("IP"));
    statusPane_->setObjectName(QStringLiteral("2"));
    statusPane_->setAccessibleName(QStringLiteral("status"));
    statusPane_->setFixedWidth(100);
    statusBar()->addWidget(statusPane_);
    new SendFailureWatch(document_, statusBar());
    statusLine_ = new StatusLine;
    statusBar()->addWidget(statusLine_, 1);
    // The line follows the document's paint scope, whoever painted (the colour worker too).
    connect(new ui::DocumentWatch(document_, this), &ui::DocumentWatch::changed, this,
            &CMainFrame::RefreshStatus);
    // The tool bar's controls use a copy of the status bar's font.
    frameFont_ = statusBar()->font();
}

void CMainFrame::BuildToolBar() {
    toolBar_ = addToolBar(tr("工具栏"));
    toolBar_->setObjectName(QString::number(kIdToolBar));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The bar can also be hidden from the main window's context menu: the view menu's check follows it
    // however it was shown or hidden (a minimised window does not count as hidden).
    connect(toolBar_, &QToolBar::visibilityChanged, showToolBarAction_, &QAction::setChecked);
    const auto fixButton = [this](QAction* action) {
        if (QWidget* button = toolBar_->widgetForAction(action)) {
            button->setFixedSize(kToolBarHeight, kToolBarHeight);
            button->setAccessibleName(action->text());
        }
    };

    // Slot 0: the adapter picture, a button without a command, so it stays disabled.
    QAction* adapter = toolBar_->addAction(Icon(314), tr("网络"));
    adapter->setObjectName(QString::number(kIdAdapterButton));
    adapter->setEnabled(false);
    fixButton(adapter);

    // Slot 1: the address box in a slot of 120 pixels.
    auto* addressSlot = new QWidget;
    addressSlot->setFixedSize(kSlotWidth, kToolBarHeight);
    addressBox_ = new QComboBox(addressSlot);
    addressBox_->setObjectName(QString::number(kIdAddressBox));
    addressBox_->setAccessibleName(QStringLiteral("IP"));
    addressBox_->setFont(frameFont_);
    addressBox_->setInsertPolicy(QComboBox::NoInsert);
    addressBox_->setGeometry(5, 8, 110, 20);
    toolBar_->addWidget(addressSlot);
    connect(addressBox_, &QComboBox::activated, this, &CMainFrame::OpenOnShownAddress);
    connect(addressBox_, &QComboBox::currentTextChanged, this, &CMainFrame::UpdateOutputControls);

    // Slot 2: refresh.
    refreshAction_ = toolBar_->addAction(Icon(312), tr("刷新"));
    refreshAction_->setObjectName(QString::number(kIdRefresh));
    refreshAction_->setToolTip(tr("刷新地址"));
    connect(refreshAction_, &QAction::triggered, this, &CMainFrame::RefreshAddresses);
    fixButton(refreshAction_);

    // The start/stop button beside refresh: stops the output and starts it again.
    startStopAction_ = toolBar_->addAction(Icon(311), tr("开始发送"));
    connect(startStopAction_, &QAction::triggered, this, &CMainFrame::OnStartStop);
    ShowStartStopAs(false);
    fixButton(startStopAction_);

    // Slots 3 and 4: the canvas's cell size and columns.
    sizePanel_ = new CMPanel(kIdSizePanel, ui::kMsgSizeChosen, tr("大小:"), this);
    sizePanel_->setFixedSize(kSlotWidth, kToolBarHeight);
    sizePanel_->LayOut(frameFont_);
    toolBar_->addWidget(sizePanel_);
    columnsPanel_ = new CMPanel(kIdColumnsPanel, ui::kMsgColumnsChosen, tr("列数:"), this);
    columnsPanel_->setFixedSize(kSlotWidth, kToolBarHeight);
    columnsPanel_->LayOut(frameFont_);
    toolBar_->addWidget(columnsPanel_);

    FillToolBarBoxes();
}

void CMainFrame::FillToolBarBoxes() {
    const QStringList addresses = adapters_();
    addressBox_->addItems(addresses);
    if (!addresses.isEmpty()) {
        addressBox_->setCurrentIndex(0);
    }
    sizeBox()->addItem(QStringLiteral("01"));
    for (int k = 1; k <= 5; ++k) {
        sizeBox()->addItem(QStringLiteral("%1").arg(5 * k, 2, 10, QLatin1Char('0')));
    }
    for (int k = 1; k <= 5; ++k) {
        columnsBox()->addItem(QString::number(1 << (2 + k)));
    }
    // 25 and 16: the document's initial cellSize and columnCount. Choosing them here sends nothing.
    sizeBox()->setCurrentIndex(5);
    columnsBox()->setCurrentIndex(1);
    UpdateOutputControls();
}

void CMainFrame::BuildClient() {
    // At creation the client height is that of the 800 x 600 window; the canvas gets all but 220 pixels.
    const int h = 600 - menuBar()->sizeHint().height() - statusBar()->sizeHint().height() - kToolBarHeight;

    outerSplitter_ = new QSplitter(Qt::Vertical, this);
    outerSplitter_->setObjectName(QStringLiteral("outerSplitter"));
    outerSplitter_->setChildrenCollapsible(false);
    canvasPane_ = new CViewpanel(document_, outerSplitter_);
    canvasPane_->setMinimumHeight(40);

    innerSplitter_ = new QSplitter(Qt::Horizontal, outerSplitter_);
    innerSplitter_->setObjectName(QStringLiteral("innerSplitter"));
    innerSplitter_->setChildrenCollapsible(false);
    portTree_ = new CPortInfoView(document_, innerSplitter_);
    // Narrower than this the tree's controls stop following the width and the pane scrolls.
    portTree_->setMinimumWidth(CPortInfoView::kMinWidth + portTree_->verticalScrollBar()->sizeHint().width());
    connect(portTree_, &CPortInfoView::wiringRefused, this,
            [this](const QString& path, const QString& reason) {
                statusLine_->ShowNote({});
                statusLine_->ShowRefused(QFileInfo(path).fileName(), reason);
            });
    lightListPane_ = new CDotCtrlView(document_, innerSplitter_);

    // Like static splitters, the first row and column keep their size and the last ones take the rest.
    outerSplitter_->setStretchFactor(0, 0);
    outerSplitter_->setStretchFactor(1, 1);
    outerSplitter_->setSizes({h - 220, 220});
    innerSplitter_->setStretchFactor(0, 0);
    innerSplitter_->setStretchFactor(1, 1);
    // The light list pane shows its whole form where the window allows it; the tree needs less.
    innerSplitter_->setSizes({250, 550});
    setCentralWidget(outerSplitter_);
}

void CMainFrame::BuildCommissioningDock() {
    auto* dock = new QDockWidget(tr("调试"), this);
    commissioningDock_ = dock;
    dock->setObjectName(QStringLiteral("commissioningDock"));
    dock->setAccessibleName(tr("调试"));
    // The desk's controls scroll inside the pane (its readout, progress and buttons stay at the top), so
    // that in a small window the dock gives way to the panes beside it instead of pushing them out of
    // reach; the light list and the port tree keep the widths their controls need.
    commissioningPane_ = new CommissioningPane(document_, dock);
    dock->setWidget(commissioningPane_);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    commissioningPane_->Install(*this, canvasPane_, portTree_->tree());
    QAction* cameraCheck = commissioningPane_->menu()->addAction(tr("相机核对…"));
    cameraCheck->setObjectName(QStringLiteral("cameraCheckAction"));
    connect(cameraCheck, &QAction::triggered, this, &CMainFrame::OpenCameraCheck);
    // Every commissioning command brings the desk into view (with the focus, so that its walk keys work).
    for (QAction* command : commissioningPane_->menu()->actions()) {
        connect(command, &QAction::triggered, this, [this, dock]() {
            if (dock->isHidden()) {
                dock->show();
                commissioningPane_->setFocus();
            }
        });
    }
    QAction* showDock = dock->toggleViewAction();
    showDock->setText(tr("调试"));
    viewMenu_->addAction(showDock);
    // The canvas shows the walked light, once it has laid out the walked port (its layout is posted).
    connect(commissioningPane_, &CommissioningPane::walkedLightShown, canvasPane_, &CViewpanel::ShowLight,
            Qt::QueuedConnection);
}

void CMainFrame::InitialUpdate() {
    views_.SetTarget(ViewId::Canvas, canvasPane_);
    views_.SetTarget(ViewId::LightListPane, lightListPane_);
    views_.SetTarget(ViewId::MainWindow, this);

    portTree_->OnInitialUpdate();
    // The light list starts its colour worker here, before the canvas pane attaches the document's views.
    lightListPane_->OnInitialUpdate();
    AttachedViews present;
    present.canvas = true;
    present.portTree = true;
    present.lightList = true;
    present.mainWindow = true;
    canvasPane_->OnInitialUpdate(&views_, present);
}

QWidget* CMainFrame::lightListPane() const {
    return lightListPane_;
}

QComboBox* CMainFrame::sizeBox() const {
    return sizePanel_->box();
}

QComboBox* CMainFrame::columnsBox() const {
    return columnsPanel_->box();
}

bool CMainFrame::event(QEvent* event) {
    switch (ui::UmEvent::MessageOf(event)) {
    case UM_VIEWS_READY:
        OpenOnShownAddress();
        return true;
    case ui::kMsgSizeChosen:
        TakeBoxValue(sizeBox(), document_.cellSize, 1);
        return true;
    case ui::kMsgColumnsChosen:
        TakeBoxValue(columnsBox(), document_.columnCount, 16);
        return true;
    default:
        return QMainWindow::event(event);
    }
}

void CMainFrame::TakeBoxValue(QComboBox* box, std::int32_t& field, std::int32_t fallback) {
    const std::int32_t value = LeadingNumber(box->currentText());
    field = value > 0 ? value : fallback;
    // The canvas alone is told; the light list does not depend on the layout of the dots.
    views_.PostMessage(ViewId::Canvas, UM_PORT_CHANGED, 0, 0);
}

void CMainFrame::OpenOnShownAddress() {
    const QString address = addressBox_->currentText();
    if (document_.OpenNetwork(address.toStdString()) == 0) {
        lastAddress_ = address;
        statusPane_->setText(address);
    }
    ShowStartStopAs(document_.networkOpen());
    statusLine_->ShowOutput(document_.networkOpen(), address);
}

void CMainFrame::RefreshAddresses() {
    const QStringList addresses = adapters_();
    addressBox_->clear();
    if (addresses.isEmpty()) {
        UpdateOutputControls();
        return;
    }
    addressBox_->addItems(addresses);
    int found = -1;
    for (int i = 0; i < addresses.size(); ++i) {
        if (addresses[i].startsWith(lastAddress_, Qt::CaseInsensitive)) {
            found = i;
            break;
        }
    }
    addressBox_->setCurrentIndex(found);
    UpdateOutputControls();
}

void CMainFrame::OnStartStop() {
    if (!showsStop_) {
        if (document_.OpenNetwork(addressBox_->currentText().toStdString()) == 0) {
            // Output started here holds the address until it is stopped here.
            addressHeld_ = true;
            ShowStartStopAs(true);
            statusLine_->ShowOutput(true, addressBox_->currentText());
        }
        return;
    }
    ShowStartStopAs(false);
    document_.CloseNetwork();
    statusLine_->ShowOutput(false, {});
}

void CMainFrame::BuildUndoActions(QMenu* menu) {
    menu->addSeparator();
    undoAction_ = menu->addAction(tr("撤销(&U)"));
    undoAction_->setObjectName(QStringLiteral("undo"));
    undoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(undoAction_, &QAction::triggered, this, [this]() { UndoRedo(true); });
    redoAction_ = menu->addAction(tr("重做(&R)"));
    redoAction_->setObjectName(QStringLiteral("redo"));
    redoAction_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(redoAction_, &QAction::triggered, this, [this]() { UndoRedo(false); });
}

void CMainFrame::UndoRedo(bool undo) {
    bool done = false;
    {
        const std::lock_guard guard(document_.stateLock);
        done = undo ? document_.Undo() : document_.Redo();
    }
    if (done) {
        statusLine_->ShowNote(undo ? tr("已撤销") : tr("已重做"));
    } else {
        statusLine_->ShowNote(undo ? tr("没有可撤销的操作") : tr("没有可重做的操作"));
    }
}

void CMainFrame::OnWiringLoaded(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) {
    // The port tree's path box holds the file that was just loaded (a refused one never comes here: the
    // tree says so through wiringRefused).
    const QString name = QFileInfo(portTree_->pathEdit()->text()).fileName();
    statusLine_->ShowNote({});
    int ports = 0;
    int lights = 0;
    for (const auto& controller : nodes) {
        for (const auto& port : controller->children) {
            ++ports;
            lights += port->count;
        }
    }
    statusLine_->ShowWiring(name, static_cast<int>(nodes.size()), ports, lights);
    statusLine_->ShowNote(keeper_->OnLoaded(portTree_->pathEdit()->text()));
}

void CMainFrame::RefreshStatus() {
    const bool desk = commissioningPane_->session().mode() != commissioning::Session::Mode::Idle;
    const CLumagridDoc::PaintScope scope = document_.lastPaintScope();
    // Before the first paint the frame is the load's full white, unless it was cleared (or the desk
    // put back a cleared one): the line says which by looking at what goes out.
    bool allWhite = false;
    if (scope == CLumagridDoc::PaintScope::None && !desk) {
        const std::vector<std::uint8_t> frame = document_.engine.CopyFrame();
        allWhite = !frame.empty() && std::ranges::all_of(frame, [](std::uint8_t b) { return b == 0xFF; });
    }
    statusLine_->ShowScope(scope, desk, allWhite);
}

void CMainFrame::ShowStartStopAs(bool stop) {
    showsStop_ = stop;
    startStopAction_->setObjectName(QString::number(stop ? kIdStop : kIdStart));
    startStopAction_->setIcon(Icon(stop ? 313 : 311));
    // The button starts and stops what goes out to the lights.
    startStopAction_->setText(stop ? tr("停止发送") : tr("开始发送"));
    startStopAction_->setToolTip(stop ? tr("停止向灯发送画面") : tr("开始向灯发送画面"));
    if (QWidget* button = toolBar_->widgetForAction(startStopAction_)) {
        button->setAccessibleName(startStopAction_->text());
    }
    if (!stop) {
        addressHeld_ = false;
    }
    UpdateOutputControls();
}

void CMainFrame::UpdateOutputControls() {
    // Both follow what the engine can be asked to do: running output can always be stopped, and an open
    // needs an address to open on. The box is free whenever it has an address to offer, except while
    // output started by the button holds it.
    const bool haveAddress = !addressBox_->currentText().isEmpty();
    startStopAction_->setEnabled(showsStop_ || haveAddress);
    addressBox_->setEnabled(addressBox_->count() > 0 && !addressHeld_);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The endpoint closes before the window and its panes go away.
    document_.CloseNetwork();
    QMainWindow::closeEvent(event);
}

void CMainFrame::OpenCameraCheck() {
    if (auto* open = findChild<camera::CameraCheckDialog*>()) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto* dialog = new camera::CameraCheckDialog(document_, commissioningPane_->desk(), canvasPane_->canvas(),
                                                 phoneCamera_, this);
    dialog->SetProgressListener(phoneProgress_);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->show();
}

} // namespace lumagrid

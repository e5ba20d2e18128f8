#include "app/main_frame.h"

#include "app/about_dialog.h"
#include "app/adapters.h"
#include "app/grey_test_runner.h"
#include "app/light_list_pane.h"
#include "app/m_panel.h"
#include "canvas/viewpanel.h"
#include "document/lumagrid_doc.h"
#include "panes/commissioning_pane.h"
#include "panes/port_info_view.h"
#include "ui/messages.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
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

    BuildMenu();
    BuildStatusBar();
    BuildToolBar();
    BuildClient();
    BuildCommissioningDock();

    views_.SetMessageParent(this);
    views_.SetFillPortTree([this](const auto& nodes) {
        portTree_->FillPortTree(nodes);
        commissioningPane_->OnLayoutLoaded();
    });
    views_.SetRunGreyTest([this](CLumagridDoc& doc) { RunGreyTestWindow(doc, this); });
}

CMainFrame::~CMainFrame() {
    // The panes go after this body; from now on the document (and its colour worker) tells nobody.
    const std::lock_guard guard(document_.stateLock);
    document_.AttachViews(nullptr, {});
}

void CMainFrame::BuildMenu() {
    QMenu* system = menuBar()->addMenu(QStringLiteral("系统(&S)"));
    QAction* greyTest = system->addAction(QStringLiteral("65536级亮度测试"));
    greyTest->setObjectName(QString::number(kIdGreyTest));
    // Without stateLock: the test window stays open as long as the operator likes.
    connect(greyTest, &QAction::triggered, this, [this]() { document_.OnGreyTest(); });
    QAction* exitAction = system->addAction(QStringLiteral("退出(&X)"));
    connect(exitAction, &QAction::triggered, this, &QWidget::close);

    // The view menu shows and hides the bars; they exist by the time the operator opens it.
    QMenu* view = menuBar()->addMenu(QStringLiteral("视图(&V)"));
    QAction* showToolBar = view->addAction(QStringLiteral("工具栏(&T)"));
    showToolBar->setCheckable(true);
    showToolBar->setChecked(true);
    connect(showToolBar, &QAction::toggled, this, [this](bool on) { toolBar_->setVisible(on); });
    QAction* showStatusBar = view->addAction(QStringLiteral("状态栏(&S)"));
    showStatusBar->setCheckable(true);
    showStatusBar->setChecked(true);
    connect(showStatusBar, &QAction::toggled, this, [this](bool on) { statusBar()->setVisible(on); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("帮助(&H)"));
    QAction* about = help->addAction(QStringLiteral("关于 Lumagrid(&A)..."));
    connect(about, &QAction::triggered, this, [this]() { CAboutDlg(this).exec(); });
}

void CMainFrame::BuildStatusBar() {
    statusBar()->setObjectName(QString::number(kIdStatusBar));
    statusPane_ = new QLabel(QStringLiteral("IP"));
    statusPane_->setObjectName(QStringLiteral("2"));
    statusPane_->setAccessibleName(QStringLiteral("status"));
    statusPane_->setFixedWidth(100);
    statusBar()->addWidget(statusPane_);
    // The tool bar's controls use a copy of the status bar's font.
    frameFont_ = statusBar()->font();
}

void CMainFrame::BuildToolBar() {
    toolBar_ = addToolBar(QStringLiteral("工具栏"));
    toolBar_->setObjectName(QString::number(kIdToolBar));
    toolBar_->setMovable(false);
    toolBar_->setFloatable(false);
    toolBar_->setIconSize(QSize(32, 32));
    toolBar_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    const auto fixButton = [this](QAction* action) {
        if (QWidget* button = toolBar_->widgetForAction(action)) {
            button->setFixedSize(kToolBarHeight, kToolBarHeight);
            button->setAccessibleName(action->text());
        }
    };

    // Slot 0: the adapter picture, a button without a command, so it stays disabled.
    QAction* adapter = toolBar_->addAction(Icon(314), QStringLiteral("网络"));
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

    // Slot 2: refresh.
    refreshAction_ = toolBar_->addAction(Icon(312), QStringLiteral("刷新"));
    refreshAction_->setObjectName(QString::number(kIdRefresh));
    refreshAction_->setToolTip(QStringLiteral("刷新地址"));
    connect(refreshAction_, &QAction::triggered, this, &CMainFrame::RefreshAddresses);
    fixButton(refreshAction_);

    // The start/stop button beside refresh: stops the output and starts it again.
    startStopAction_ = toolBar_->addAction(Icon(311), QStringLiteral("接收"));
    connect(startStopAction_, &QAction::triggered, this, &CMainFrame::OnStartStop);
    ShowStartStopAs(false);
    fixButton(startStopAction_);

    // Slots 3 and 4: the canvas's cell size and columns.
    sizePanel_ = new CMPanel(kIdSizePanel, ui::kMsgSizeChosen, QStringLiteral("大小:"), this);
    sizePanel_->setFixedSize(kSlotWidth, kToolBarHeight);
    sizePanel_->LayOut(frameFont_);
    toolBar_->addWidget(sizePanel_);
    columnsPanel_ = new CMPanel(kIdColumnsPanel, ui::kMsgColumnsChosen, QStringLiteral("列数:"), this);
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
    portTree_->setMinimumWidth(40);
    lightListPane_ = CreateLightListPane(document_, innerSplitter_);

    // Like static splitters, the first row and column keep their size and the last ones take the rest.
    outerSplitter_->setStretchFactor(0, 0);
    outerSplitter_->setStretchFactor(1, 1);
    outerSplitter_->setSizes({h - 220, 220});
    innerSplitter_->setStretchFactor(0, 0);
    innerSplitter_->setStretchFactor(1, 1);
    innerSplitter_->setSizes({400, 400});
    setCentralWidget(outerSplitter_);
}

void CMainFrame::BuildCommissioningDock() {
    auto* dock = new QDockWidget(tr("调试"), this);
    dock->setObjectName(QStringLiteral("commissioningDock"));
    dock->setAccessibleName(tr("调试"));
    commissioningPane_ = new CommissioningPane(document_, dock);
    dock->setWidget(commissioningPane_);
    addDockWidget(Qt::RightDockWidgetArea, dock);
    commissioningPane_->Install(*this, canvasPane_, portTree_->tree());
}

void CMainFrame::InitialUpdate() {
    views_.SetTarget(ViewId::Canvas, canvasPane_);
    views_.SetTarget(ViewId::LightListPane, LightListPaneExists() ? lightListPane_ : nullptr);
    views_.SetTarget(ViewId::MainWindow, this);

    portTree_->OnInitialUpdate();
    InitialUpdateLightListPane(lightListPane_);
    AttachedViews present;
    present.canvas = true;
    present.portTree = true;
    present.lightList = LightListPaneExists();
    present.mainWindow = true;
    canvasPane_->OnInitialUpdate(&views_, present);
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
    ShowStartStopAs(document_.engine.networkOpen.load());
}

void CMainFrame::RefreshAddresses() {
    const QStringList addresses = adapters_();
    addressBox_->clear();
    if (addresses.isEmpty()) {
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
}

void CMainFrame::OnStartStop() {
    if (!showsStop_) {
        if (document_.OpenNetwork(addressBox_->currentText().toStdString()) == 0) {
            ShowStartStopAs(true);
            addressBox_->setEnabled(false);
        }
        return;
    }
    ShowStartStopAs(false);
    document_.engine.CloseEndpoint();
    addressBox_->setEnabled(true);
}

void CMainFrame::ShowStartStopAs(bool stop) {
    showsStop_ = stop;
    startStopAction_->setObjectName(QString::number(stop ? kIdStop : kIdStart));
    startStopAction_->setIcon(Icon(stop ? 313 : 311));
    startStopAction_->setText(stop ? QStringLiteral("停止") : QStringLiteral("接收"));
    startStopAction_->setToolTip(stop ? QStringLiteral("停止接收") : QStringLiteral("开始接收"));
    if (QWidget* button = toolBar_->widgetForAction(startStopAction_)) {
        button->setAccessibleName(startStopAction_->text());
    }
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // The endpoint closes before the window and its panes go away.
    document_.engine.CloseEndpoint();
    QMainWindow::closeEvent(event);
}

} // namespace lumagrid

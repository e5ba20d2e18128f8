#include "panes/port_info_view.h"

#include "document/lumagrid_doc.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressDialog>
#include <QPushButton>
#include <QTreeWidget>

#include <mutex>

namespace lumagrid {

namespace {

// Item data of a tree item: the document's record it stands for.
constexpr int kRecordRole = Qt::UserRole;

const LayoutInfo* RecordOf(const QTreeWidgetItem* item) {
    if (item == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const LayoutInfo*>(item->data(0, kRecordRole).value<quintptr>());
}

QString DefaultFileChooser(QWidget* parent) {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), QStringLiteral("Pix Files(*.lpx)"));
}

} // namespace

CPortInfoView::CPortInfoView(CLumagridDoc& document, QWidget* parent)
    : QScrollArea(parent), document_(document), chooser_(DefaultFileChooser), form_(new QWidget),
      pathEdit_(new QLineEdit(form_)), chooseButton_(new QPushButton(QStringLiteral(".."), form_)),
      groupBox_(new QGroupBox(tr("布线"), form_)), tree_(new QTreeWidget(form_)) {
    setObjectName(QStringLiteral("CPortInfoView"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);

    // Dialog template 315: 228 x 199 dialog units, 9 pt dialog font.
    const ui::DialogUnits units(ui::DialogFont());
    form_->setFont(ui::DialogFont());
    form_->resize(units.x(228), units.y(199));

    // The group box comes first so that the edit and the button lie above its frame.
    groupBox_->setObjectName(QString::number(kIdGroupBox));
    groupBox_->setAccessibleName(groupBox_->title());
    groupBox_->setGeometry(units.rect(2, 2, 223, 33));
    groupBox_->lower();

    pathEdit_->setObjectName(QString::number(kIdPathEdit));
    pathEdit_->setAccessibleName(tr("布线文件"));
    pathEdit_->setGeometry(units.rect(7, 14, 175, 14));

    chooseButton_->setObjectName(QString::number(kIdChooseButton));
    chooseButton_->setAccessibleName(chooseButton_->text());
    chooseButton_->setGeometry(units.rect(186, 14, 18, 14));
    connect(chooseButton_, &QPushButton::clicked, this, &CPortInfoView::OnChooseFile);

    tree_->setObjectName(QString::number(kIdTree));
    tree_->setAccessibleName(tr("端口"));
    tree_->setGeometry(units.rect(4, 37, 221, 100));
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->viewport()->installEventFilter(this);
    tree_->installEventFilter(this);
    // The keyboard moves the current item without a click: a port reached that way becomes the
    // document's current port, as a click on it would make it. A mouse press moves it too, but there the
    // release does the choosing, once.
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (!pointerDown_) {
            ChoosePort(RecordOf(item));
        }
    });

    setWidget(form_);
}

void CPortInfoView::OnInitialUpdate() {
    const QRect group = groupBox_->geometry();
    groupLeft_ = group.left();
    groupTop_ = group.top();
    groupHeight_ = group.height();
    treeWidth_ = tree_->width();
    treeHeight_ = tree_->height();
    // Expand buttons, connecting lines from the root, and the selection kept visible without focus.
    tree_->setRootIsDecorated(true);
    tree_->setItemsExpandable(true);
    tree_->setAllColumnsShowFocus(true);
    initialised_ = true;
    Relayout(viewport()->width(), viewport()->height());
}

void CPortInfoView::FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) {
    tree_->clear();
    int controllerNumber = 0;
    for (const auto& controller : nodes) {
        ++controllerNumber;
        auto* controllerItem = new QTreeWidgetItem(tree_, {tr("%1号控制器").arg(controllerNumber)});
        controllerItem->setData(0, kRecordRole,
                                QVariant::fromValue(reinterpret_cast<quintptr>(controller.get())));
        for (const auto& port : controller->children) {
            // The socket's own number, which the installer plugs into: empty ports before it count.
            const int portNumber = port->physicalPort >= 0 ? port->physicalPort + 1 : port->portIndex + 1;
            auto* portItem =
                new QTreeWidgetItem(controllerItem, {tr("输出口_%1(%2)").arg(portNumber).arg(port->count)});
            portItem->setData(0, kRecordRole, QVariant::fromValue(reinterpret_cast<quintptr>(port.get())));
        }
        controllerItem->setExpanded(true);
    }
}

const LayoutInfo* CPortInfoView::PortAt(const QPoint& viewportPoint) const {
    // Only the row counts: the point is moved into the first column, so the indent, the expand button and
    // the blank space right of the label all hit the row's item.
    const QPoint inRow(tree_->header()->sectionViewportPosition(0), viewportPoint.y());
    const LayoutInfo* record = RecordOf(tree_->itemAt(inRow));
    if (record == nullptr || record->kind == LayoutInfo::kController) {
        return nullptr;
    }
    return record;
}

bool CPortInfoView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tree_ && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
            ChoosePort(RecordOf(tree_->currentItem()));
        }
    }
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonPress) {
        pointerDown_ = true;
    }
    if (watched == tree_->viewport() && event->type() == QEvent::MouseButtonRelease) {
        pointerDown_ = false;
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton) {
            OnTreeClick(mouse->position().toPoint());
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

void CPortInfoView::OnTreeClick(const QPoint& viewportPoint) {
    ChoosePort(PortAt(viewportPoint));
}

void CPortInfoView::ChoosePort(const LayoutInfo* record) {
    if (record == nullptr || record->kind == LayoutInfo::kController) {
        return;
    }
    const std::lock_guard guard(document_.stateLock);
    document_.SelectPort(*record);
}

void CPortInfoView::OnChooseFile() {
    if (loading_) {
        return;
    }
    const QString path = chooser_(this);
    if (path.isEmpty()) {
        return;
    }
    StartLoad(path);
}

bool CPortInfoView::OpenWiring(const QString& path) {
    return StartLoad(path);
}

CPortInfoView::~CPortInfoView() {
    if (loader_.joinable()) {
        loader_.join();
    }
}

bool CPortInfoView::StartLoad(const QString& path) {
    pathEdit_->setText(path);
    const std::string encoded = QFile::encodeName(path).toStdString();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() <= kBackgroundLoadBytes) {
        return FinishLoad(path, engine::OutputEngine::PrepareLayout(encoded));
    }
    loading_ = true;
    chooseButton_->setEnabled(false);
    if (progress_ == nullptr) {
        progress_ = new QProgressDialog(this);
        progress_->setObjectName(QStringLiteral("loadProgress"));
        progress_->setAccessibleName(tr("正在读取布线文件"));
        progress_->setWindowTitle(QString::fromUtf8(ui::kMessageBoxTitle));
        progress_->setCancelButton(nullptr);
        progress_->setRange(0, 0); // the read has no steps to count: a busy bar
        progress_->setMinimumDuration(0);
        progress_->setAutoClose(false);
        progress_->setAutoReset(false);
    }
    progress_->setLabelText(tr("正在读取布线文件") + QStringLiteral("\n") + path);
    progress_->show();
    if (loader_.joinable()) {
        loader_.join();
    }
    loadingPath_ = path;
    loader_ = std::jthread([this, encoded] {
        engine::PreparedLayout layout = engine::OutputEngine::PrepareLayout(encoded);
        {
            const std::lock_guard guard(resultLock_);
            result_ = std::move(layout);
        }
        // Queued to the user-interface thread; dropped by Qt if the pane is gone by then.
        QMetaObject::invokeMethod(this, "OnLoadFinished", Qt::QueuedConnection);
    });
    return true;
}

void CPortInfoView::OnLoadFinished() {
    std::optional<engine::PreparedLayout> layout;
    {
        const std::lock_guard guard(resultLock_);
        layout.swap(result_);
    }
    if (layout) {
        FinishLoad(loadingPath_, std::move(*layout));
    }
}

bool CPortInfoView::FinishLoad(const QString& path, engine::PreparedLayout&& layout) {
    loading_ = false;
    chooseButton_->setEnabled(true);
    if (progress_ != nullptr) {
        progress_->hide();
    }
    if (!layout.ok) {
        // Nothing changes: the path box goes back to the file in use, and the reader says why (the words
        // lumagrid-cli inspect uses).
        pathEdit_->setText(loadedPath_);
        const QString reason = QString::fromStdString(layout.error);
        emit wiringRefused(path, reason);
        ui::ShowMessageBox(this, tr("布线文件未加载：") + QStringLiteral("\n") + path + QStringLiteral(": ") +
                                     reason);
        return false;
    }
    {
        const std::lock_guard guard(document_.stateLock);
        document_.InstallWiring(std::move(layout));
    }
    loadedPath_ = path;
    pathEdit_->setText(path);
    return true;
}

void CPortInfoView::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    Relayout(viewport()->width(), viewport()->height());
}

void CPortInfoView::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    Relayout(viewport()->width(), viewport()->height());
}

void CPortInfoView::Relayout(int cx, int cy) {
    if (!initialised_ || !isVisible()) {
        return;
    }
    if (cx < kMinWidth) {
        // Too narrow to shrink the controls: the pane scrolls instead.
        SetScrollTotal(kMinWidth, groupHeight_);
        return;
    }
    const int w = cx - 5;
    groupBox_->setGeometry(groupLeft_, groupTop_, w, groupHeight_);

    QRect button = chooseButton_->geometry();
    button.moveLeft(groupLeft_ + cx - 15 - button.width());
    chooseButton_->setGeometry(button);

    QRect edit = pathEdit_->geometry();
    edit.setWidth(qMax(0, button.left() - 10 - edit.left()));
    pathEdit_->setGeometry(edit);

    const int h = cy - groupHeight_;
    if (h < treeHeight_) {
        SetScrollTotal(w, treeHeight_ + groupHeight_);
    } else {
        tree_->resize(w, h);
        SetScrollTotal(w, cy);
    }
}

void CPortInfoView::SetScrollTotal(int width, int height) {
    form_->resize(width, height);
}

} // namespace lumagrid

#include "panes/commissioning_pane.h"

#include "commissioning/ports.h"
#include "commissioning/report.h"
#include "document/lumagrid_doc.h"
#include "document/texts.h"
#include "panes/port_status_marks.h"
#include "panes/readout_window.h"
#include "ui/document_watch.h"
#include "ui/message_box.h"
#include "ui/qt_colour.h"
#include "ui/text_box_keys.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QSpinBox>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cmath>
#include <ctime>
#include <mutex>
#include <utility>

namespace lumagrid {

namespace cm = commissioning;

namespace {

template <typename Box> Box* Named(Box* box, const QString& objectName, const QString& accessibleName) {
    box->setObjectName(objectName);
    box->setAccessibleName(accessibleName);
    return box;
}

} // namespace

CommissioningPane::CommissioningPane(CLumagridDoc& document, QWidget* parent)
    : QWidget(parent), document_(document), desk_(document) {
    setObjectName(QStringLiteral("commissioningPane"));
    setAccessibleName(tr("调试"));
    setFocusPolicy(Qt::StrongFocus);
    // The walk's own steps: the desk says when to stop (play ends at the port's last light).
    autoStep_ = new QTimer(this);
    connect(autoStep_, &QTimer::timeout, this, [this]() { desk_.Tick(); });
    // Marks another program makes in the record, and its presence, have no event in this process.
    auto* recordWatch = new QTimer(this);
    recordWatch->setInterval(2000);
    connect(recordWatch, &QTimer::timeout, this, [this]() { desk_.WatchRecord(); });
    recordWatch->start();
    // The estimate follows the frame being sent, whoever painted it (the colour panel too), and the
    // desk's listeners (the phones) hear of a port the operator chose.
    connect(new ui::DocumentWatch(document_, this), &ui::DocumentWatch::changed, this, [this]() {
        desk_.OnDocumentChanged();
        FollowWhenMoved();
    });
    readoutWindow_ = new ReadoutWindow(*this);
    BuildControls();
    BuildActions();
    deskListener_ = desk_.AddListener([this](unsigned changes) { OnDeskChanged(changes); });
    ConnectDeskInputs();
    LoadSettings();
    RefreshAll();
}

CommissioningPane::~CommissioningPane() {
    // The watched windows may outlive the desk, or go first: either way no event reaches a half-gone desk.
    if (treeViewport_ != nullptr) {
        treeViewport_->removeEventFilter(this);
    }
    if (canvasPane_ != nullptr) {
        canvasPane_->removeEventFilter(this);
    }
    SaveSettings();
}

void CommissioningPane::BuildControls() {
    auto* outer = new QVBoxLayout(this);
    readout_ = Named(new QLabel(this), QStringLiteral("readout"), tr("读数"));
    QFont big = readout_->font();
    big.setBold(true);
    readout_->setFont(big);
    readout_->setAlignment(Qt::AlignCenter);
    readout_->setMinimumHeight(64);
    // The text is fitted to the width the dock gives, never the other way round.
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    readout_->setFrameShape(QFrame::StyledPanel);
    readout_->setTextFormat(Qt::PlainText);
    outer->addWidget(readout_);
    progress_ = Named(new QLabel(this), QStringLiteral("progress"), tr("进度"));
    QFont bold = progress_->font();
    bold.setBold(true);
    progress_->setFont(bold);
    progress_->setTextFormat(Qt::PlainText);
    outer->addWidget(progress_);

    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("commissioningScroll"));
    scroll->setAccessibleName(tr("调试"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    scroll->setWidget(body);
    outer->addWidget(scroll, 1);

    column->addWidget(BuildWalkGroup(body));
    column->addWidget(BuildPatternGroup(body));
    column->addWidget(BuildRecordGroup(body));
    column->addWidget(BuildCurrentGroup(body));
    column->addStretch(1);
}

QWidget* CommissioningPane::BuildWalkGroup(QWidget* body) {
    auto* walk = Named(new QGroupBox(tr("走查"), body), QStringLiteral("walkGroup"), tr("走查"));
    auto* walkForm = new QFormLayout(walk);
    walkForm->setRowWrapPolicy(QFormLayout::WrapLongRows); // a narrow dock puts fields under labels
    colourButton_ = Named(new QPushButton(tr("颜色"), walk), QStringLiteral("walkColour"), tr("走查颜色"));
    connect(colourButton_, &QPushButton::clicked, this, [this]() {
        const QColor chosen = QColorDialog::getColor(walkColour_, this, tr("走查颜色"));
        if (chosen.isValid()) {
            walkColour_ = chosen;
            desk_.SetWalkOptions(WalkOptionsFromControls());
        }
    });
    walkForm->addRow(tr("颜色:"), colourButton_);
    dimLevel_ = Named(new QSpinBox(walk), QStringLiteral("dimLevel"), tr("其余灯亮度"));
    dimLevel_->setRange(0, 255);
    walkForm->addRow(tr("其余灯亮度:"), dimLevel_);
    fill_ = Named(new QCheckBox(tr("填充 (点亮 1 至 i)"), walk), QStringLiteral("fillWalk"), tr("填充走查"));
    walkForm->addRow(fill_);
    stepInterval_ = Named(new QSpinBox(walk), QStringLiteral("stepInterval"), tr("自动步进间隔"));
    stepInterval_->setRange(40, 10000);
    stepInterval_->setSuffix(tr(" ms"));
    stepInterval_->setValue(500);
    walkForm->addRow(tr("自动步进间隔:"), stepInterval_);
    return walk;
}

QWidget* CommissioningPane::BuildPatternGroup(QWidget* body) {
    auto* patterns = Named(new QGroupBox(tr("图案"), body), QStringLiteral("patternGroup"), tr("图案"));
    auto* patternForm = new QFormLayout(patterns);
    patternForm->setRowWrapPolicy(QFormLayout::WrapLongRows); // a narrow dock puts fields under labels
    patternScope_ = Named(new QComboBox(patterns), QStringLiteral("patternScope"), tr("图案范围"));
    patternScope_->addItems({tr("当前端口"), tr("当前控制器"), tr("全部")});
    patternForm->addRow(tr("范围:"), patternScope_);
    whiteLevel_ = Named(new QSpinBox(patterns), QStringLiteral("whiteLevel"), tr("全白亮度"));
    whiteLevel_->setRange(1, 255);
    whiteLevel_->setValue(255);
    patternForm->addRow(tr("全白亮度:"), whiteLevel_);
    legend_ = Named(new QLabel(patterns), QStringLiteral("portLegend"), tr("端口颜色图例"));
    legend_->setTextFormat(Qt::RichText);
    QString legend;
    for (std::size_t port = 0; port < cm::PortPalette().size(); ++port) {
        legend += QStringLiteral("<span style=\"background:%1\">&nbsp;&nbsp;&nbsp;</span>&nbsp;%2 ")
                      .arg(ui::ToQColor(cm::PortPalette()[port]).name())
                      .arg(port + 1);
        if (port % 8 == 7) {
            legend += QStringLiteral("<br/>");
        }
    }
    legend_->setText(legend);
    legend_->setToolTip(tr("端口颜色图例"));
    patternForm->addRow(tr("端口:"), legend_);
    return patterns;
}

QWidget* CommissioningPane::BuildRecordGroup(QWidget* body) {
    auto* record = Named(new QGroupBox(tr("记录"), body), QStringLiteral("recordGroup"), tr("记录"));
    auto* recordForm = new QFormLayout(record);
    recordForm->setRowWrapPolicy(QFormLayout::WrapLongRows); // a narrow dock puts fields under labels
    portStatus_ = Named(new QLabel(record), QStringLiteral("portStatus"), tr("端口状态"));
    // The status carries the note typed on a phone or at the laptop: always plain text, never markup
    // (a QLabel would otherwise guess, and rich text loads images named in it).
    portStatus_->setTextFormat(Qt::PlainText);
    portStatus_->setWordWrap(true);
    recordForm->addRow(tr("状态:"), portStatus_);
    counted_ = Named(new QSpinBox(record), QStringLiteral("countedLights"), tr("实数灯数"));
    counted_->setRange(0, 99999);
    counted_->setSpecialValueText(tr("同布线"));
    recordForm->addRow(tr("实数灯数:"), counted_);
    note_ = Named(new QLineEdit(record), QStringLiteral("note"), tr("备注"));
    recordForm->addRow(tr("备注:"), note_);
    operator_ = Named(new QLineEdit(record), QStringLiteral("operatorName"), tr("操作员"));
    recordForm->addRow(tr("操作员:"), operator_);
    const auto line = [record](const QString& name, const QString& accessible) {
        auto* label = Named(new QLabel(record), name, accessible);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText); // a path and the record's own words
        return label;
    };
    controllerProgress_ = line(QStringLiteral("controllerProgress"), tr("控制器进度"));
    recordForm->addRow(controllerProgress_);
    recordStatus_ = line(QStringLiteral("recordStatus"), tr("记录文件"));
    recordStatus_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    recordForm->addRow(recordStatus_);
    markProblem_ = line(QStringLiteral("markProblem"), tr("记录未保存"));
    markProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    markProblem_->setStyleSheet(QStringLiteral("color: #c00000"));
    markProblem_->hide();
    recordForm->addRow(markProblem_);
    return record;
}

QWidget* CommissioningPane::BuildCurrentGroup(QWidget* body) {
    auto* power = Named(new QGroupBox(tr("电流估算"), body), QStringLiteral("currentGroup"), tr("电流估算"));
    auto* powerForm = new QFormLayout(power);
    powerForm->setRowWrapPolicy(QFormLayout::WrapLongRows); // a narrow dock puts fields under labels
    current_ = Named(new QLabel(power), QStringLiteral("currentEstimate"), tr("电流估算"));
    current_->setWordWrap(true);
    current_->setTextFormat(Qt::PlainText);
    powerForm->addRow(current_);
    const auto milliamps = [power](const QString& name, const QString& label, double max) {
        auto* box = Named(new QDoubleSpinBox(power), name, label);
        box->setRange(0.1, max);
        box->setDecimals(1);
        box->setSuffix(QStringLiteral(" mA"));
        return box;
    };
    milliampsPerChannel_ = milliamps(QStringLiteral("milliampsPerChannel"), tr("每通道电流"), 1000.0);
    portLimit_ = milliamps(QStringLiteral("portLimit"), tr("端口限值"), 1.0e6);
    controllerLimit_ = milliamps(QStringLiteral("controllerLimit"), tr("控制器限值"), 1.0e7);
    powerForm->addRow(tr("每通道电流 (满亮度):"), milliampsPerChannel_);
    powerForm->addRow(tr("端口限值:"), portLimit_);
    powerForm->addRow(tr("控制器限值:"), controllerLimit_);
    return power;
}

QAction* CommissioningPane::MakeAction(const QString& text, const QString& name,
                                       const QList<QKeySequence>& keys) {
    auto* made = new QAction(text, this);
    made->setObjectName(name);
    if (!keys.isEmpty()) {
        made->setShortcuts(keys);
        // The desk's keys work wherever the focus is in the main window (Install adds them there), except
        // in a text box while the operator types (ui::TextBoxKeys gives them to the box).
        made->setShortcutContext(Qt::WindowShortcut);
        addAction(made);
    }
    return made;
}

void CommissioningPane::BuildActions() {
    walkAction_ = MakeAction(tr("逐灯走查"), QStringLiteral("walk"));
    connect(walkAction_, &QAction::triggered, this, [this]() { StartWalk(false); });
    fillAction_ = MakeAction(tr("填充走查"), QStringLiteral("fillWalk"));
    connect(fillAction_, &QAction::triggered, this, [this]() { StartWalk(true); });
    markOkAction_ =
        MakeAction(tr("标记为正常"), QStringLiteral("markOk"),
                   {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
    connect(markOkAction_, &QAction::triggered, this, [this]() { MarkOk(); });
    markFaultAction_ =
        MakeAction(tr("标记为故障…"), QStringLiteral("markFault"), {QKeySequence(Qt::CTRL | Qt::Key_F)});
    connect(markFaultAction_, &QAction::triggered, this, [this]() { MarkFault(); });
    nextUntestedAction_ = MakeAction(tr("下一个未测端口"), QStringLiteral("nextUntested"));
    connect(nextUntestedAction_, &QAction::triggered, this, [this]() { NextUntested(); });
    exportAction_ = MakeAction(tr("导出报告…"), QStringLiteral("exportReport"));
    connect(exportAction_, &QAction::triggered, this, [this]() { ExportReport(); });
    leaveAction_ = MakeAction(tr("退出调试"), QStringLiteral("leave"), {QKeySequence(Qt::Key_Escape)});
    connect(leaveAction_, &QAction::triggered, this, &CommissioningPane::Escape);
    fullScreenAction_ =
        MakeAction(tr("全屏显示"), QStringLiteral("fullScreenReadout"), {QKeySequence(Qt::Key_F11)});
    connect(fullScreenAction_, &QAction::triggered, this,
            [this]() { SetFullScreenReadout(!readoutWindow_->isVisible()); });
    autoStepAction_ = MakeAction(tr("开始/暂停"), QStringLiteral("autoStep"));
    connect(autoStepAction_, &QAction::triggered, this, &CommissioningPane::ToggleAutoStep);
    BuildButtons();
    BuildMenu();
}

QPushButton* CommissioningPane::ButtonFor(QAction* action, const QString& name, QWidget* parent) {
    auto* button = Named(new QPushButton(action->text(), parent), name, action->text());
    // In the Tab order, but a click leaves the focus where it was: the pane (or the canvas) keeps the keys.
    button->setFocusPolicy(Qt::TabFocus);
    connect(button, &QPushButton::clicked, action, &QAction::trigger);
    return button;
}

void CommissioningPane::BuildButtons() {
    // The buttons of the pane trigger the same actions as the menu and the keys.
    auto* buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("deskButtons"));
    auto* grid = new QVBoxLayout(buttons);
    grid->setContentsMargins(0, 0, 0, 0);
    const auto row = [&](std::initializer_list<std::pair<QAction*, QString>> entries) {
        auto* line = new QHBoxLayout;
        for (const auto& [a, name] : entries) {
            line->addWidget(ButtonFor(a, name, buttons));
        }
        grid->addLayout(line);
    };
    row({{walkAction_, QStringLiteral("walkButton")},
         {fillAction_, QStringLiteral("fillButton")},
         {autoStepAction_, QStringLiteral("autoStepButton")}});
    row({{markOkAction_, QStringLiteral("markOkButton")},
         {markFaultAction_, QStringLiteral("markFaultButton")}});
    row({{nextUntestedAction_, QStringLiteral("nextUntestedButton")},
         {fullScreenAction_, QStringLiteral("fullScreenButton")}});
    row({{exportAction_, QStringLiteral("exportButton")}, {leaveAction_, QStringLiteral("leaveButton")}});
    auto* patternRow = new QHBoxLayout;
    auto* patternRow2 = new QHBoxLayout;
    for (const cm::PatternEntry& pattern : cm::Patterns()) {
        const QString text = QCoreApplication::translate(cm::kDeskTextContext, pattern.name.data());
        QAction* entry = MakeAction(text, QStringLiteral("pattern%1").arg(static_cast<int>(pattern.pattern)));
        connect(entry, &QAction::triggered, this, [this, p = pattern.pattern]() { ShowPattern(p); });
        patternActions_.push_back(entry);
        (static_cast<int>(pattern.pattern) < 3 ? patternRow : patternRow2)
            ->addWidget(ButtonFor(entry, entry->objectName() + QStringLiteral("Button"), buttons));
    }
    grid->addLayout(patternRow);
    grid->addLayout(patternRow2);
    static_cast<QVBoxLayout*>(layout())->insertWidget(2, buttons);
}

void CommissioningPane::BuildMenu() {
    menu_ = new QMenu(tr("调试"), this);
    menu_->setObjectName(QStringLiteral("commissioningMenu"));
    menu_->addAction(walkAction_);
    menu_->addAction(fillAction_);
    QMenu* patterns = menu_->addMenu(tr("图案"));
    patterns->setObjectName(QStringLiteral("patternMenu"));
    for (QAction* entry : patternActions_) {
        patterns->addAction(entry);
    }
    menu_->addSeparator();
    menu_->addAction(markOkAction_);
    menu_->addAction(markFaultAction_);
    menu_->addAction(nextUntestedAction_);
    menu_->addSeparator();
    menu_->addAction(fullScreenAction_);
    menu_->addAction(exportAction_);
    menu_->addAction(leaveAction_);
}

void CommissioningPane::Install(QMainWindow& window, QWidget* canvasPane, QTreeWidget* portTree) {
    QMenuBar* bar = window.menuBar();
    const QList<QAction*> menus = bar->actions();
    bar->insertMenu(menus.isEmpty() ? nullptr : menus.back(), menu_);
    // The desk's keys work wherever the focus is in the window (the port tree, the light list, a floating
    // dock's window too); a text box keeps them while the operator types in it.
    window.addActions(actions());
    new ui::TextBoxKeys(window, actions(), this);
    portTree_ = portTree;
    canvasPane_ = canvasPane;
    if (portTree != nullptr) {
        // A click on a port row makes it current (the tree's own handler runs first): the walk or the
        // pattern follows it once that click has been handled.
        treeViewport_ = portTree->viewport();
        treeViewport_->installEventFilter(this);
    }
    if (canvasPane != nullptr) {
        // The canvas takes the keys once clicked; the desk's shortcuts work there too.
        if (canvasPane->focusPolicy() == Qt::NoFocus) {
            canvasPane->setFocusPolicy(Qt::ClickFocus);
        }
        canvasPane->installEventFilter(this);
        for (QAction* a : actions()) {
            canvasPane->addAction(a);
        }
    }
    RefreshTreeMarks();
}

bool CommissioningPane::eventFilter(QObject* watched, QEvent* event) {
    if (treeViewport_ != nullptr && watched == treeViewport_ && event->type() == QEvent::MouseButtonRelease) {
        QTimer::singleShot(0, this, &CommissioningPane::FollowCurrentPort);
    }
    if (watched == canvasPane_ && event->type() == QEvent::KeyPress &&
        desk_.session().mode() != cm::Session::Mode::Idle) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (HandleKey(key->key(), key->modifiers(), key->text())) {
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void CommissioningPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Only the desk's own label: a resize also comes while the window's other panes are going away.
    FitReadout();
}

void CommissioningPane::keyPressEvent(QKeyEvent* event) {
    // A key a text box of the pane did not use comes here too: typing never walks or marks.
    if (ui::TextBoxKeys::IsTextBox(QApplication::focusWidget()) ||
        !HandleKey(event->key(), event->modifiers(), event->text())) {
        QWidget::keyPressEvent(event);
    }
}

bool CommissioningPane::HandleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (HandleCommandKey(key, modifiers)) {
        return true;
    }
    if (modifiers.testFlag(Qt::ControlModifier) || desk_.session().mode() != cm::Session::Mode::Walk) {
        return false;
    }
    return HandleWalkKey(key, text);
}

bool CommissioningPane::HandleCommandKey(int key, Qt::KeyboardModifiers modifiers) {
    const bool ctrl = modifiers.testFlag(Qt::ControlModifier);
    if (ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        MarkOk();
        return true;
    }
    if (ctrl && key == Qt::Key_F) {
        MarkFault();
        return true;
    }
    if (key == Qt::Key_F11) {
        SetFullScreenReadout(!readoutWindow_->isVisible());
        return true;
    }
    if (key == Qt::Key_Escape) {
        Escape();
        return true;
    }
    return false;
}

bool CommissioningPane::HandleWalkKey(int key, const QString& text) {
    switch (key) {
    case Qt::Key_Right:
        StepBy(+1);
        return true;
    case Qt::Key_Left:
        StepBy(-1);
        return true;
    case Qt::Key_PageDown:
        StepBy(+10);
        return true;
    case Qt::Key_PageUp:
        StepBy(-10);
        return true;
    case Qt::Key_Home:
        JumpTo(1);
        return true;
    case Qt::Key_End:
        JumpTo(desk_.session().port().lightCount);
        return true;
    case Qt::Key_Space:
        ToggleAutoStep();
        return true;
    case Qt::Key_Backspace:
        typedNumber_.chop(1);
        RefreshAll();
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!typedNumber_.isEmpty()) {
            JumpTo(std::exchange(typedNumber_, {}).toInt());
        }
        return true;
    default:
        break;
    }
    if (text.size() == 1 && text[0].isDigit() && typedNumber_.size() < 6) {
        typedNumber_ += text;
        RefreshAll();
        return true;
    }
    return false;
}

void CommissioningPane::Escape() {
    // A number being typed goes first; then the walk or pattern.
    if (!typedNumber_.isEmpty()) {
        typedNumber_.clear();
        RefreshAll();
    } else {
        Leave();
    }
}

cm::Session::WalkOptions CommissioningPane::WalkOptionsFromControls() const {
    cm::Session::WalkOptions options;
    options.colour = ui::FromQColor(walkColour_);
    options.dimLevel = static_cast<std::uint8_t>(dimLevel_->value());
    options.fill = fill_->isChecked();
    return options;
}

bool CommissioningPane::Tell(const cm::DeskResult& result) {
    // A scope without lights is no question for the operator: nothing happens, as before.
    if (!result.done() && result.reason != cm::Reason::NothingToShow) {
        ui::ShowMessageBox(this, Say(desk_.Text(result)));
    }
    return result.done();
}

bool CommissioningPane::StartWalk(bool fill) {
    const cm::DeskResult result = desk_.StartWalk(fill);
    if (result.reason == cm::Reason::NoPortChosen) {
        return Tell(result);
    }
    typedNumber_.clear();
    setFocus(Qt::OtherFocusReason);
    RefreshAll();
    return result.done();
}

bool CommissioningPane::ShowPattern(cm::Pattern pattern) {
    const cm::DeskResult result = desk_.ShowPattern(pattern);
    if (result.reason == cm::Reason::NoPortChosen) {
        return Tell(result);
    }
    setFocus(Qt::OtherFocusReason);
    RefreshAll();
    return result.done();
}

void CommissioningPane::Leave() {
    typedNumber_.clear();
    desk_.Leave();
    SetFullScreenReadout(false);
    RefreshAll();
}

void CommissioningPane::FollowCurrentPort() {
    desk_.FollowCurrentPort();
}

void CommissioningPane::FollowWhenMoved() {
    // However the operator chose another port (a click, the arrow keys in the tree, the canvas), the walk
    // or pattern goes there, so that the next mark is for the port the operator is looking at.
    const auto current = desk_.CurrentPort();
    if (current && desk_.session().mode() != cm::Session::Mode::Idle &&
        !(*current == desk_.session().port())) {
        desk_.FollowCurrentPort();
    }
}

void CommissioningPane::StepBy(int delta) {
    desk_.Step(delta);
}

void CommissioningPane::JumpTo(int light) {
    desk_.GoTo(light);
}

void CommissioningPane::ToggleAutoStep() {
    desk_.TogglePlay();
}

void CommissioningPane::SetFullScreenReadout(bool on) {
    if (on) {
        ShowReadout();
        // The screen of the main window, also where no window manager makes a full-screen window full.
        if (const QScreen* screen = window()->screen()) {
            readoutWindow_->setGeometry(screen->geometry());
        }
        readoutWindow_->showFullScreen();
        readoutWindow_->raise();
        readoutWindow_->activateWindow();
        readoutWindow_->setFocus(Qt::OtherFocusReason);
    } else if (readoutWindow_->isVisible()) {
        readoutWindow_->hide();
        setFocus(Qt::OtherFocusReason);
    }
}

} // namespace lumagrid

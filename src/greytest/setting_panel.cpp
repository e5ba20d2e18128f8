/*
 * Builds the row of controls above the channel list and turns the user's actions into UM_*
 * messages posted to the window; it changes neither the document nor the strips itself. Counts,
 * the check-all box and the two level buttons post at once. The interval and step stay plain text
 * until the start/stop button is clicked, when ExchangeData checks them and copies them into the
 * fields the window reads. Whether the test runs is known here only by that button's text, which
 * the window sets through ShowRunning.
 */
#include "greytest/setting_panel.h"

#include "ui/dialog_units.h"
#include "ui/message_box.h"
#include "ui/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace lumagrid {

namespace {

constexpr int kControllerItems = 100;
constexpr int kChannelItems = 256;

// The numeric id becomes the object name, by which a control can be found; returning the same type
// lets creation and naming share one expression.
template <typename Widget> Widget* Named(Widget* widget, int id, const QString& accessibleName) {
    widget->setObjectName(QString::number(id));
    widget->setAccessibleName(accessibleName);
    return widget;
}

// A size of the panel's template in pixels: the controls keep the template's sizes at least, and grow
// where a language's texts need more.
QSize Template(int width, int height) {
    return ui::DialogUnits(ui::DialogFont()).rect(0, 0, width, height).size();
}

// The validator lets digits through but sets no range, and an empty box passes as well, so
// TakeNumber still has to check the text before it is used.
QLineEdit* DigitsEdit(int id, const QString& name, const QString& text, QWidget* parent) {
    auto* edit = Named(new QLineEdit(text, parent), id, name);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setFixedWidth(Template(40, 14).width());
    return edit;
}

QPushButton* Button(int id, const QString& text, const QSize& least, QWidget* parent) {
    auto* button = Named(new QPushButton(text, parent), id, text);
    // Enter in a box must not press a button of the window.
    button->setAutoDefault(false);
    button->setMinimumSize(least);
    return button;
}

// A row or column of the panel's layouts: no margin of its own, the template's spacing.
template <typename Layout> Layout* Tight(Layout* layout) {
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(Template(4, 2).width());
    return layout;
}

} // namespace

SettingPanel::SettingPanel(int controllerCount, int channelCount, QWidget* parent)
    : QWidget(parent), window_(parent), testControllerCount_(controllerCount),
      testChannelCount_(channelCount) {
    setObjectName(QStringLiteral("SettingPanel"));
    setAccessibleName(tr("设置"));
    setFont(ui::DialogFont());
    // One row: the counts, then the stepping test's group. Layouts place every control, so that each
    // label is as wide as its text in either language and nothing overlaps.
    auto* row = new QHBoxLayout(this);
    const QSize margin = Template(7, 3);
    row->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());
    row->setSpacing(Template(12, 2).width());
    row->addLayout(BuildCountControls());
    row->addWidget(BuildTestControls());
    row->addStretch(1);
    setMinimumHeight(Template(533, 40).height());
    // The size must be final here: the window reads height() right after construction to place the
    // list below. The layout's hint wins over the template's width where longer texts need more
    // room.
    resize(std::max(Template(533, 40).width(), sizeHint().width()), sizeHint().height());
}

QLabel* SettingPanel::MakeLabel(int id, const QString& text, QWidget* buddy) {
    auto* label = Named(new QLabel(text, this), id, text);
    // Labels keep the dialog's own background behind their text, as on the dark panel they must.
    label->setAutoFillBackground(true);
    label->setBuddy(buddy);
    return label;
}

// Entry n sits at index n - 1 and carries n as text and as data: a chosen count of 8 selects index
// 7. A count outside 1 to items selects nothing (index -1).
QComboBox* SettingPanel::CountBox(int id, const QString& name, int items, int chosen) {
    auto* box = Named(new QComboBox(this), id, name);
    for (int n = 1; n <= items; ++n) {
        box->addItem(QString::number(n), n);
    }
    box->setMinimumWidth(Template(48, 14).width());
    box->setMaxVisibleItems(20);
    box->setCurrentIndex(chosen >= 1 && chosen <= items ? chosen - 1 : -1);
    return box;
}

QLayout* SettingPanel::BuildCountControls() {
    controllerBox_ = CountBox(kIdControllerBox, tr("控制器数"), kControllerItems, testControllerCount_);
    // Connected only after CountBox has filled the box and set its index, both of which change the
    // current index; otherwise building the panel would already post counts.
    connect(controllerBox_, &QComboBox::currentIndexChanged, this, &SettingPanel::OnControllerCountChosen);
    controllerBox_->installEventFilter(this);
    channelBox_ = CountBox(kIdChannelBox, tr("通道数"), kChannelItems, testChannelCount_);
    connect(channelBox_, &QComboBox::currentIndexChanged, this, &SettingPanel::OnChannelCountChosen);
    checkAll_ = Named(new QCheckBox(tr("选中所有"), this), kIdCheckAll, tr("选中所有"));
    checkAll_->setAutoFillBackground(true);
    // The clicked signal comes from the user's action and not from setChecked, so a change made by
    // code would post nothing.
    connect(checkAll_, &QCheckBox::clicked, this,
            [this](bool checked) { Post(UM_CHECK_ALL_CHANNELS, checked ? 1 : 0); });

    // Each box with its label before it; "选中所有" under the channel count, whose strips it ticks.
    auto* grid = Tight(new QGridLayout);
    grid->addWidget(MakeLabel(kIdControllerLabel, tr("控制器数"), controllerBox_), 0, 0);
    grid->addWidget(controllerBox_, 0, 1);
    grid->addItem(new QSpacerItem(Template(12, 2).width(), 0), 0, 2);
    grid->addWidget(MakeLabel(kIdChannelLabel, tr("通道数"), channelBox_), 0, 3);
    grid->addWidget(channelBox_, 0, 4);
    grid->addWidget(checkAll_, 1, 4);
    // The empty third row takes the spare height and keeps the two real rows together at the top.
    grid->setRowStretch(2, 1);
    return grid;
}

QWidget* SettingPanel::BuildTestControls() {
    auto* group = Named(new QGroupBox(this), kIdTestGroup, tr("步进测试"));
    auto* row = Tight(new QHBoxLayout(group));
    const QSize margin = Template(6, 3);
    row->setContentsMargins(margin.width(), margin.height(), margin.width(), margin.height());

    channelByChannelRadio_ = Named(new QRadioButton(tr("逐通道"), group), kIdChannelByChannel, tr("逐通道"));
    allChannelsRadio_ = Named(new QRadioButton(tr("所有通道"), group), kIdAllChannels, tr("所有通道"));
    auto* modes = new QButtonGroup(this);
    auto* modeColumn = Tight(new QVBoxLayout);
    for (QRadioButton* radio : {channelByChannelRadio_, allChannelsRadio_}) {
        radio->setAutoFillBackground(true);
        modes->addButton(radio);
        modeColumn->addWidget(radio);
    }
    // A change of mode posts no message: the window asks channelByChannel() at the start and again
    // on each tick, so switching during a run takes effect with the next step.
    channelByChannelRadio_->setChecked(true);
    row->addLayout(modeColumn);
    row->addLayout(BuildStepBoxes(group));

    startStop_ = Button(kIdStartStop, tr("启动"), Template(39, 28), group);
    connect(startStop_, &QPushButton::clicked, this, &SettingPanel::OnStartStopClicked);
    row->addWidget(startStop_);
    zero_ = Button(kIdZero, tr("归零"), Template(35, 14), group);
    connect(zero_, &QPushButton::clicked, this, [this]() { Post(UM_SET_CHECKED_LEVELS, 0); });
    maximum_ = Button(kIdMaximum, tr("最大"), Template(35, 14), group);
    // The window compares this number with its own top level and treats anything else as 0, so the
    // two must stay equal.
    connect(maximum_, &QPushButton::clicked, this, [this]() { Post(UM_SET_CHECKED_LEVELS, 65535); });
    auto* levelColumn = Tight(new QVBoxLayout);
    levelColumn->addWidget(zero_);
    levelColumn->addWidget(maximum_);
    row->addLayout(levelColumn);
    return group;
}

// The interval and the step, each a label, a box and its up/down control.
QLayout* SettingPanel::BuildStepBoxes(QWidget* group) {
    intervalEdit_ = DigitsEdit(kIdInterval, tr("间隔MS"), QStringLiteral("40"), group);
    intervalSpin_ =
        MakeSpin(kIdIntervalSpin, tr("间隔MS 增减"), intervalEdit_, kMinInterval, kMaxInterval, group);
    precisionEdit_ = DigitsEdit(kIdPrecision, tr("精度"), QStringLiteral("1"), group);
    precisionSpin_ =
        MakeSpin(kIdPrecisionSpin, tr("精度 增减"), precisionEdit_, kMinPrecision, kMaxPrecision, group);
    auto* grid = Tight(new QGridLayout);
    // Overrides the spacing set by Tight so that each up/down control touches its box; the gap
    // after the label comes from the spacer in column 1.
    grid->setHorizontalSpacing(0);
    // MakeLabel creates the label under the panel; it moves under the group once this grid is
    // added to the group's row.
    grid->addWidget(MakeLabel(kIdIntervalLabel, tr("间隔MS"), intervalEdit_), 0, 0, Qt::AlignRight);
    grid->addItem(new QSpacerItem(Template(4, 2).width(), 0), 0, 1);
    grid->addWidget(intervalEdit_, 0, 2);
    grid->addWidget(intervalSpin_, 0, 3);
    grid->addWidget(MakeLabel(kIdPrecisionLabel, tr("精度"), precisionEdit_), 1, 0, Qt::AlignRight);
    grid->addWidget(precisionEdit_, 1, 2);
    grid->addWidget(precisionSpin_, 1, 3);
    return grid;
}

// An up/down control tied to its box: each arrow steps the box's number by one inside [low, high].
QWidget* SettingPanel::MakeSpin(int id, const QString& name, QLineEdit* edit, int low, int high,
                                QWidget* parent) {
    auto* spin = Named(new QWidget(parent), id, name);
    // A composite of two arrows as high as its box: its own size is fixed, its place is the layout's.
    const QRect at(QPoint(0, 0), QSize(Template(10, 14).width(), edit->sizeHint().height()));
    spin->setFixedSize(at.size());
    // An odd height gives the extra pixel to the lower arrow: 21 splits into 10 and 11.
    const int half = at.height() / 2;
    const auto arrow = [&](Qt::ArrowType type, int step, const QString& arrowName, int top, int height) {
        auto* button = new QToolButton(spin);
        button->setArrowType(type);
        button->setAccessibleName(arrowName);
        button->setAutoRepeat(true);
        // Clicking an arrow leaves the keyboard focus where it is.
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(0, top, at.width(), height);
        // The inner function copies what it needs, since it runs long after MakeSpin has returned.
        // Text that is not an int, such as an empty box, becomes low; a sum outside the range
        // moves to the nearer end, so stepping down at low stays there.
        connect(button, &QToolButton::clicked, this, [edit, step, low, high]() {
            bool ok = false;
            const int value = edit->text().toInt(&ok);
            edit->setText(QString::number(std::clamp(ok ? value + step : low, low, high)));
        });
    };
    arrow(Qt::UpArrow, 1, name + tr(" 增加"), 0, half);
    arrow(Qt::DownArrow, -1, name + tr(" 减少"), half, at.height() - half);
    return spin;
}

bool SettingPanel::channelByChannel() const {
    return channelByChannelRadio_->isChecked();
}

// This text is also the state that OnStartStopClicked reads. Since the window sets it, a start
// refused because no channel is checked leaves the button offering a start.
void SettingPanel::ShowRunning(bool running) {
    startStop_->setText(running ? tr("停止") : tr("启动"));
    startStop_->setAccessibleName(startStop_->text());
}

void SettingPanel::Post(int message, int wParam) {
    ui::PostUm(window_.data(), message, static_cast<std::uintptr_t>(wParam));
}

// Called on a new choice and also when the box loses focus, so the same count may be posted more
// than once. With nothing chosen the text is empty, reads as 0 and is replaced by 1.
void SettingPanel::OnControllerCountChosen() {
    int n = controllerBox_->currentText().toInt();
    if (n < 1) {
        n = 1;
        // Without the blocker, selecting index 0 would call this method again and post the count
        // twice.
        const QSignalBlocker quiet(controllerBox_);
        controllerBox_->setCurrentIndex(0);
    }
    testControllerCount_ = n;
    Post(UM_SET_CONTROLLER_COUNT, n);
}

void SettingPanel::OnChannelCountChosen() {
    const int n = channelBox_->currentData().toInt();
    if (n < 1) {
        return; // nothing chosen
    }
    testChannelCount_ = n;
    Post(UM_SET_CHANNEL_COUNT, n);
}

bool SettingPanel::TakeNumber(QLineEdit* edit, int low, int high, int& field) {
    const QString text = edit->text().trimmed();
    bool ok = false;
    const int value = text.toInt(&ok);
    QString problem;
    // Digits too large for an int, such as 99999999999, also fail toInt; the digit test sends them
    // to the range message instead of the one asking for an integer. On failure the field keeps
    // its earlier value.
    if (text.isEmpty() ||
        (!ok && !std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }))) {
        problem = tr("请输入一个整数。");
    } else if (!ok || value < low || value > high) {
        problem = tr("请输入一个介于 %1 和 %2 之间的整数。").arg(low).arg(high);
    }
    if (!problem.isEmpty()) {
        ui::ShowMessageBox(this, edit->accessibleName() + QStringLiteral("：") + problem);
        edit->setFocus();
        edit->selectAll();
        return false;
    }
    field = value;
    return true;
}

bool SettingPanel::ExchangeData() {
    // The second box is checked only if the first passes, so at most one message appears per
    // click. The interval may already be stored when the step is refused.
    return TakeNumber(intervalEdit_, kMinInterval, kMaxInterval, intervalMs_) &&
           TakeNumber(precisionEdit_, kMinPrecision, kMaxPrecision, precision_);
}

void SettingPanel::OnStartStopClicked() {
    const bool start = startStop_->text() == tr("启动");
    if (!ExchangeData()) {
        return;
    }
    // Posted after the fields are filled, because the window reads the interval and step from them
    // when it handles the start.
    Post(UM_STEP_TEST, start ? 1 : 0);
}

bool SettingPanel::eventFilter(QObject* watched, QEvent* event) {
    // The event is only observed: it still goes on to the box, which needs it for its own focus
    // handling.
    if (watched == controllerBox_ && event->type() == QEvent::FocusOut) {
        OnControllerCountChosen();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    // The dark colour is painted, not set in the palette, which the child controls would inherit.
    painter.fillRect(rect(), QColor(75, 80, 99));
}

} // namespace lumagrid

#include "greytest/setting_panel.h"

#include "ui/dialog_units.h"
#include "ui/message_box.h"
#include "ui/messages.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QToolButton>

#include <algorithm>

namespace lumagrid {

namespace {

constexpr int kControllerItems = 100;
constexpr int kChannelItems = 256;

template <typename Widget> Widget* Named(Widget* widget, int id, const QString& accessibleName) {
    widget->setObjectName(QString::number(id));
    widget->setAccessibleName(accessibleName);
    return widget;
}

QRect At(int left, int top, int width, int height) {
    return ui::DialogUnits(ui::DialogFont()).rect(left, top, width, height);
}

QLineEdit* DigitsEdit(int id, const QString& name, const QString& text, const QRect& at, QWidget* parent) {
    auto* edit = Named(new QLineEdit(text, parent), id, name);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    edit->setGeometry(at);
    return edit;
}

QPushButton* Button(int id, const QString& text, const QRect& at, QWidget* parent) {
    auto* button = Named(new QPushButton(text, parent), id, text);
    // Enter in a box must not press a button of the window.
    button->setAutoDefault(false);
    button->setGeometry(at);
    return button;
}

} // namespace

SettingPanel::SettingPanel(int controllerCount, int channelCount, QWidget* parent)
    : QWidget(parent), window_(parent), testControllerCount_(controllerCount),
      testChannelCount_(channelCount) {
    setObjectName(QStringLiteral("SettingPanel"));
    setAccessibleName(tr("设置"));
    setFont(ui::DialogFont());
    resize(At(0, 0, 533, 40).size());
    BuildCountControls();
    BuildTestControls();
}

QLabel* SettingPanel::MakeLabel(int id, const QString& text, const QRect& at, QWidget* buddy) {
    auto* label = Named(new QLabel(text, this), id, text);
    // Labels keep the dialog's own background behind their text, as on the dark panel they must.
    label->setAutoFillBackground(true);
    label->setGeometry(at.x(), at.y(), std::max(at.width(), label->sizeHint().width()), at.height());
    label->setBuddy(buddy);
    return label;
}

void SettingPanel::BuildCountControls() {
    controllerBox_ = Named(new QComboBox(this), kIdControllerBox, tr("控制器数"));
    for (int n = 1; n <= kControllerItems; ++n) {
        controllerBox_->addItem(QString::number(n), n);
    }
    controllerBox_->setGeometry(At(45, 13, 48, 14));
    controllerBox_->setMaxVisibleItems(20);
    if (testControllerCount_ >= 1 && testControllerCount_ <= kControllerItems) {
        controllerBox_->setCurrentIndex(testControllerCount_ - 1);
    } else {
        controllerBox_->setCurrentIndex(-1);
    }
    MakeLabel(kIdControllerLabel, tr("控制器数"), At(13, 14, 28, 8), controllerBox_);
    connect(controllerBox_, &QComboBox::currentIndexChanged, this, &SettingPanel::OnControllerCountChosen);
    controllerBox_->installEventFilter(this);

    channelBox_ = Named(new QComboBox(this), kIdChannelBox, tr("通道数"));
    for (int n = 1; n <= kChannelItems; ++n) {
        channelBox_->addItem(QString::number(n), n);
    }
    channelBox_->setGeometry(At(145, 13, 48, 14));
    channelBox_->setMaxVisibleItems(20);
    if (testChannelCount_ >= 1 && testChannelCount_ <= kChannelItems) {
        channelBox_->setCurrentIndex(testChannelCount_ - 1);
    } else {
        channelBox_->setCurrentIndex(-1);
    }
    MakeLabel(kIdChannelLabel, tr("通道数"), At(107, 15, 33, 8), channelBox_);
    connect(channelBox_, &QComboBox::currentIndexChanged, this, &SettingPanel::OnChannelCountChosen);

    checkAll_ = Named(new QCheckBox(tr("选中所有"), this), kIdCheckAll, tr("选中所有"));
    checkAll_->setAutoFillBackground(true);
    checkAll_->setGeometry(At(145, 28, 43, 10));
    checkAll_->resize(std::max(checkAll_->width(), checkAll_->sizeHint().width()), checkAll_->height());
    connect(checkAll_, &QCheckBox::clicked, this,
            [this](bool checked) { Post(UM_CHECK_ALL_CHANNELS, checked ? 1 : 0); });
}

void SettingPanel::BuildTestControls() {
    auto* group = Named(new QGroupBox(this), kIdTestGroup, tr("步进测试"));
    group->setGeometry(At(225, 0, 242, 38));

    channelByChannelRadio_ = Named(new QRadioButton(tr("逐通道"), this), kIdChannelByChannel, tr("逐通道"));
    channelByChannelRadio_->setGeometry(At(238, 11, 37, 10));
    allChannelsRadio_ = Named(new QRadioButton(tr("所有通道"), this), kIdAllChannels, tr("所有通道"));
    allChannelsRadio_->setGeometry(At(238, 23, 43, 10));
    auto* modes = new QButtonGroup(this);
    for (QRadioButton* radio : {channelByChannelRadio_, allChannelsRadio_}) {
        radio->setAutoFillBackground(true);
        radio->resize(std::max(radio->width(), radio->sizeHint().width()), radio->height());
        modes->addButton(radio);
    }
    channelByChannelRadio_->setChecked(true);

    intervalEdit_ = DigitsEdit(kIdInterval, tr("间隔MS"), QStringLiteral("40"), At(319, 6, 40, 14), this);
    intervalSpin_ = MakeSpin(kIdIntervalSpin, tr("间隔MS 增减"), intervalEdit_, kMinInterval, kMaxInterval,
                             At(359, 6, 10, 14));
    MakeLabel(kIdIntervalLabel, tr("间隔MS"), At(291, 9, 24, 8), intervalEdit_);
    precisionEdit_ = DigitsEdit(kIdPrecision, tr("精度"), QStringLiteral("1"), At(319, 21, 40, 14), this);
    precisionSpin_ = MakeSpin(kIdPrecisionSpin, tr("精度 增减"), precisionEdit_, kMinPrecision, kMaxPrecision,
                              At(359, 21, 10, 14));
    MakeLabel(kIdPrecisionLabel, tr("精度"), At(301, 22, 15, 8), precisionEdit_);

    startStop_ = Button(kIdStartStop, tr("启动"), At(382, 7, 39, 28), this);
    connect(startStop_, &QPushButton::clicked, this, &SettingPanel::OnStartStopClicked);
    zero_ = Button(kIdZero, tr("归零"), At(427, 6, 35, 14), this);
    connect(zero_, &QPushButton::clicked, this, [this]() { Post(UM_SET_CHECKED_LEVELS, 0); });
    maximum_ = Button(kIdMaximum, tr("最大"), At(427, 21, 35, 14), this);
    connect(maximum_, &QPushButton::clicked, this, [this]() { Post(UM_SET_CHECKED_LEVELS, 65535); });
}

// An up/down control tied to its box: each arrow steps the box's number by one inside [low, high].
QWidget* SettingPanel::MakeSpin(int id, const QString& name, QLineEdit* edit, int low, int high,
                                const QRect& at) {
    auto* spin = Named(new QWidget(this), id, name);
    spin->setGeometry(at);
    const int half = at.height() / 2;
    const auto arrow = [&](Qt::ArrowType type, int step, const QString& arrowName, int top, int height) {
        auto* button = new QToolButton(spin);
        button->setArrowType(type);
        button->setAccessibleName(arrowName);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        button->setGeometry(0, top, at.width(), height);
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

void SettingPanel::ShowRunning(bool running) {
    startStop_->setText(running ? tr("停止") : tr("启动"));
    startStop_->setAccessibleName(startStop_->text());
}

void SettingPanel::Post(int message, int wParam) {
    ui::PostUm(window_.data(), message, static_cast<std::uintptr_t>(wParam));
}

void SettingPanel::OnControllerCountChosen() {
    int n = controllerBox_->currentText().toInt();
    if (n < 1) {
        n = 1;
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
    return TakeNumber(intervalEdit_, kMinInterval, kMaxInterval, intervalMs_) &&
           TakeNumber(precisionEdit_, kMinPrecision, kMaxPrecision, precision_);
}

void SettingPanel::OnStartStopClicked() {
    const bool start = startStop_->text() == tr("启动");
    if (!ExchangeData()) {
        return;
    }
    Post(UM_STEP_TEST, start ? 1 : 0);
}

bool SettingPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == controllerBox_ && event->type() == QEvent::FocusOut) {
        OnControllerCountChosen();
    }
    return QWidget::eventFilter(watched, event);
}

void SettingPanel::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(75, 80, 99));
}

} // namespace lumagrid

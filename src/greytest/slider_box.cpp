#include "greytest/slider_box.h"

#include "ui/dialog_units.h"
#include "ui/messages.h"
#include "ui/typed_number.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QToolTip>

#include <algorithm>

namespace lumagrid {

namespace {

constexpr int kMaxLevel = 65535;

// Reads the number box as the C library's atoi does (leading blanks, a sign, then digits), but clamped to
// 0..65535: a typed number above the largest level becomes the largest level, so that the box, the sliders
// and the wire agree. Empty or no digits: 0.
int LevelOfText(const QString& text, bool& clamped) {
    const int value = ui::LeadingInteger(text);
    clamped = value < 0 || value > kMaxLevel;
    return std::clamp(value, 0, kMaxLevel);
}

// The application's window colour, set as the strip's own so that it does not inherit the list's grey.
QPalette OwnBackground() {
    QPalette palette;
    palette.setColor(QPalette::Window, QApplication::palette().color(QPalette::Window));
    return palette;
}

// Every widget of a strip is the same but for its channel; the font and the texts are made once.
struct StripTexts {
    QFont font = ui::DialogFont();
    // A strip has the dialog's own background, not the list's grey around it.
    QPalette palette = OwnBackground();
    QString coarse = SliderBox::tr("粗调");
    QString fine = SliderBox::tr("微调");
    QString brightness = SliderBox::tr("亮度");
    QString selected = SliderBox::tr("选中");
    QRegularExpression digits{QStringLiteral("[0-9]{0,10}")};
};

// The texts follow the translator installed at the time (user-interface thread only).
const StripTexts& Texts() {
    static StripTexts texts;
    if (texts.coarse != SliderBox::tr("粗调")) {
        texts = StripTexts{};
    }
    return texts;
}

QSlider* MakeSlider(int id, const QRect& at, QWidget* parent) {
    auto* slider = new QSlider(Qt::Horizontal, parent);
    slider->setObjectName(QString::number(id));
    slider->setRange(0, 255);
    slider->setPageStep(16);
    slider->setGeometry(at);
    return slider;
}

} // namespace

StripGeometry::StripGeometry() {
    const ui::DialogUnits units(Texts().font);
    const QFontMetrics metrics(Texts().font);
    const auto rightOf = [](const QRect& r) { return r.x() + r.width(); };
    // The template's places, then the moves that make room for two sliders of 256 pixels.
    size = QSize(units.x(537), units.y(24));
    selectBox = units.rect(1, 8, 8, 10);
    selectBox.setWidth(std::max(selectBox.width(), QCheckBox().sizeHint().width()));
    // Five letters "C" wide, and never narrower than the widest name.
    nameLabel = units.rect(11, 9, 14, 8);
    nameLabel.setWidth(std::max(5 * metrics.horizontalAdvance(QLatin1Char('C')),
                                metrics.horizontalAdvance(QStringLiteral("CH256")) + 2));
    nameLabel.moveLeft(std::max(nameLabel.x(), rightOf(selectBox) + 2));
    levelEdit = units.rect(62, 6, 36, 14);
    levelEdit.moveLeft(rightOf(nameLabel) + 5);
    const int labelWidth = std::max(units.x(15), metrics.horizontalAdvance(Texts().coarse) + 2);
    coarseLabel = units.rect(190, 9, 15, 8);
    coarseLabel.setWidth(labelWidth);
    coarseLabel.moveLeft(std::max(155, rightOf(levelEdit) + 5));
    coarseSlider = units.rect(209, 6, 87, 14);
    coarseSlider.setRect(rightOf(coarseLabel) + 5, coarseSlider.y(), 256, coarseSlider.height());
    fineLabel = units.rect(298, 9, 15, 8);
    fineLabel.setWidth(labelWidth);
    fineLabel.moveLeft(rightOf(coarseSlider) + 10);
    fineSlider = units.rect(320, 6, 87, 14);
    fineSlider.setRect(rightOf(fineLabel) + 5, fineSlider.y(), 256, fineSlider.height());
    size.setWidth(std::max(size.width(), rightOf(fineSlider) + 10));
}

SliderBox::SliderBox(int channel, std::uint16_t level, const StripGeometry& geometry, QObject* list,
                     QWidget* parent)
    : QWidget(parent), channel_(channel), channelLevel_(level), geometry_(geometry), list_(list) {
    const QString name = QStringLiteral("CH%1").arg(channel);
    setObjectName(name);
    setAccessibleName(name);
    setFont(Texts().font);
    setPalette(Texts().palette);
    setAutoFillBackground(true);
    resize(geometry.size);
}

void SliderBox::Realize() {
    if (realized()) {
        return;
    }
    const StripTexts& texts = Texts();
    const StripGeometry& geometry = geometry_;
    const QString name = objectName();
    const std::uint16_t level = channelLevel_;

    selectBox_ = new QCheckBox(this);
    selectBox_->setObjectName(QString::number(kIdSelect));
    selectBox_->setAccessibleName(name + u' ' + texts.selected);
    selectBox_->setGeometry(geometry.selectBox);
    selectBox_->setChecked(checked_);
    connect(selectBox_, &QCheckBox::toggled, this, [this](bool on) { checked_ = on; });

    nameLabel_ = new QLabel(name, this);
    nameLabel_->setObjectName(QString::number(kIdName));
    nameLabel_->setGeometry(geometry.nameLabel);

    levelEdit_ = new QLineEdit(QString::number(level), this);
    levelEdit_->setObjectName(QString::number(kIdLevel));
    levelEdit_->setAccessibleName(name + u' ' + texts.brightness);
    levelEdit_->setGeometry(geometry.levelEdit);
    levelEdit_->setValidator(new QRegularExpressionValidator(texts.digits, levelEdit_));
    levelEdit_->installEventFilter(this);
    nameLabel_->setBuddy(levelEdit_);

    RealizeSliders(name, level);
    // Controls made under a shown strip are not shown by themselves.
    if (isVisible()) {
        for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            child->show();
        }
    }
}

// The coarse (high byte) and fine (low byte) sliders with their labels.
void SliderBox::RealizeSliders(const QString& name, std::uint16_t level) {
    const StripTexts& texts = Texts();
    const StripGeometry& geometry = geometry_;
    auto* coarseLabel = new QLabel(texts.coarse, this);
    coarseLabel->setObjectName(QString::number(kIdCoarseLabel));
    coarseLabel->setGeometry(geometry.coarseLabel);
    coarse_ = MakeSlider(kIdCoarse, geometry.coarseSlider, this);
    coarse_->setAccessibleName(name + u' ' + texts.coarse);
    coarse_->setValue(level >> 8);
    coarseLabel->setBuddy(coarse_);

    auto* fineLabel = new QLabel(texts.fine, this);
    fineLabel->setObjectName(QString::number(kIdFineLabel));
    fineLabel->setGeometry(geometry.fineLabel);
    fine_ = MakeSlider(kIdFine, geometry.fineSlider, this);
    fine_->setAccessibleName(name + u' ' + texts.fine);
    fine_->setValue(level & 0xFF);
    fineLabel->setBuddy(fine_);

    // actionTriggered comes for every move the operator makes (click, key, wheel, each step of a drag),
    // and not for SetLevel's.
    for (QSlider* slider : {coarse_, fine_}) {
        connect(slider, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (action != QAbstractSlider::SliderNoAction) {
                OnSliderMoved();
            }
        });
    }
    // The fine slider shows its position while it is dragged.
    connect(fine_, &QAbstractSlider::sliderMoved, this,
            [this](int position) { QToolTip::showText(QCursor::pos(), QString::number(position), fine_); });
}

QCheckBox* SliderBox::selectBox() {
    Realize();
    return selectBox_;
}

QLabel* SliderBox::nameLabel() {
    Realize();
    return nameLabel_;
}

QLineEdit* SliderBox::levelEdit() {
    Realize();
    return levelEdit_;
}

QSlider* SliderBox::coarseSlider() {
    Realize();
    return coarse_;
}

QSlider* SliderBox::fineSlider() {
    Realize();
    return fine_;
}

void SliderBox::SetLevel(std::uint16_t level) {
    channelLevel_ = level;
    if (realized()) {
        ShowSliders(level >> 8, level & 0xFF);
        levelEdit_->setText(QString::number(level));
    }
}

bool SliderBox::IsChecked() const {
    return checked_;
}

void SliderBox::SetChecked(bool checked) {
    checked_ = checked;
    if (realized()) {
        selectBox_->setChecked(checked);
    }
}

void SliderBox::ShowSliders(int coarse, int fine) {
    // setValue moves the handle without an action, so showing a level never reads as the operator's move.
    coarse_->setValue(coarse);
    fine_->setValue(fine);
}

void SliderBox::OnSliderMoved() {
    // While a slider is dragged its position runs ahead of its value; the position is what the operator sees.
    const int level = (coarse_->sliderPosition() * 256 + fine_->sliderPosition()) & 0xFFFF;
    levelEdit_->setText(QString::number(level));
    channelLevel_ = static_cast<std::uint16_t>(level);
    ui::PostUm(list_.data(), UM_SET_CHANNEL_LEVEL, static_cast<std::uintptr_t>(channel_), level);
}

void SliderBox::OnLevelEdited() {
    bool clamped = false;
    const int level = LevelOfText(levelEdit_->text(), clamped);
    if (clamped) {
        levelEdit_->setText(QString::number(level));
    }
    ShowSliders(level >> 8, level & 0xFF);
    channelLevel_ = static_cast<std::uint16_t>(level);
    ui::PostUm(list_.data(), UM_SET_CHANNEL_LEVEL, static_cast<std::uintptr_t>(channel_), level);
}

bool SliderBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == levelEdit_) {
        if (event->type() == QEvent::FocusOut) {
            OnLevelEdited();
        } else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                OnLevelEdited(); // Enter takes the number as leaving the box does
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void SliderBox::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(0, 0, width(), kBandHeight, QColor(188, 199, 216));
}

} // namespace lumagrid

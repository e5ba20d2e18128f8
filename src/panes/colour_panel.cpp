/*
 * Builds the colour settings group and keeps its sliders, number edits and colour button in step.
 * Dragging, keys, wheel and typed levels all end in panelColourChanged, with 0 while a slider is
 * moving and 1 once a change is complete; ComposePanelColor then gives the colour the sliders
 * stand for. Levels set by code go through SetChannel, which raises no such signal. The
 * four-colour choice takes another path, straight into the document. The constructor only creates
 * and places controls: InitialUpdatePanel must fill the mode list and InitialUpdateChase the speed
 * range before either is of use.
 */
#include "panes/colour_panel.h"

#include "document/lumagrid_doc.h"
#include "panes/channel_chase.h"
#include "panes/skin_color_button.h"
#include "ui/dialog_units.h"
#include "ui/qt_colour.h"
#include "ui/typed_number.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>

#include <algorithm>

namespace lumagrid {

namespace {

using engine::FourColourMode;

// `text` is the untranslated source string; tr() looks it up when InitialUpdatePanel fills the
// list.
struct ModeItem {
    const char* text;
    FourColourMode mode; // the item's data: the mode's number
};

// No item carries mode 9.
constexpr std::array<ModeItem, 11> kModes{
    {{QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "禁用"), FourColourMode::Disabled},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "节能模式"), FourColourMode::EnergySaving},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "高亮度模式"), FourColourMode::HighBrightness},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "基本模式"), FourColourMode::Basic},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "白光动画模式"), FourColourMode::WhiteAnimation},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "照明模式"), FourColourMode::Lighting},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "基本模式2"), FourColourMode::Basic2},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "特殊模式1"), FourColourMode::Special1},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "任性模式"), FourColourMode::Free},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "等灰同亮模式"), FourColourMode::EqualGreyEqualBrightness},
     {QT_TRANSLATE_NOOP("lumagrid::CColourPanel", "白光固亮模式"), FourColourMode::FixedWhiteBrightness}}};

// The mode of the drop-down's chosen item.
FourColourMode ChosenMode(const QComboBox& list) {
    // Reads the item's data, not its row: mode 9 has no item, so row 9 already holds a mode with
    // another number.
    return static_cast<FourColourMode>(list.currentData().toInt());
}

// Indexed by the ChannelChase codes (kRed 0 to kWhite 3), as are the slider, edit and check box
// arrays; the orders must stay the same.
const std::array<const char*, CColourPanel::kChannelCount> kChannelNames{"R", "G", "B", "W"};

// The keys that move a QSlider. Releasing another one, such as Tab, must not count as the end of a
// change.
bool IsSliderKey(int key) {
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Home:
    case Qt::Key_End:
        return true;
    default:
        return false;
    }
}

// Names a control by its numeric id and hands the same pointer back with its own type, so that
// creating, naming and storing fit in one statement.
template <typename Widget> Widget* Named(Widget* widget, int id, const QString& accessibleName) {
    widget->setObjectName(QString::number(id));
    widget->setAccessibleName(accessibleName);
    return widget;
}

} // namespace

PanelSlider::PanelSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {
    setTickPosition(QSlider::NoTicks);
}

// The base class goes first, so the slider has settled before anyone reads its position. A left
// release emits both signals; for red, green and blue that makes two panelColourChanged(1), for
// white one.
void PanelSlider::mouseReleaseEvent(QMouseEvent* event) {
    QSlider::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit trackingEnded();
        emit captureReleased();
    }
}

// A held key sends repeated releases marked as auto-repeat; only the real one ends the change.
void PanelSlider::keyReleaseEvent(QKeyEvent* event) {
    QSlider::keyReleaseEvent(event);
    if (!event->isAutoRepeat() && IsSliderKey(event->key())) {
        emit trackingEnded();
    }
}

// The wheel has no release to wait for, so each event that moved the slider is a finished change.
// Turning it further at 0 or 255 emits nothing.
void PanelSlider::wheelEvent(QWheelEvent* event) {
    const int before = sliderPosition();
    QSlider::wheelEvent(event);
    if (sliderPosition() != before) {
        emit trackingEnded();
    }
}

// origin_ has to be set before the Build calls, because At() subtracts it from each position.
CColourPanel::CColourPanel(CLumagridDoc& document, const QPoint& origin, QWidget* parent)
    : QGroupBox(QStringLiteral("Setting"), parent), document_(document), origin_(origin) {
    setObjectName(QString::number(kIdGroup));
    setAccessibleName(title());
    BuildColourControls();
    BuildScopeAndModeControls();
    BuildChaseControls();
    BuildPaintButtons();
}

// Measures the texts as they are now, so a text changed later needs another call. Controls are
// only widened, never narrowed.
void CColourPanel::FitButtonTexts() {
    // The template's widths were made for another font: a button, check box or radio button is widened
    // to its text (its left edge stays), so that no text is cut off ("所有", "往返", "GRAY", the English
    // words too). The template leaves room on the right of each.
    for (QAbstractButton* button : findChildren<QAbstractButton*>()) {
        const int wanted = button->sizeHint().width();
        if (wanted > button->width()) {
            // Capped at the panel's right edge: in a panel 450 wide, a button at x = 400 that
            // wants 70 gets 50.
            button->resize(std::min(wanted, width() - button->x()), button->height());
        }
    }
    // So is a control's caption (its buddy's name: "速度", "Rate").
    for (QLabel* caption : findChildren<QLabel*>()) {
        const int wanted = caption->sizeHint().width();
        if (caption->buddy() != nullptr && wanted > caption->width()) {
            caption->resize(std::min(wanted, width() - caption->x()), caption->height());
        }
    }
}

QRect CColourPanel::At(int left, int top, int width, int height) const {
    // The template places every control in the form; the group's own position is subtracted.
    const ui::DialogUnits units(ui::DialogFont());
    // The shift comes after the conversion, so origin_ is in pixels, not in dialog units.
    return units.rect(left, top, width, height).translated(-origin_);
}

void CColourPanel::BuildColourControls() {
    constexpr std::array<int, kChannelCount> sliderIds{kIdSliderR, kIdSliderG, kIdSliderB, kIdSliderW};
    constexpr std::array<int, kChannelCount> editIds{kIdEditR, kIdEditG, kIdEditB, kIdEditW};
    constexpr std::array<int, kChannelCount> labelTops{15, 30, 45, 59};
    constexpr std::array<int, kChannelCount> sliderTops{10, 26, 42, 58};
    constexpr std::array<int, kChannelCount> editTops{11, 27, 43, 59};
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const QString name = QString::fromLatin1(kChannelNames[i]);
        auto* label = new QLabel(name, this);
        label->setGeometry(At(255, labelTops[i], 8, 8));

        auto* channelSlider = Named(new PanelSlider(this), sliderIds[i], name);
        channelSlider->setGeometry(At(269, sliderTops[i], 159, 16));
        channelSlider->setRange(0, 255);
        channelSlider->setSingleStep(1);
        // With a page step of 1, a click beside the handle or Page Up moves one level, the same as
        // an arrow key.
        channelSlider->setPageStep(1);
        label->setBuddy(channelSlider);
        sliders_[i] = channelSlider;

        auto* edit =
            Named(new QLineEdit(QStringLiteral("0"), this), editIds[i], name + QStringLiteral(" value"));
        edit->setGeometry(At(431, editTops[i], 24, 12));
        // Enter and loss of focus are caught in eventFilter, which finds the channel by looking
        // the edit up in edits_.
        edit->installEventFilter(this);
        edits_[i] = edit;

        const int channel = static_cast<int>(i);
        // Qt emits actionTriggered for the user's actions, not for setValue, so SetChannel does
        // not come back here. The new position is set by then but the value is not, which is why
        // OnSliderAction reads sliderPosition().
        connect(channelSlider, &QSlider::actionTriggered, this, [this, channel](int action) {
            if (action != QAbstractSlider::SliderNoAction) {
                OnSliderAction(channel);
            }
        });
        // Writes the final position into the edit before the signal, so a receiver finds both in
        // agreement.
        connect(channelSlider, &PanelSlider::trackingEnded, this, [this, channel]() {
            edits_[static_cast<std::size_t>(channel)]->setText(
                QString::number(slider(channel)->sliderPosition()));
            emit panelColourChanged(1);
        });
        // The white slider reports no capture release.
        if (channel != ChannelChase::kWhite) {
            connect(channelSlider, &PanelSlider::captureReleased, this,
                    [this]() { emit panelColourChanged(1); });
        }
    }
    gray_ = Named(new QCheckBox(QStringLiteral("GRAY"), this), kIdGray, QStringLiteral("GRAY"));
    gray_->setGeometry(At(456, 60, 30, 10));

    colorButton_ = Named(new CSkinColorButton(this), kIdColorButton, QStringLiteral("colour"));
    colorButton_->setGeometry(At(457, 14, 25, 45));
    colorButton_->setColor(Qt::black);
}

void CColourPanel::BuildScopeAndModeControls() {
    // The radio buttons are children of the panel, not of this box, so At() places them directly.
    // The box is created first and therefore lies beneath them.
    auto* scope = new QGroupBox(tr("设置范围"), this);
    scope->setAccessibleName(scope->title());
    scope->setGeometry(At(256, 75, 219, 23));
    selectedRadio_ = Named(new QRadioButton(tr("列表选中项"), this), kIdSelectedRows, tr("列表选中项"));
    selectedRadio_->setGeometry(At(291, 84, 50, 10));
    allRadio_ = Named(new QRadioButton(tr("列表中所有"), this), kIdAllRows, tr("列表中所有"));
    allRadio_->setGeometry(At(353, 84, 50, 10));
    // The group makes the two exclusive. Neither is checked here, and until one is,
    // selectedRowsScope() returns false.
    auto* radios = new QButtonGroup(this);
    radios->addButton(selectedRadio_, 0);
    radios->addButton(allRadio_, 1);

    fourColour_ = Named(new QCheckBox(tr("四色模式"), this), kIdFourColour, tr("四色模式"));
    fourColour_->setGeometry(At(269, 101, 46, 10));
    // clicked, unlike toggled, stays silent when code changes the tick, so only the user's click
    // reaches the document.
    connect(fourColour_, &QCheckBox::clicked, this, &CColourPanel::OnFourColourClicked);

    modeList_ = Named(new QComboBox(this), kIdModeList, tr("四色模式 list"));
    // Only left, top and width are taken from this rectangle; the closed box gets the height its
    // style asks for.
    const QRect list = At(322, 101, 79, 30);
    modeList_->setGeometry(list.left(), list.top(), list.width(), modeList_->sizeHint().height());
    // activated fires for the user's choice only, so the setCurrentIndex(0) calls elsewhere do not
    // write a mode to the document.
    connect(modeList_, &QComboBox::activated, this, &CColourPanel::OnModeChosen);
}

void CColourPanel::BuildChaseControls() {
    auto* group = new QGroupBox(tr("自动测试"), this);
    group->setAccessibleName(group->title());
    group->setGeometry(At(259, 116, 217, 51));

    constexpr std::array<int, kChannelCount> ids{kIdChannelR, kIdChannelG, kIdChannelB, kIdChannelW};
    constexpr std::array<int, kChannelCount> lefts{268, 313, 357, 401};
    constexpr std::array<int, kChannelCount> widths{34, 36, 31, 33};
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        const QString text = tr("通道%1").arg(QString::fromLatin1(kChannelNames[i]));
        channelBoxes_[i] = Named(new QCheckBox(text, this), ids[i], text);
        channelBoxes_[i]->setGeometry(At(lefts[i], 131, widths[i], 10));
    }
    roundTrip_ = Named(new QCheckBox(tr("往返"), this), kIdRoundTrip, tr("往返"));
    roundTrip_->setGeometry(At(440, 130, 30, 10));

    auto* speedText = new QLabel(tr("速度"), this);
    speedText->setGeometry(At(267, 149, 15, 8));
    speed_ = Named(new QSlider(Qt::Horizontal, this), kIdSpeed, tr("速度"));
    speed_->setTickPosition(QSlider::NoTicks);
    speed_->setGeometry(At(285, 146, 108, 16));
    speedText->setBuddy(speed_);
    // Shows position + 5 in two digits, the same sum PeriodMs divides by: position 0 reads "05"
    // (200 ms), position 15 reads "20" (50 ms).
    speedLabel_ = Named(new QLabel(tr("速度"), this), kIdSpeedLabel, tr("速度 value"));
    speedLabel_->setGeometry(At(396, 148, 21, 12));
    // Steps per second; a running test keeps the period it started with.
    connect(speed_, &QSlider::valueChanged, this,
            [this](int position) { speedLabel_->setText(QString::asprintf("%02d", position + 5)); });

    startStop_ = Named(new QPushButton(tr("启动"), this), kIdStartStop, tr("启动"));
    startStop_->setGeometry(At(418, 146, 50, 17));
}

void CColourPanel::BuildPaintButtons() {
    // The four buttons share top and size; lefts 56 apart leave a gap of 6 units between widths of
    // 50.
    const auto button = [this](int id, const QString& text, int left) {
        auto* made = Named(new QPushButton(text, this), id, text);
        made->setGeometry(At(left, 169, 50, 17));
        return made;
    };
    clear_ = button(kIdClear, tr("清空"), 257);
    currentPort_ = button(kIdCurrentPort, tr("当前端口"), 313);
    currentController_ = button(kIdCurrentController, tr("当前控制器"), 369);
    all_ = button(kIdAll, tr("所有"), 425);
}

void CColourPanel::InitialUpdatePanel() {
    for (QLineEdit* edit : edits_) {
        edit->setText(QStringLiteral("0"));
    }
    colorButton_->setColor(Qt::black);
    // Emptied first, so that a second call does not list the modes twice.
    modeList_->clear();
    for (const ModeItem& mode : kModes) {
        modeList_->addItem(tr(mode.text), static_cast<int>(mode.mode));
    }
    modeList_->setCurrentIndex(0);
    // Stays disabled until the four-colour box is ticked; see OnFourColourClicked.
    modeList_->setEnabled(false);
}

void CColourPanel::InitialUpdateChase() {
    // White is left out, so a test started with these ticks runs through red, green and blue.
    for (int channel : {ChannelChase::kRed, ChannelChase::kGreen, ChannelChase::kBlue}) {
        channelBoxes_[static_cast<std::size_t>(channel)]->setChecked(true);
    }
    speed_->setRange(ChannelChase::kSpeedMin, ChannelChase::kSpeedMax);
    speed_->setSingleStep(1);
    speed_->setPageStep(1);
    speed_->setValue(ChannelChase::kSpeedDefault);
    // Set directly as well, because setValue emits valueChanged only on a change: if the slider
    // already stood at the default, the label would keep its old text.
    speedLabel_->setText(QString::asprintf("%02d", ChannelChase::kSpeedDefault + 5));
}

// Moves sliders and edits without emitting panelColourChanged. The colour button follows at the
// next ComposePanelColor.
void CColourPanel::SetPanelColor(LightColor color) {
    const ColourChannels c = UnpackColour(color);
    SetChannel(ChannelChase::kRed, c.red);
    SetChannel(ChannelChase::kGreen, c.green);
    SetChannel(ChannelChase::kBlue, c.blue);
    SetChannel(ChannelChase::kWhite, c.white);
}

// The slider limits its value to 0 to 255 but the edit shows `level` as given, so callers must
// pass a level within that range.
void CColourPanel::SetChannel(int channel, int level) {
    slider(channel)->setValue(level);
    edit(channel)->setText(QString::number(level));
}

// More than a getter: it repaints the colour button and, with GRAY ticked, moves the red, green
// and blue sliders to white's level. With white at 128 and red at 10, red becomes 128 on screen
// and in the result.
LightColor CColourPanel::ComposePanelColor() {
    std::array<LightColor, kChannelCount> level{};
    for (std::size_t i = 0; i < kChannelCount; ++i) {
        // The position, which a slider being dragged has already taken before its value follows.
        level[i] = static_cast<LightColor>(sliders_[i]->sliderPosition()) & 0xFFu;
    }
    if (gray_->isChecked()) {
        const LightColor w = level[ChannelChase::kWhite];
        for (int channel : {ChannelChase::kRed, ChannelChase::kGreen, ChannelChase::kBlue}) {
            SetChannel(channel, static_cast<int>(w));
            level[static_cast<std::size_t>(channel)] = w;
        }
    }
    const LightColor colour =
        PackColour(static_cast<std::uint8_t>(level[0]), static_cast<std::uint8_t>(level[1]),
                   static_cast<std::uint8_t>(level[2]), static_cast<std::uint8_t>(level[3]));
    colorButton_->setColor(ui::ToQColor(colour));
    return colour;
}

// The white level stays as it was, since a picked colour has none, and the picked alpha is
// ignored. No signal is emitted, so the caller has to apply the colour.
void CColourPanel::ShowPickedColor(const QColor& color) {
    SetChannel(ChannelChase::kRed, color.red());
    SetChannel(ChannelChase::kGreen, color.green());
    SetChannel(ChannelChase::kBlue, color.blue());
}

bool CColourPanel::selectedRowsScope() const {
    return selectedRadio_->isChecked();
}

bool CColourPanel::channelChecked(int channel) const {
    return channelBox(channel)->isChecked();
}

void CColourPanel::OnSliderAction(int channel) {
    edit(channel)->setText(QString::number(slider(channel)->sliderPosition()));
    emit panelColourChanged(0);
}

// Gives -1 for an object that is not one of the four edits; eventFilter relies on this to pass
// other events through.
int CColourPanel::ChannelOfEdit(const QObject* edit) const {
    const auto it = std::find(edits_.begin(), edits_.end(), edit);
    return it == edits_.end() ? -1 : static_cast<int>(it - edits_.begin());
}

bool CColourPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        const int channel = ChannelOfEdit(watched);
        if (channel >= 0 && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
            // Enter applies the typed level at once; the focus stays in the edit.
            OnEditFocusLost(channel);
            // Swallows the key, so Enter does not travel on to the edit or to a default button of
            // the window.
            return true;
        }
    }
    if (event->type() == QEvent::FocusOut) {
        const int channel = ChannelOfEdit(watched);
        // A pop-up menu (the colour button's palette) borrows the focus without the edit being left.
        if (channel >= 0 && static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            // Not swallowed: the edit still needs the event to drop its cursor. Leaving after
            // Enter applies the level a second time.
            OnEditFocusLost(channel);
        }
    }
    return QGroupBox::eventFilter(watched, event);
}

void CColourPanel::OnEditFocusLost(int channel) {
    // Every loss of focus (and Enter) applies, changed or not. The edit then shows the level that was
    // applied, so "300" becomes "255" instead of staying beside a slider at 255.
    const int level = std::clamp(ui::LeadingInteger(edit(channel)->text()), 0, 255);
    // The slider moves before the signal, because ComposePanelColor reads sliders and not edits.
    slider(channel)->setValue(level);
    // setText would move the cursor to the end, so a text that is already right is left alone
    // after Enter.
    if (edit(channel)->text() != QString::number(level)) {
        edit(channel)->setText(QString::number(level));
    }
    emit panelColourChanged(1);
}

// The list is back at its first item after each untick, so ticking sends Disabled until the user
// picks a mode.
void CColourPanel::OnFourColourClicked(bool checked) {
    if (checked) {
        gray_->setEnabled(false);
        // With GRAY still ticked, ComposePanelColor would go on copying the locked white level
        // over red, green and blue.
        gray_->setChecked(false);
        slider(ChannelChase::kWhite)->setEnabled(false);
        modeList_->setEnabled(true);
        // The white slider is locked but keeps its value, which goes to the document along with
        // the mode.
        document_.SetFourColourMode(ChosenMode(*modeList_),
                                    static_cast<std::uint8_t>(slider(ChannelChase::kWhite)->value()));
    } else {
        gray_->setEnabled(true);
        gray_->setChecked(false);
        slider(ChannelChase::kWhite)->setEnabled(true);
        modeList_->setEnabled(false);
        modeList_->setCurrentIndex(0);
        // Needed explicitly, as resetting the list above does not trigger OnModeChosen.
        document_.SetFourColourMode(FourColourMode::Disabled, 0);
    }
}

// Can only run while the box is ticked, since the list is disabled otherwise. The white level is
// read at the moment of choosing.
void CColourPanel::OnModeChosen() {
    // The new mode takes effect with the next submitted frame; nothing is re-applied here.
    document_.SetFourColourMode(ChosenMode(*modeList_),
                                static_cast<std::uint8_t>(slider(ChannelChase::kWhite)->value()));
}

} // namespace lumagrid

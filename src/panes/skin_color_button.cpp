/*
 * Paints a button as a framed colour swatch and lets the operator pick its colour from a popup. A
 * click leads through ShowPalette to a menu that is built once and then reused. The swatches and
 * the dialog entry both end in ChooseColor, which stores the colour and emits colorChosen. The
 * setters only store a value and schedule a repaint, and paintEvent asks FaceColor what to fill.
 */
#include "panes/skin_color_button.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QMenu>
#include <QPainter>
#include <QStyleOptionFocusRect>
#include <QToolButton>
#include <QWidgetAction>

namespace lumagrid {

namespace {

constexpr int kSwatchSize = 18;

QColor DefaultColorDialog(const QColor& initial, QWidget* parent) {
    return QColorDialog::getColor(initial, parent, CSkinColorButton::OtherColoursText());
}

// A one-pixel frame on the inside edge of `box`.
void DrawFrame(QPainter& painter, const QRect& box, const QColor& colour) {
    // An empty box is skipped, as paintEvent's insets can use up a very small button.
    if (box.width() < 1 || box.height() < 1) {
        return;
    }
    painter.setPen(QPen(colour, 1));
    painter.setBrush(Qt::NoBrush);
    // A one-pixel outline covers one pixel more than the rectangle's width and height, so a 20 by
    // 20 box is drawn as 19 by 19 to stay inside.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
}

} // namespace

const std::array<QRgb, 40>& CSkinColorButton::PaletteColours() {
    // Five rows of eight: greys and the primaries first, then lighter rows.
    static const std::array<QRgb, 40> colours{
        0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333, 0x800000, 0xFF6600,
        0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080, 0xFF0000, 0xFF9900, 0x99CC00, 0x339966,
        0x33CCCC, 0x3366FF, 0x800080, 0x969696, 0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF,
        0x993366, 0xC0C0C0, 0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF};
    return colours;
}

CSkinColorButton::CSkinColorButton(QWidget* parent) : QPushButton(parent), dialogRunner_(DefaultColorDialog) {
    setFlat(true);
    connect(this, &QPushButton::clicked, this, &CSkinColorButton::ShowPalette);
}

void CSkinColorButton::setColor(const QColor& color) {
    // An invalid colour is accepted and clears the choice, which brings the automatic colour back
    // to the face.
    color_ = color;
    update();
}

void CSkinColorButton::setAutomaticColor(const QColor& color) {
    automaticColor_ = color;
    update();
}

QColor CSkinColorButton::FaceColor() const {
    // Only the face goes blank: color_ is kept and shows again once the button is enabled.
    if (!isEnabled()) {
        return {};
    }
    return color_.isValid() ? color_ : automaticColor_;
}

QMenu* CSkinColorButton::palettePopup() {
    if (palette_ == nullptr) {
        BuildPalette();
    }
    return palette_;
}

void CSkinColorButton::ShowPalette() {
    // popup() returns at once, so the pick arrives later through the connections made in
    // BuildPalette.
    palettePopup()->popup(mapToGlobal(rect().bottomLeft()));
}

void CSkinColorButton::ChooseColor(const QColor& color) {
    if (!color.isValid()) {
        return;
    }
    // Stored before the signal, so a slot that reads color() gets the new value. Picking the
    // current colour again still emits.
    setColor(color);
    emit colorChosen(color_);
}

void CSkinColorButton::BuildPalette() {
    palette_ = new QMenu(this);
    palette_->setObjectName(QStringLiteral("palette"));
    palette_->setAccessibleName(QStringLiteral("palette"));

    auto* grid = new QWidget(palette_);
    auto* layout = new QGridLayout(grid);
    layout->setSpacing(2);
    layout->setContentsMargins(4, 4, 4, 4);
    const auto& colours = PaletteColours();
    for (std::size_t i = 0; i < colours.size(); ++i) {
        // The table entries have no alpha byte; this constructor ignores alpha, so the colours are
        // opaque.
        const QColor colour(colours[i]);
        auto* swatch = new QToolButton(grid);
        swatch->setFixedSize(kSwatchSize, kSwatchSize);
        swatch->setAutoRaise(true);
        swatch->setAccessibleName(colour.name(QColor::HexRgb).toUpper());
        swatch->setObjectName(swatch->accessibleName());
        swatch->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid #808080; }")
                                  .arg(colour.name(QColor::HexRgb)));
        const int at = static_cast<int>(i);
        // Fills row by row: entry 10 lands in row 1, column 2, counted from 0.
        layout->addWidget(swatch, at / kPaletteColumns, at % kPaletteColumns);
        // A click on a widget inside the menu does not close it, so the menu is closed here,
        // before colorChosen is emitted.
        connect(swatch, &QToolButton::clicked, this, [this, colour]() {
            palette_->close();
            ChooseColor(colour);
        });
    }
    auto* swatches = new QWidgetAction(palette_);
    // The action takes ownership of the grid and deletes it along with itself.
    swatches->setDefaultWidget(grid);
    palette_->addAction(swatches);
    palette_->addSeparator();
    QAction* other = palette_->addAction(OtherColoursText());
    other->setObjectName(QStringLiteral("otherColours"));
    connect(other, &QAction::triggered, this, &CSkinColorButton::OnOtherColours);
}

void CSkinColorButton::OnOtherColours() {
    // The dialog starts from the button's colour; cancelling it reports nothing.
    const QColor initial = color_.isValid() ? color_ : QColor(Qt::black);
    // With an empty runner the result is an invalid colour, which ChooseColor drops just like a
    // cancelled dialog.
    ChooseColor(dialogRunner_ ? dialogRunner_(initial, this) : QColor());
}

void CSkinColorButton::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Button));
    // Each step moves the box inwards: a 40 by 24 button gets an outer frame of 36 by 20, an inner
    // one of 34 by 18 and a fill of 32 by 16.
    QRect box = rect().adjusted(2, 2, -2, -2);
    DrawFrame(painter, box, palette().color(QPalette::Light));
    box.adjust(1, 1, -1, -1);
    DrawFrame(painter, box, palette().color(QPalette::Shadow));
    box.adjust(1, 1, -1, -1);
    if (const QColor fill = FaceColor(); fill.isValid() && box.isValid()) {
        painter.fillRect(box, fill);
    }
    if (hasFocus()) {
        // Over the whole button: there is no arrow to keep room for.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.rect = rect();
        // initFrom does not set the background colour, so it is given here for the style to draw
        // against.
        option.backgroundColor = palette().color(QPalette::Button);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &option, &painter, this);
    }
}

} // namespace lumagrid

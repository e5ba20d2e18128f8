#pragma once

#include <QColor>
#include <QPushButton>

#include <array>
#include <functional>

class QMenu;

namespace lumagrid {

// The colour button of the colour panel: a colour picker whose face is a flat swatch inside two frames
// (a 3-D highlight frame 2 pixels in, a dark-shadow frame inside it, the colour filling the rest), with
// no arrow and no text. A click opens a palette of colours with an entry "其它颜色" that opens the colour
// dialog; each colour the operator picks is taken as the button's colour and reported once by
// colorChosen. Setting the colour from the program reports nothing.
// User-interface thread only.
class CSkinColorButton : public QPushButton {
    Q_OBJECT

public:
    // Runs the colour dialog from `initial`; an invalid colour means the operator cancelled.
    using ColorDialogRunner = std::function<QColor(const QColor& initial, QWidget* parent)>;
    static constexpr int kPaletteColumns = 8;
    static const std::array<QRgb, 40>& PaletteColours();
    static QString OtherColoursText() { return tr("其它颜色"); }

    explicit CSkinColorButton(QWidget* parent = nullptr);

    // The button's colour; an invalid colour means none is set.
    QColor color() const { return color_; }
    void setColor(const QColor& color);
    // Stands in for an unset colour on the face.
    QColor automaticColor() const { return automaticColor_; }
    void setAutomaticColor(const QColor& color);
    // What the face is filled with: the colour, else the automatic colour; invalid (no fill) when both
    // are unset or the button is disabled.
    QColor FaceColor() const;

    // The palette shown by a click (made on first use).
    QMenu* palettePopup();
    void ShowPalette();
    // Replaces the system's colour dialog behind "其它颜色" (tests).
    void SetColorDialogRunner(ColorDialogRunner runner) { dialogRunner_ = std::move(runner); }
    // One pick: the colour becomes the button's and is reported once. An invalid colour is ignored.
    void ChooseColor(const QColor& color);

signals:
    void colorChosen(const QColor& color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void BuildPalette();
    void OnOtherColours();

    QColor color_;
    QColor automaticColor_;
    QMenu* palette_ = nullptr;
    ColorDialogRunner dialogRunner_;
};

} // namespace lumagrid

#pragma once

#include <QFont>
#include <QRect>

// Dialog templates give positions in dialog units: a horizontal unit is a quarter of the dialog font's
// average character width, a vertical unit an eighth of its height. The panes built from templates place
// their controls through this converter so that they keep the template's proportions with the 9 pt
// dialog font.
namespace lumagrid::ui {

// The font of every dialog template: 9 pt, the system's sans-serif face.
QFont DialogFont();

class DialogUnits {
public:
    explicit DialogUnits(const QFont& font = DialogFont());

    int baseX() const { return baseX_; } // average character width in pixels
    int baseY() const { return baseY_; } // character height in pixels

    int x(int units) const; // horizontal dialog units -> pixels
    int y(int units) const; // vertical dialog units -> pixels
    // A template rectangle (left, top, width, height in dialog units) in pixels.
    QRect rect(int left, int top, int width, int height) const;

private:
    int baseX_;
    int baseY_;
};

} // namespace lumagrid::ui

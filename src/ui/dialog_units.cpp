/*
 * Converts template positions to pixels from two base sizes, measured once per DialogUnits.
 */
#include "ui/dialog_units.h"

#include <QFontMetrics>

namespace lumagrid::ui {

QFont DialogFont() {
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(9);
    return font;
}

DialogUnits::DialogUnits(const QFont& font) {
    // The average width is measured over the 52 Latin letters, rounded, as the dialog manager does.
    const QFontMetrics metrics(font);
    const int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // Rounds to nearest: 364 pixels give (14 + 1) / 2 = 7.
    baseX_ = qMax(1, (letters / 26 + 1) / 2);
    baseY_ = qMax(1, metrics.height());
}

int DialogUnits::x(int units) const {
    // Adding half the divisor rounds: 5 units at base 7 give 37 / 4 = 9.
    return (units * baseX_ + 2) / 4;
}

int DialogUnits::y(int units) const {
    return (units * baseY_ + 4) / 8;
}

QRect DialogUnits::rect(int left, int top, int width, int height) const {
    // Sizes are differences of converted edges, so adjoining rectangles still meet after rounding.
    return {x(left), y(top), x(left + width) - x(left), y(top + height) - y(top)};
}

} // namespace lumagrid::ui

#pragma once

#include "engine/light_colour.h"

#include <QColor>

namespace lumagrid::ui {

// A light's colour on the screen: red, green and blue; the white byte has no colour there.
inline QColor ToQColor(LightColor colour) {
    const ColourChannels c = UnpackColour(colour);
    return {c.red, c.green, c.blue};
}

// A colour picked on the screen as a LightColor with the given white byte.
inline LightColor FromQColor(const QColor& colour, std::uint8_t white = 0) {
    return PackColour(static_cast<std::uint8_t>(colour.red()), static_cast<std::uint8_t>(colour.green()),
                      static_cast<std::uint8_t>(colour.blue()), white);
}

} // namespace lumagrid::ui

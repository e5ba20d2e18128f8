#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The port labels of the report's installation picture: where each "controller/port" label goes so that it
// sits beside its port's first light, inside the picture, clear of the other labels and of the other
// ports' first lights wherever the picture has room for that.
namespace lumagrid::commissioning {

// A rectangle in the picture as it is shown (pixels of the page, the picture's top left corner at 0, 0).
struct LabelBox {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;

    bool Overlaps(const LabelBox& other) const {
        return x < other.x + other.width && other.x < x + width && y < other.y + other.height &&
               other.y < y + height;
    }
};

struct PortLabel {
    std::int32_t controller = 0; // 1-based, as the installer reads it
    std::int32_t port = 0;       // 1-based physical port
    std::int32_t anchorX = 0;    // the centre of the port's first light in the shown picture
    std::int32_t anchorY = 0;
    LabelBox box;             // set by PlacePortLabels
    bool crowded = false;     // no clear place was found: the label overlaps another or a first light
    std::string text() const; // "controller/port"
};

// The size of the labels' text in the shown picture (a sans-serif font of kLabelFontSize pixels): a
// label's box is wide enough for its text at kLabelCharWidth per character.
inline constexpr std::int32_t kLabelFontSize = 11;
inline constexpr std::int32_t kLabelCharWidth = 7;
inline constexpr std::int32_t kLabelHeight = 14;
inline constexpr std::int32_t kLabelPadding = 2;
// The half side of the mark drawn on a port's first light; labels keep clear of other ports' marks.
inline constexpr std::int32_t kAnchorRadius = 3;

// Places every label of `labels` (anchors set) in a picture of width × height shown pixels, in order:
// each takes the nearest free place around its anchor (right, left, below, above, then farther out);
// when none is free it takes the place that overlaps least and is marked crowded. Every box lies inside
// the picture when the picture is at least as large as the box. The placed boxes are kept in a grid of
// buckets, so that a candidate place is checked against its neighbours only.
void PlacePortLabels(std::vector<PortLabel>& labels, std::int32_t width, std::int32_t height);

} // namespace lumagrid::commissioning

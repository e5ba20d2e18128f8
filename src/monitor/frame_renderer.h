#pragma once

#include "frame_decoder.h"
#include "frame_mapper.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace lumagrid::monitor {

// What a frame is shown as.
enum class PictureKind : std::uint8_t {
    kNone,         // no frame taken yet
    kInstallation, // mapped back through the wiring: one pixel per cell
    kGreyLevels,   // a grey-level test frame: its 256 levels
    kPortRows,     // without a wiring file: one row of RGB pixels per port that carried data
};

// Chooses what a frame shows and renders it: one renderer for lumagrid-cli monitor and lumagrid-monitor,
// so that both show the same picture of the same frame. A grey-level test frame shows its levels; else,
// with a wiring file, the installation's cells with white folded into red, green and blue; else the raw
// rows of the ports.
//
// One thread at a time; its scratch is kept from frame to frame.
class FrameRenderer {
public:
    explicit FrameRenderer(std::shared_ptr<const FrameMapper> mapper = nullptr);

    // The wiring the next frames are mapped back with; null for none.
    void SetMapper(std::shared_ptr<const FrameMapper> mapper);
    const FrameMapper* mapper() const { return mapper_.get(); }

    // Looks at a frame: recognises grey levels, or maps it back when there is wiring. grey() (for
    // kGreyLevels) and mapped() (for kInstallation) describe it until the next Take.
    PictureKind Take(const DecodedFrame& frame);
    PictureKind kind() const { return kind_; }
    const GreyLevels* grey() const { return grey_ ? &*grey_ : nullptr; }
    const MappedFrame* mapped() const { return kind_ == PictureKind::kInstallation ? &mapped_ : nullptr; }

    // The picture of the frame last taken (pass that frame again). Grey levels become a 16 x 16 board of
    // tiles `greyTile` pixels square: a window that scales its picture wants 1, a file seen as written more.
    RgbPicture Render(const DecodedFrame& frame, int greyTile) const;

private:
    std::shared_ptr<const FrameMapper> mapper_;
    PictureKind kind_ = PictureKind::kNone;
    std::optional<GreyLevels> grey_;
    MappedFrame mapped_;
};

} // namespace lumagrid::monitor

/*
 * Sorts each frame into grey levels, a wiring picture or raw port rows in Take, and draws the
 * result in Render from the state Take left behind.
 */
#include "frame_renderer.h"

#include <algorithm>

namespace lumagrid::monitor {

FrameRenderer::FrameRenderer(std::shared_ptr<const FrameMapper> mapper) : mapper_(std::move(mapper)) {}

void FrameRenderer::SetMapper(std::shared_ptr<const FrameMapper> mapper) {
    mapper_ = std::move(mapper);
}

PictureKind FrameRenderer::Take(const DecodedFrame& frame) {
    // Assigned for every frame, so an ordinary one clears the levels of the last grey frame.
    grey_ = DetectGreyLevels(frame, mapper_.get());
    if (grey_) {
        kind_ = PictureKind::kGreyLevels;
    } else if (mapper_) {
        mapper_->Map(frame, mapped_);
        kind_ = PictureKind::kInstallation;
    } else {
        kind_ = PictureKind::kPortRows;
    }
    return kind_;
}

RgbPicture FrameRenderer::Render(const DecodedFrame& frame, int greyTile) const {
    switch (kind_) {
    case PictureKind::kGreyLevels: {
        const int tile = std::max(greyTile, 1);
        return {16 * tile, 16 * tile, GreyPictureRgb(*grey_, tile)};
    }
    case PictureKind::kInstallation:
        return {mapped_.width, mapped_.height, PictureRgb(mapped_)};
    case PictureKind::kPortRows:
        return RawPictureRgb(frame);
    case PictureKind::kNone:
        break;
    }
    // Before the first Take the picture is empty, 0 by 0.
    return {};
}

} // namespace lumagrid::monitor

/*
 * Sizes, clears and reads the image bytes; a size that is not positive leaves both dimensions 0
 * and the vector empty, so Contains rejects every cell.
 */
#include "document/frame_image.h"

#include <algorithm>

namespace lumagrid {

void FrameImage::Reset(std::int32_t width, std::int32_t height) {
    bytes_.clear();
    bytes_.shrink_to_fit();
    if (width <= 0 || height <= 0) {
        width_ = 0;
        height_ = 0;
        return;
    }
    width_ = width;
    height_ = height;
    // Both factors are widened before the multiplication, so a large grid cannot overflow 32-bit
    // arithmetic.
    bytes_.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * kBytesPerPixel, 0);
}

void FrameImage::Clear() {
    std::fill(bytes_.begin(), bytes_.end(), std::uint8_t{0});
}

LightColor FrameImage::Pixel(std::int32_t x, std::int32_t y) const {
    if (!Contains(x, y)) {
        return 0;
    }
    return ReadPixel(std::span<const std::uint8_t>(bytes_).subspan(OffsetOf(x, y)).first<pixel::kBytes>());
}

} // namespace lumagrid

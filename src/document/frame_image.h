#pragma once

#include "document/light_info.h"

#include <cstdint>
#include <span>
#include <vector>

namespace lumagrid {

// The document's picture of the layout grid, from which every transmitted frame is made: one 4-byte pixel
// per cell, the top row first, each row right after the one above. A pixel holds a LightColor c as the
// bytes blue (c >> 16), green (c >> 8), red (c), white (c >> 24) -- the layout the engine's SubmitFrame
// and its channel maps read.
//
// The image is only ever cleared to 0 and written cell by cell. A grid of width or height 0 gives an
// image without pixels: every write is then skipped.
class FrameImage {
public:
    static constexpr int kBytesPerPixel = static_cast<int>(pixel::kBytes);

    // A new image of width x height cells, every byte 0. A size that is not positive gives no pixels.
    void Reset(std::int32_t width, std::int32_t height);

    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    bool HasPixels() const { return !bytes_.empty(); }

    // Every byte 0.
    void Clear();
    // Writes one cell; a cell outside the image, or an image without pixels, is skipped. Inline: every
    // paint operation calls it once per light.
    void SetPixel(std::int32_t x, std::int32_t y, LightColor colour) {
        if (!Contains(x, y)) {
            return;
        }
        WritePixel(std::span<std::uint8_t>(bytes_).subspan(OffsetOf(x, y)).first<pixel::kBytes>(), colour);
    }
    // The colour held by a cell (white included); 0 outside the image.
    LightColor Pixel(std::int32_t x, std::int32_t y) const;

    // The whole image, width * height * 4 bytes (empty without pixels), as SubmitFrame takes it. A
    // four-colour mode converts the submitted bytes in place, so the image shows what was sent.
    std::span<std::uint8_t> bytes() { return bytes_; }
    std::span<const std::uint8_t> bytes() const { return bytes_; }

private:
    bool Contains(std::int32_t x, std::int32_t y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_ && HasPixels();
    }
    std::size_t OffsetOf(std::int32_t x, std::int32_t y) const {
        return (static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                static_cast<std::size_t>(x)) *
               kBytesPerPixel;
    }

    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    std::vector<std::uint8_t> bytes_;
};

} // namespace lumagrid

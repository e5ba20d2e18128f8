// Frame conversion: the four-colour modes applied to a submitted image, and each port's channel bytes
// made from the frame through its source map and corrections.
#include "output_engine.h"

#include "light_colour.h"

#include <algorithm>
#include <cmath>

namespace lumagrid::engine {

std::span<const std::uint8_t> OutputEngine::ConvertPort(std::span<const std::uint8_t> image,
                                                        PortLayout& port) {
    // Made from any image: the next pass converts again.
    convertedVersion_ = kStale;
    ConvertPortInto(image, port, port.outputBytes.data(),
                    fourColourMode.load(std::memory_order_relaxed) != FourColourMode::Disabled);
    return port.outputBytes;
}

void OutputEngine::ConvertLights(const std::uint8_t* pixels, const PortLayout& port, std::uint8_t* out) {
    const std::uint32_t* at = port.lightPixels.data();
    const std::size_t lights = port.lightPixels.size();
    const std::size_t first = port.lightItems[0], second = port.lightItems[1], third = port.lightItems[2];
    for (std::size_t i = 0; i < lights; ++i, out += 3) {
        const std::uint8_t* pixel = pixels + at[i];
        out[0] = pixel[first];
        out[1] = pixel[second];
        out[2] = pixel[third];
    }
}

void OutputEngine::ConvertPortInto(std::span<const std::uint8_t> image, const PortLayout& port,
                                   std::uint8_t* out, bool fourColour) const {
    // `image` ends with one zero pixel past the grid, where lights outside the grid point.
    const std::size_t limit = image.size();
    const std::uint32_t* map = port.sourceMap.data();
    // The loader keeps every pixel offset at or below width * height * 4, so with the padding pixel
    // present no plain code can reach past the image and the common case needs no bounds check.
    const bool padded = limit >= static_cast<std::size_t>(frameSize_) + 4;
    // Locals throughout: stores through a byte pointer may alias anything, so nothing is reloaded.
    const std::size_t end = port.sourceMap.size();
    const std::uint8_t* const pixels = image.data();
    std::size_t ch = static_cast<std::size_t>(port.startOffset);
    if (padded && !port.lightPixels.empty()) {
        ConvertLights(pixels, port, out + ch);
        ch = end;
    } else if (padded && port.imageBytesOnly) {
        for (; ch < end; ++ch)
            out[ch] = pixels[map[ch]];
    }
    for (; ch < end; ++ch) {
        const std::uint32_t code = map[ch];
        std::uint8_t v = 0;
        if (code < source::kNeutral) {
            v = padded || code < limit ? pixels[code] : 0;
        } else {
            const std::uint32_t flag = code & source::kFlagMask;
            const std::size_t white = (code & source::kOffsetMask) + 3u;
            if ((flag == source::kWhite || (flag == source::kNeutral && fourColour)) && white < limit)
                v = pixels[white];
        }
        out[ch] = v;
    }
    for (const ChannelCorrection& c : port.curveList)
        out[c.channel] = tables_.curveTables[c.value][out[c.channel]];
    for (const ChannelCorrection& c : port.brightnessList) {
        // A percentage above 100 would push the value past 255: it saturates instead of wrapping.
        const double scaled = std::trunc(out[c.channel] * (c.value / 100.0));
        out[c.channel] = static_cast<std::uint8_t>(std::min(scaled, 255.0));
    }
}

std::vector<std::uint8_t> OutputEngine::PortChannels(std::span<const std::uint8_t> image,
                                                     const PortLayout& port) const {
    std::vector<std::uint8_t> out(port.outputBytes.size(), 0);
    // The conversion reads up to one padding pixel past the grid; a shorter image takes the checked path.
    ConvertPortInto(image, port, out.data(),
                    fourColourMode.load(std::memory_order_relaxed) != FourColourMode::Disabled);
    return out;
}

void OutputEngine::FillWeights() {
    Weights w;
    for (int v = 0; v < 256; ++v) {
        w.red[static_cast<std::size_t>(v)] = v * 0.3;
        w.green[static_cast<std::size_t>(v)] = v * 0.586;
        w.blue[static_cast<std::size_t>(v)] = v * 0.114;
    }
    weights_ = w;
}

void OutputEngine::RebuildConversionTables() {
    std::scoped_lock guard(lock);
    if (fourColourMode.load() == FourColourMode::HighBrightness)
        FillWeights();
}

namespace {

// One pixel's blue, green, red and white bytes.
struct PixelBytes {
    std::uint8_t& b;
    std::uint8_t& g;
    std::uint8_t& r;
    std::uint8_t& w;
};

// The modes that need nothing but the pixel and the fixed white level. false for a mode that changes
// nothing (Disabled, 9 and unknown numbers).
inline bool ConvertSimple(FourColourMode mode, PixelBytes p, std::uint8_t level) {
    switch (mode) {
    case FourColourMode::EnergySaving: {
        const std::uint8_t m = std::min({p.b, p.g, p.r});
        p.b = static_cast<std::uint8_t>(p.b - m);
        p.g = static_cast<std::uint8_t>(p.g - m);
        p.r = static_cast<std::uint8_t>(p.r - m);
        p.w = m;
        return true;
    }
    case FourColourMode::Basic:
        p.w = std::min({p.b, p.g, p.r});
        return true;
    case FourColourMode::WhiteAnimation:
        p.w = static_cast<std::uint8_t>((p.b + p.g + p.r) / 3);
        p.b = p.g = p.r = 0;
        return true;
    case FourColourMode::Lighting:
        p.w = level;
        p.b = p.g = p.r = 0;
        return true;
    case FourColourMode::Basic2:
        if (p.b == p.g && p.g == p.r) {
            p.w = p.b;
            p.b = p.g = p.r = 0;
        } else {
            p.w = 0;
        }
        return true;
    case FourColourMode::Special1:
        if (p.b == 255 && p.g == 255 && p.r == 255)
            p.w = 255;
        return true;
    case FourColourMode::EqualGreyEqualBrightness:
        if (p.b == p.g && p.g == p.r)
            p.w = p.b;
        return true;
    case FourColourMode::FixedWhiteBrightness:
        p.w = level;
        return true;
    default:
        return false;
    }
}

} // namespace

void OutputEngine::ConvertPixels(FourColourMode mode, std::span<std::uint8_t> bytes) {
    if (mode == FourColourMode::HighBrightness && !weights_)
        FillWeights();
    const std::uint8_t level = whiteLevel.load();
    const std::size_t pixels = bytes.size() / pixel::kBytes;
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::size_t at = pixel::kBytes * i;
        const PixelBytes p{bytes[at + pixel::kBlue], bytes[at + pixel::kGreen], bytes[at + pixel::kRed],
                           bytes[at + pixel::kWhite]};
        if (mode == FourColourMode::HighBrightness) {
            p.w =
                static_cast<std::uint8_t>((weights_->blue[p.b] + weights_->green[p.g]) + weights_->red[p.r]);
        } else if (mode == FourColourMode::Free) {
            // Energy saving on the cells of white ports only.
            if (at < tables_.whiteMap.size() && tables_.whiteMap[at] != 0)
                ConvertSimple(FourColourMode::EnergySaving, p, level);
        } else if (!ConvertSimple(mode, p, level)) {
            return;
        }
    }
}

void OutputEngine::SubmitFrame(std::span<std::uint8_t> bytes) {
    std::scoped_lock guard(lock);
    if (frameSize_ == 0 || bytes.empty() || bytes.size() != static_cast<std::size_t>(frameSize_))
        return;
    const FourColourMode mode = fourColourMode.load();
    if (mode != FourColourMode::Disabled)
        ConvertPixels(mode, bytes);
    std::copy(bytes.begin(), bytes.end(), frame_.begin());
    ++frameVersion_;
}

} // namespace lumagrid::engine

#include "interval_histogram.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace lumagrid::monitor {

namespace {

constexpr std::uint64_t kSub = IntervalHistogram::kSubBins;
constexpr int kSubShift = std::countr_zero(kSub);

} // namespace

// Below kSub a bin per microsecond; above, for a value with its top bit at 2^(e + 5), bin e x 32 + (value
// >> e): the value's top 6 bits pick one of 32 bins within its doubling.
std::size_t IntervalHistogram::Bin(std::uint64_t micros) {
    if (micros < kSub)
        return static_cast<std::size_t>(micros);
    const int shift = static_cast<int>(std::bit_width(micros)) - 1 - kSubShift;
    if (shift > kDoublings - 1)
        return kBins - 1;
    return static_cast<std::size_t>(shift) * kSub + static_cast<std::size_t>(micros >> shift);
}

std::uint64_t IntervalHistogram::BinLow(std::size_t bin) {
    if (bin < kSub)
        return bin;
    const std::size_t shift = bin / kSub - 1;
    return (kSub + bin % kSub) << shift;
}

std::uint64_t IntervalHistogram::BinWidth(std::size_t bin) {
    return bin < kSub ? 1 : std::uint64_t{1} << (bin / kSub - 1);
}

void IntervalHistogram::Add(std::uint64_t micros) {
    bins_[Bin(micros)] += 1;
    min_ = count_ == 0 ? micros : std::min(min_, micros);
    max_ = std::max(max_, micros);
    count_ += 1;
}

void IntervalHistogram::Clear() {
    bins_.fill(0);
    count_ = 0;
    min_ = 0;
    max_ = 0;
}

std::uint64_t IntervalHistogram::Quantile(double q) const {
    if (count_ == 0)
        return 0;
    const auto rank = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(std::ceil(std::clamp(q, 0.0, 1.0) * static_cast<double>(count_))));
    std::uint64_t seen = 0;
    for (std::size_t bin = 0; bin < kBins; ++bin) {
        seen += bins_[bin];
        if (seen >= rank)
            return std::clamp(BinLow(bin) + BinWidth(bin) / 2, min_, max_);
    }
    return max_;
}

std::uint64_t IntervalHistogram::CountAbove(std::uint64_t micros) const {
    if (count_ == 0 || max_ <= micros)
        return 0;
    std::uint64_t above = 0;
    for (std::size_t bin = Bin(micros) + 1; bin < kBins; ++bin)
        above += bins_[bin];
    // The largest value may share its bin with the threshold.
    return std::max<std::uint64_t>(above, 1);
}

} // namespace lumagrid::monitor

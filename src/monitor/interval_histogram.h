#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace lumagrid::monitor {

// Time intervals in microseconds, kept as counts in logarithmic bins: a fixed 4 KiB whatever the count,
// so that a monitor left listening for a night keeps the median and p99 of every controller without
// keeping the intervals. Values below 32 µs have a bin each; above, every doubling is split into 32
// bins, so a quantile is known within 1/32 of its value. The smallest and largest values are exact.
//
// Not thread-safe.
class IntervalHistogram {
public:
    static constexpr int kSubBins = 32;
    static constexpr int kDoublings = 32; // bins reach 2^37 µs (38 hours); longer values share the last
    static constexpr std::size_t kBins = static_cast<std::size_t>(kSubBins) * (kDoublings + 1);

    void Add(std::uint64_t micros);
    void Clear();

    std::uint64_t count() const { return count_; }
    std::uint64_t min() const { return count_ == 0 ? 0 : min_; }
    std::uint64_t max() const { return max_; }
    // The q-quantile (0 < q <= 1) by nearest rank: the middle of the bin that holds it, kept within the
    // smallest and largest value seen. 0 when empty.
    std::uint64_t Quantile(double q) const;
    // How many values lie in bins wholly above `micros`, plus the largest value when it is above.
    std::uint64_t CountAbove(std::uint64_t micros) const;

    static std::size_t Bin(std::uint64_t micros);
    static std::uint64_t BinLow(std::size_t bin);
    static std::uint64_t BinWidth(std::size_t bin);

private:
    std::array<std::uint32_t, kBins> bins_{};
    std::uint64_t count_ = 0;
    std::uint64_t min_ = 0;
    std::uint64_t max_ = 0;
};

} // namespace lumagrid::monitor

#pragma once

#include "document/light_info.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace lumagrid {

// Light numbers sorted once, so that asking about every light of a port costs n log n instead of n times
// the number of lights asked about. Choosing, colouring and removing thousands of lights at once happens
// under the document's stateLock, where the colour worker (and with it a slider drag) waits for it.
// A plain value: no thread concerns of its own.
class SortedLightNumbers {
public:
    SortedLightNumbers() = default;
    explicit SortedLightNumbers(std::vector<std::int32_t> numbers) : numbers_(std::move(numbers)) {
        std::sort(numbers_.begin(), numbers_.end());
    }

    // The light numbers of the entries of `lights`; with `selectedOnly`, of the selected entries only.
    static SortedLightNumbers Of(const LightList& lights, bool selectedOnly = false) {
        std::vector<std::int32_t> numbers;
        numbers.reserve(lights.size());
        for (const LightInfo& entry : lights) {
            if (!selectedOnly || entry.selected != 0) {
                numbers.push_back(entry.lightNumber);
            }
        }
        return SortedLightNumbers(std::move(numbers));
    }

    bool Contains(std::int32_t number) const {
        return std::binary_search(numbers_.begin(), numbers_.end(), number);
    }
    // How often `number` was given.
    std::size_t Count(std::int32_t number) const {
        const auto [first, last] = std::equal_range(numbers_.begin(), numbers_.end(), number);
        return static_cast<std::size_t>(last - first);
    }
    bool empty() const { return numbers_.empty(); }
    // Ascending, each as often as it was given.
    const std::vector<std::int32_t>& numbers() const { return numbers_; }

private:
    std::vector<std::int32_t> numbers_;
};

} // namespace lumagrid

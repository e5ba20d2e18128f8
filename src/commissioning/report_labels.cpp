#include "commissioning/report_labels.h"

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>

namespace lumagrid::commissioning {
namespace {

// The side of a bucket of the grid that holds the placed boxes, in shown pixels.
constexpr std::int32_t kBucket = 32;
// How many rings of candidate places around an anchor are tried before a label counts as crowded.
constexpr int kRings = 4;

// The boxes placed so far and the marks of every first light, bucketed by where they lie.
class Obstacles {
public:
    void Add(const LabelBox& box, std::size_t owner) {
        const std::size_t index = boxes_.size();
        boxes_.push_back({box, owner});
        ForBuckets(box, [&](std::int64_t key) { buckets_[key].push_back(index); });
    }

    // The area `box` shares with obstacles that are not `owner`'s own.
    std::int64_t OverlapArea(const LabelBox& box, std::size_t owner) const {
        std::int64_t area = 0;
        ForBuckets(box, [&](std::int64_t key) {
            const auto found = buckets_.find(key);
            if (found == buckets_.end()) {
                return;
            }
            for (const std::size_t index : found->second) {
                const auto& [other, otherOwner] = boxes_[index];
                if (otherOwner != owner && box.Overlaps(other)) {
                    // A box in several buckets counts once per bucket: only zero or not matters much.
                    const std::int64_t w =
                        std::min(box.x + box.width, other.x + other.width) - std::max(box.x, other.x);
                    const std::int64_t h =
                        std::min(box.y + box.height, other.y + other.height) - std::max(box.y, other.y);
                    area += w * h;
                }
            }
        });
        return area;
    }

private:
    template <typename Visit> static void ForBuckets(const LabelBox& box, Visit&& visit) {
        const std::int32_t left = Floor(box.x), right = Floor(box.x + box.width - 1);
        const std::int32_t top = Floor(box.y), bottom = Floor(box.y + box.height - 1);
        for (std::int32_t by = top; by <= bottom; ++by) {
            for (std::int32_t bx = left; bx <= right; ++bx) {
                visit((static_cast<std::int64_t>(by) << 32) ^ static_cast<std::uint32_t>(bx));
            }
        }
    }
    static std::int32_t Floor(std::int32_t v) {
        return v >= 0 ? v / kBucket : -((-v + kBucket - 1) / kBucket);
    }

    std::vector<std::pair<LabelBox, std::size_t>> boxes_;
    std::unordered_map<std::int64_t, std::vector<std::size_t>> buckets_;
};

LabelBox Clamp(LabelBox box, std::int32_t width, std::int32_t height) {
    box.x = std::max(0, std::min(box.x, width - box.width));
    box.y = std::max(0, std::min(box.y, height - box.height));
    return box;
}

// The candidate places of ring `ring` around the anchor: right, left, below, above, then the corners.
std::array<LabelBox, 8> Candidates(const PortLabel& label, std::int32_t w, std::int32_t h, int ring) {
    const std::int32_t d = kAnchorRadius + 1 + (ring - 1) * h;
    const std::int32_t ax = label.anchorX, ay = label.anchorY;
    return {{
        {ax + d, ay - h / 2, w, h},
        {ax - d - w, ay - h / 2, w, h},
        {ax - w / 2, ay + d, w, h},
        {ax - w / 2, ay - d - h, w, h},
        {ax + d, ay + d, w, h},
        {ax - d - w, ay + d, w, h},
        {ax + d, ay - d - h, w, h},
        {ax - d - w, ay - d - h, w, h},
    }};
}

void PlaceOne(PortLabel& label, std::size_t owner, const Obstacles& obstacles, std::int32_t width,
              std::int32_t height) {
    const auto w = static_cast<std::int32_t>(label.text().size()) * kLabelCharWidth + 2 * kLabelPadding;
    std::int64_t least = std::numeric_limits<std::int64_t>::max();
    for (int ring = 1; ring <= kRings; ++ring) {
        for (const LabelBox& candidate : Candidates(label, w, kLabelHeight, ring)) {
            const LabelBox box = Clamp(candidate, width, height);
            const std::int64_t area = obstacles.OverlapArea(box, owner);
            if (area == 0) {
                label.box = box;
                label.crowded = false;
                return;
            }
            // Of the crowded places the nearest ring's least crowded one: a label far from its light
            // is worse than one that touches a neighbour.
            if (ring == 1 && area < least) {
                least = area;
                label.box = box;
            }
        }
    }
    label.crowded = true;
}

} // namespace

std::string PortLabel::text() const {
    return std::to_string(controller) + "/" + std::to_string(port);
}

void PlacePortLabels(std::vector<PortLabel>& labels, std::int32_t width, std::int32_t height) {
    Obstacles obstacles;
    for (std::size_t i = 0; i < labels.size(); ++i) {
        const PortLabel& label = labels[i];
        obstacles.Add({label.anchorX - kAnchorRadius, label.anchorY - kAnchorRadius, 2 * kAnchorRadius + 1,
                       2 * kAnchorRadius + 1},
                      i);
    }
    for (std::size_t i = 0; i < labels.size(); ++i) {
        PlaceOne(labels[i], i, obstacles, width, height);
        obstacles.Add(labels[i].box, i);
    }
}

} // namespace lumagrid::commissioning

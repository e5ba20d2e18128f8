#include "camera/locate.h"

#include <opencv2/calib3d.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace lumagrid::camera {
namespace {

// A bit is read only when a light's pattern and inverse differ by this share of its all-on brightness:
// a smaller difference is noise, a reflection or a light that changes with nothing.
constexpr float kBitMargin = 0.25f;
// A predicted place is lit when all-on minus all-dark there reaches this share of the typical light.
constexpr float kLitShare = 0.3f;
// Spots: all-on minus all-dark above this share of the brightest lights (and well above the noise).
constexpr float kSpotShare = 0.15f;

template <typename T> cv::Vec3f WindowMeanOf(const cv::Mat& picture, int cx, int cy, int r) {
    const int x0 = std::max(cx - r, 0);
    const int x1 = std::min(cx + r, picture.cols - 1);
    const int y0 = std::max(cy - r, 0);
    const int y1 = std::min(cy + r, picture.rows - 1);
    cv::Vec3f sum(0, 0, 0);
    int n = 0;
    for (int y = y0; y <= y1; ++y) {
        const auto* row = picture.ptr<cv::Vec<T, 3>>(y);
        for (int x = x0; x <= x1; ++x) {
            sum += cv::Vec3f(static_cast<float>(row[x][0]), static_cast<float>(row[x][1]),
                             static_cast<float>(row[x][2]));
            ++n;
        }
    }
    return n > 0 ? sum / static_cast<float>(n) : sum;
}

// Mean blue, green, red of the (2r + 1)² window around a place, clipped to the picture.
cv::Vec3f WindowMean(const cv::Mat& picture, cv::Point2f at, int r) {
    const int cx = cvRound(at.x);
    const int cy = cvRound(at.y);
    return picture.depth() == CV_8U ? WindowMeanOf<std::uint8_t>(picture, cx, cy, r)
                                    : WindowMeanOf<float>(picture, cx, cy, r);
}

float Grey(const cv::Vec3f& bgr) {
    return (bgr[0] + bgr[1] + bgr[2]) / 3.0f;
}

// The pictures a decision reads, by role.
struct Roles {
    const cv::Mat* dark = nullptr;
    const cv::Mat* allOn = nullptr;
    std::vector<std::pair<const cv::Mat*, const cv::Mat*>> bits; // pattern, inverse; bit b at index b
    std::array<const cv::Mat*, 3> colours{};                     // red, green, blue sent
};

std::optional<Roles> SortRoles(const std::vector<PlannedFrame>& frames, const std::vector<cv::Mat>& pictures,
                               std::string& error) {
    if (frames.size() != pictures.size()) {
        error = "the pictures do not match the plan";
        return std::nullopt;
    }
    Roles roles;
    for (std::size_t k = 0; k < frames.size(); ++k) {
        const cv::Mat* p = &pictures[k];
        if (p->empty() || p->channels() != 3 || (p->depth() != CV_8U && p->depth() != CV_32F) ||
            p->size() != pictures[0].size()) {
            error = "the camera's pictures are not colour pictures of one size";
            return std::nullopt;
        }
        const PlannedFrame& f = frames[k];
        if ((f.kind == FrameKind::Bit || f.kind == FrameKind::Inverse) &&
            roles.bits.size() <= static_cast<std::size_t>(f.bit)) {
            roles.bits.resize(static_cast<std::size_t>(f.bit) + 1);
        }
        switch (f.kind) {
        case FrameKind::Dark:
            roles.dark = p;
            break;
        case FrameKind::AllOn:
            roles.allOn = p;
            break;
        case FrameKind::Bit:
            roles.bits[static_cast<std::size_t>(f.bit)].first = p;
            break;
        case FrameKind::Inverse:
            roles.bits[static_cast<std::size_t>(f.bit)].second = p;
            break;
        case FrameKind::Red:
        case FrameKind::Green:
        case FrameKind::Blue:
            roles.colours[static_cast<std::size_t>(f.kind) - static_cast<std::size_t>(FrameKind::Red)] = p;
            break;
        }
    }
    const bool bitsComplete =
        std::all_of(roles.bits.begin(), roles.bits.end(), [](const auto& b) { return b.first && b.second; });
    if (!roles.dark || !roles.allOn || !bitsComplete) {
        error = "the plan lacks a reference or a bit picture";
        return std::nullopt;
    }
    return roles;
}

// The code shown at a place, or 0 when any bit is unreadable. `lit`: all-on minus all-dark there.
std::uint32_t ReadCode(const Roles& roles, cv::Point2f at, int r, float lit) {
    std::uint32_t code = 0;
    for (std::size_t b = 0; b < roles.bits.size(); ++b) {
        const float on = Grey(WindowMean(*roles.bits[b].first, at, r));
        const float off = Grey(WindowMean(*roles.bits[b].second, at, r));
        if (std::abs(on - off) < kBitMargin * lit) {
            return 0;
        }
        if (on > off) {
            code |= 1u << b;
        }
    }
    return code;
}

// What the light showed while red, green and blue were sent: the channel that rose clearly above the
// other two, or 0.
std::array<char, 3> ReadColours(const Roles& roles, cv::Point2f at, int r) {
    std::array<char, 3> out{};
    const cv::Vec3f dark = WindowMean(*roles.dark, at, r);
    for (std::size_t c = 0; c < 3; ++c) {
        if (!roles.colours[c]) {
            continue;
        }
        const cv::Vec3f rise = WindowMean(*roles.colours[c], at, r) - dark;
        // Picture channels are blue, green, red.
        const std::array<std::pair<float, char>, 3> channels = {
            std::pair{rise[2], 'R'}, std::pair{rise[1], 'G'}, std::pair{rise[0], 'B'}};
        auto sorted = channels;
        std::sort(sorted.begin(), sorted.end(),
                  [](const auto& a, const auto& b) { return a.first > b.first; });
        if (sorted[0].first > 8.0f && sorted[0].first > 1.5f * std::max(sorted[1].first, 0.0f)) {
            out[c] = sorted[0].second;
        }
    }
    return out;
}

struct Spot {
    cv::Point2f at;
    float area = 0;
};

// Lit spots of all-on minus all-dark: connected pixels above a level set by the brightest lights and
// the noise, each placed at its brightness-weighted centre.
std::vector<Spot> FindSpots(const cv::Mat& difference) {
    // A histogram of the difference (0 … 255 in steps of one) gives the noise (median) and the level of
    // the brightest lights (the 99.9th percentile, so that a few saturated pixels do not set it).
    std::array<std::size_t, 256> histogram{};
    for (int y = 0; y < difference.rows; ++y) {
        const float* row = difference.ptr<float>(y);
        for (int x = 0; x < difference.cols; ++x) {
            ++histogram[static_cast<std::size_t>(std::clamp(row[x], 0.0f, 255.0f))];
        }
    }
    const auto total = static_cast<std::size_t>(difference.total());
    auto percentile = [&](double share) {
        std::size_t seen = 0;
        for (std::size_t v = 0; v < histogram.size(); ++v) {
            seen += histogram[v];
            if (static_cast<double>(seen) >= share * static_cast<double>(total)) {
                return static_cast<float>(v);
            }
        }
        return 255.0f;
    };
    const float noise = percentile(0.5);
    const float peak = percentile(0.999);
    const float level = std::max({kSpotShare * peak, noise + 12.0f, 16.0f});
    if (peak < level) {
        return {};
    }
    cv::Mat mask;
    cv::threshold(difference, mask, level, 255, cv::THRESH_BINARY);
    mask.convertTo(mask, CV_8U);
    cv::Mat labels;
    cv::Mat stats;
    cv::Mat centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<Spot> spots;
    for (int label = 1; label < count; ++label) {
        const int left = stats.at<int>(label, cv::CC_STAT_LEFT);
        const int top = stats.at<int>(label, cv::CC_STAT_TOP);
        const int width = stats.at<int>(label, cv::CC_STAT_WIDTH);
        const int height = stats.at<int>(label, cv::CC_STAT_HEIGHT);
        double sx = 0, sy = 0, sw = 0;
        for (int y = top; y < top + height; ++y) {
            const int* l = labels.ptr<int>(y);
            const float* d = difference.ptr<float>(y);
            for (int x = left; x < left + width; ++x) {
                if (l[x] == label) {
                    const double w = d[x] - level + 1.0f;
                    sx += w * x;
                    sy += w * y;
                    sw += w;
                }
            }
        }
        if (sw > 0) {
            spots.push_back(Spot{cv::Point2f(static_cast<float>(sx / sw), static_cast<float>(sy / sw)),
                                 static_cast<float>(stats.at<int>(label, cv::CC_STAT_AREA))});
        }
    }
    return spots;
}

// The median distance from a spot to its nearest neighbour: the lights' spacing in the picture.
double MedianSpacing(std::vector<cv::Point2f> points) {
    if (points.size() < 2) {
        return 0;
    }
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    std::vector<double> nearest(points.size(), 1e18);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Sorted by x: a neighbour further off in x than the best so far cannot be nearer.
        for (std::size_t j = i + 1; j < points.size(); ++j) {
            const double dx = points[j].x - points[i].x;
            if (dx * dx >= nearest[i] && dx * dx >= nearest[j]) {
                break;
            }
            const double dy = points[j].y - points[i].y;
            const double d2 = dx * dx + dy * dy;
            nearest[i] = std::min(nearest[i], d2);
            nearest[j] = std::min(nearest[j], d2);
        }
    }
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2),
                     nearest.end());
    return std::sqrt(nearest[nearest.size() / 2]);
}

} // namespace

LocateResult LocateAndDecide(const CheckLights& plan, const std::vector<PlannedFrame>& frames,
                             const std::vector<cv::Mat>& pictures) {
    LocateResult result;
    const std::optional<Roles> roles = SortRoles(frames, pictures, result.error);
    if (!roles) {
        return result;
    }
    cv::Mat on, dark;
    roles->allOn->convertTo(on, CV_32F);
    roles->dark->convertTo(dark, CV_32F);
    cv::Mat difference;
    cv::cvtColor(on - dark, difference, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(difference, difference, cv::Size(3, 3), 0);

    const std::vector<Spot> spots = FindSpots(difference);
    result.blobs = spots.size();
    if (spots.empty()) {
        result.error = "nothing lit up in the picture when the lights were switched on";
        return result;
    }
    std::vector<cv::Point2f> spotPlaces;
    for (const Spot& s : spots) {
        spotPlaces.push_back(s.at);
    }
    result.spacing = MedianSpacing(spotPlaces);
    const int spotRadius = std::clamp(static_cast<int>(0.25 * result.spacing), 1, 6);

    std::vector<cv::Point2f> cells, places;
    for (const Spot& s : spots) {
        const float lit = Grey(WindowMean(on, s.at, spotRadius) - WindowMean(dark, s.at, spotRadius));
        if (const auto index = LightIndex(ReadCode(*roles, s.at, spotRadius, lit), plan.lights.size())) {
            const PlanLight& light = plan.lights[*index];
            cells.emplace_back(static_cast<float>(light.x), static_cast<float>(light.y));
            places.push_back(s.at);
        }
    }
    result.decoded = cells.size();
    if (cells.size() < kMinDecodedLights) {
        result.error = "only " + std::to_string(cells.size()) + " lights showed a readable code (at least " +
                       std::to_string(kMinDecodedLights) + " are needed to place the others)";
        return result;
    }
    // A faulty light sits at least one light away from the place of the code it shows.
    const double threshold = std::max(0.35 * result.spacing, 1.5);
    cv::Mat inlierMask;
    const cv::Mat h = cv::findHomography(cells, places, cv::RANSAC, threshold, inlierMask, 4000, 0.999);
    if (h.empty()) {
        result.error = "the lit lights do not span the wiring file's grid (all in a line?)";
        return result;
    }
    result.homography = cv::Matx33d(h);
    result.inliers = static_cast<std::size_t>(cv::countNonZero(inlierMask));

    // The typical brightness of a right light, from the lights that agree with the view.
    std::vector<float> levels;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (inlierMask.at<std::uint8_t>(static_cast<int>(i)) != 0) {
            levels.push_back(
                Grey(WindowMean(on, places[i], spotRadius) - WindowMean(dark, places[i], spotRadius)));
        }
    }
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2),
                     levels.end());
    const float typical = levels.empty() ? 0.0f : levels[levels.size() / 2];

    std::vector<cv::Point2f> allCells, predicted;
    allCells.reserve(plan.lights.size());
    for (const PlanLight& light : plan.lights) {
        allCells.emplace_back(static_cast<float>(light.x), static_cast<float>(light.y));
    }
    cv::perspectiveTransform(allCells, predicted, h);

    const cv::Size size = pictures[0].size();
    result.observations.resize(plan.lights.size());
    for (std::size_t i = 0; i < plan.lights.size(); ++i) {
        Observation& o = result.observations[i];
        const cv::Point2f at = predicted[i];
        o.x = at.x;
        o.y = at.y;
        if (!(at.x >= 0 && at.y >= 0 && at.x <= static_cast<float>(size.width - 1) &&
              at.y <= static_cast<float>(size.height - 1))) {
            o.seen = Seen::Outside;
            continue;
        }
        const float lit = Grey(WindowMean(on, at, spotRadius) - WindowMean(dark, at, spotRadius));
        if (lit < kLitShare * typical) {
            o.seen = Seen::Dark;
            continue;
        }
        const std::optional<std::size_t> shows =
            LightIndex(ReadCode(*roles, at, spotRadius, lit), plan.lights.size());
        o.seen = shows && *shows == i ? Seen::Right : Seen::Other;
        o.shows = shows && *shows != i ? static_cast<std::int64_t>(*shows) : kNoLight;
        o.colours = ReadColours(*roles, at, spotRadius);
    }
    result.ok = true;
    return result;
}

} // namespace lumagrid::camera

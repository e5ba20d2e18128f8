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

template <typename T, typename Sum> cv::Vec3f WindowMeanOf(const cv::Mat& picture, int cx, int cy, int r) {
    const int x0 = std::max(cx - r, 0);
    const int x1 = std::min(cx + r, picture.cols - 1);
    const int y0 = std::max(cy - r, 0);
    const int y1 = std::min(cy + r, picture.rows - 1);
    if (x0 > x1 || y0 > y1) {
        return {0, 0, 0};
    }
    Sum b = 0, g = 0, red = 0;
    for (int y = y0; y <= y1; ++y) {
        const T* p = picture.ptr<T>(y) + 3 * x0;
        for (int x = x0; x <= x1; ++x, p += 3) {
            b += p[0];
            g += p[1];
            red += p[2];
        }
    }
    const float n = static_cast<float>((x1 - x0 + 1) * (y1 - y0 + 1));
    return {static_cast<float>(b) / n, static_cast<float>(g) / n, static_cast<float>(red) / n};
}

// Mean blue, green, red of the (2r + 1)² window around a place, clipped to the picture.
cv::Vec3f WindowMean(const cv::Mat& picture, cv::Point2f at, int r) {
    const int cx = cvRound(at.x);
    const int cy = cvRound(at.y);
    return picture.depth() == CV_8U ? WindowMeanOf<std::uint8_t, int>(picture, cx, cy, r)
                                    : WindowMeanOf<float, float>(picture, cx, cy, r);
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

// Places in the picture, visited row by row: a picture of 1280 x 720 float pixels is 11 MB, and the
// check reads 31 of them at thousands of places; in picture order each is read front to back instead
// of at random.
struct Places {
    std::vector<cv::Point2f> at;
    std::vector<std::uint32_t> order;

    explicit Places(std::vector<cv::Point2f> points) : at(std::move(points)), order(at.size()) {
        for (std::uint32_t i = 0; i < order.size(); ++i) {
            order[i] = i;
        }
        std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const int ya = cvRound(at[a].y);
            const int yb = cvRound(at[b].y);
            return ya != yb ? ya < yb : at[a].x < at[b].x;
        });
    }
    std::size_t size() const { return at.size(); }
};

// The mean blue, green, red of the window at every place.
std::vector<cv::Vec3f> Means(const cv::Mat& picture, const Places& places, int r) {
    std::vector<cv::Vec3f> out(places.size());
    for (const std::uint32_t i : places.order) {
        out[i] = WindowMean(picture, places.at[i], r);
    }
    return out;
}

// All-on minus all-dark at every place, grey.
std::vector<float> LitLevels(const Roles& roles, const Places& places, int r) {
    const std::vector<cv::Vec3f> on = Means(*roles.allOn, places, r);
    const std::vector<cv::Vec3f> dark = Means(*roles.dark, places, r);
    std::vector<float> out(places.size());
    for (std::size_t i = 0; i < out.size(); ++i) {
        out[i] = Grey(on[i] - dark[i]);
    }
    return out;
}

// The code shown at every place, 0 where any bit is unreadable: where a pattern and its inverse differ
// by less than kBitMargin of the place's all-on level `lit`.
std::vector<std::uint32_t> ReadCodes(const Roles& roles, const Places& places, int r,
                                     const std::vector<float>& lit) {
    std::vector<std::uint32_t> codes(places.size(), 0);
    std::vector<bool> readable(places.size(), true);
    for (std::size_t b = 0; b < roles.bits.size(); ++b) {
        const std::vector<cv::Vec3f> on = Means(*roles.bits[b].first, places, r);
        const std::vector<cv::Vec3f> off = Means(*roles.bits[b].second, places, r);
        for (std::size_t i = 0; i < places.size(); ++i) {
            const float difference = Grey(on[i]) - Grey(off[i]);
            if (std::abs(difference) < kBitMargin * lit[i]) {
                readable[i] = false;
            } else if (difference > 0) {
                codes[i] |= 1u << b;
            }
        }
    }
    for (std::size_t i = 0; i < places.size(); ++i) {
        codes[i] = readable[i] ? codes[i] : 0;
    }
    return codes;
}

// What each light showed while red, green and blue were sent: the channel that rose clearly above the
// other two, or 0.
std::vector<std::array<char, 3>> ReadColours(const Roles& roles, const Places& places, int r) {
    std::vector<std::array<char, 3>> out(places.size());
    const std::vector<cv::Vec3f> dark = Means(*roles.dark, places, r);
    for (std::size_t c = 0; c < 3; ++c) {
        if (!roles.colours[c]) {
            continue;
        }
        const std::vector<cv::Vec3f> shown = Means(*roles.colours[c], places, r);
        for (std::size_t i = 0; i < places.size(); ++i) {
            const cv::Vec3f rise = shown[i] - dark[i];
            // Picture channels are blue, green, red.
            std::array<std::pair<float, char>, 3> channels = {
                std::pair{rise[2], 'R'}, std::pair{rise[1], 'G'}, std::pair{rise[0], 'B'}};
            std::sort(channels.begin(), channels.end(),
                      [](const auto& x, const auto& y) { return x.first > y.first; });
            if (channels[0].first > 8.0f && channels[0].first > 1.5f * std::max(channels[1].first, 0.0f)) {
                out[i][c] = channels[0].second;
            }
        }
    }
    return out;
}

struct Spot {
    cv::Point2f at;
    float area = 0;
    cv::Rect box; // in the whole picture
};

// The connected spots of `mask`, each at the centre of its brightness above `level` in `difference`;
// `offset` places a part of the picture in the whole.
std::vector<Spot> LabelSpots(const cv::Mat& difference, const cv::Mat& mask, float level, cv::Point offset) {
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 8, CV_32S);
    std::vector<Spot> spots;
    for (int label = 1; label < count; ++label) {
        const cv::Rect box(stats.at<int>(label, cv::CC_STAT_LEFT), stats.at<int>(label, cv::CC_STAT_TOP),
                           stats.at<int>(label, cv::CC_STAT_WIDTH), stats.at<int>(label, cv::CC_STAT_HEIGHT));
        double sx = 0, sy = 0, sw = 0;
        for (int y = box.y; y < box.y + box.height; ++y) {
            const int* l = labels.ptr<int>(y);
            const float* d = difference.ptr<float>(y);
            for (int x = box.x; x < box.x + box.width; ++x) {
                if (l[x] == label) {
                    const double w = d[x] - level + 1.0f;
                    sx += w * x;
                    sy += w * y;
                    sw += w;
                }
            }
        }
        if (sw > 0) {
            spots.push_back(Spot{cv::Point2f(static_cast<float>(sx / sw) + static_cast<float>(offset.x),
                                             static_cast<float>(sy / sw) + static_cast<float>(offset.y)),
                                 static_cast<float>(stats.at<int>(label, cv::CC_STAT_AREA)), box + offset});
        }
    }
    return spots;
}

// The noise of the difference and the level of its brightest lights.
struct DifferenceLevels {
    float noise = 0;
    float peak = 0;
};

DifferenceLevels MeasureLevels(const cv::Mat& difference) {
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
    return DifferenceLevels{percentile(0.5), percentile(0.999)};
}

// Lights close together in the picture (the far side of a facade) can run into one spot: a spot
// much larger than most is cut again at half its own peak, where neighbouring lights part.
std::vector<Spot> CutLargeSpots(const cv::Mat& difference, const cv::Mat& mask, float level,
                                const std::vector<Spot>& spots) {
    std::vector<float> areas;
    for (const Spot& spot : spots) {
        areas.push_back(spot.area);
    }
    std::nth_element(areas.begin(), areas.begin() + static_cast<std::ptrdiff_t>(areas.size() / 2),
                     areas.end());
    const float typicalArea = areas[areas.size() / 2];
    std::vector<Spot> out;
    for (const Spot& spot : spots) {
        if (spot.area <= 2.5f * typicalArea) {
            out.push_back(spot);
            continue;
        }
        const cv::Mat part = difference(spot.box);
        double top = 0;
        cv::minMaxLoc(part, nullptr, &top, nullptr, nullptr, mask(spot.box));
        const float cut = std::max(level, static_cast<float>(top) / 2);
        cv::Mat partMask;
        cv::threshold(part, partMask, cut, 255, cv::THRESH_BINARY);
        partMask.convertTo(partMask, CV_8U);
        cv::bitwise_and(partMask, mask(spot.box), partMask);
        const std::vector<Spot> pieces = LabelSpots(part, partMask, cut, spot.box.tl());
        if (pieces.size() > 1) {
            out.insert(out.end(), pieces.begin(), pieces.end());
        } else {
            out.push_back(spot);
        }
    }
    return out;
}

// Lit spots of all-on minus all-dark: connected pixels above a level set by the brightest lights and
// the noise, each placed at its brightness-weighted centre.
std::vector<Spot> FindSpots(const cv::Mat& difference) {
    const DifferenceLevels levels = MeasureLevels(difference);
    const float level = std::max({kSpotShare * levels.peak, levels.noise + 12.0f, 16.0f});
    if (levels.peak < level) {
        return {};
    }
    cv::Mat mask;
    cv::threshold(difference, mask, level, 255, cv::THRESH_BINARY);
    mask.convertTo(mask, CV_8U);
    std::vector<Spot> spots = LabelSpots(difference, mask, level, {0, 0});
    if (spots.empty()) {
        return spots;
    }
    return CutLargeSpots(difference, mask, level, spots);
}

// The median distance from a spot to its nearest neighbour: the lights' spacing in the picture.
double MedianSpacing(std::vector<cv::Point2f> points) {
    if (points.size() < 2) {
        return 0;
    }
    std::sort(points.begin(), points.end(), [](const auto& a, const auto& b) { return a.x < b.x; });
    std::vector<double> nearest(points.size(), 1e18);
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Sorted by x: once a point lies further off in x than the nearest found, none beyond it is nearer.
        auto look = [&](std::size_t j) {
            const double dx = points[j].x - points[i].x;
            if (dx * dx >= nearest[i]) {
                return false;
            }
            const double dy = points[j].y - points[i].y;
            nearest[i] = std::min(nearest[i], dx * dx + dy * dy);
            return true;
        };
        for (std::size_t j = i + 1; j < points.size() && look(j); ++j) {
        }
        for (std::size_t j = i; j-- > 0 && look(j);) {
        }
    }
    std::nth_element(nearest.begin(), nearest.begin() + static_cast<std::ptrdiff_t>(nearest.size() / 2),
                     nearest.end());
    return std::sqrt(nearest[nearest.size() / 2]);
}

// Whether grid cells lie (nearly) on one line, so that no homography is fixed by them: the smaller
// spread of their covariance is below a tenth of a cell.
bool OnOneLine(const std::vector<cv::Point2f>& cells) {
    const cv::Mat points = cv::Mat(cells, true).reshape(1);
    cv::Mat covariance, mean;
    cv::calcCovarMatrix(points, covariance, mean, cv::COVAR_NORMAL | cv::COVAR_ROWS | cv::COVAR_SCALE,
                        CV_64F);
    cv::Mat eigenvalues;
    cv::eigen(covariance, eigenvalues);
    return eigenvalues.at<double>(1) < 0.01;
}

// All-on minus all-dark in grey, slightly blurred.
cv::Mat LitDifference(const Roles& roles) {
    cv::Mat rise, difference;
    cv::subtract(*roles.allOn, *roles.dark, rise, cv::noArray(), CV_32F);
    cv::cvtColor(rise, difference, cv::COLOR_BGR2GRAY);
    cv::GaussianBlur(difference, difference, cv::Size(3, 3), 0);
    return difference;
}

// The grid cells of the lights whose code a spot shows, and those spots' places in the picture.
struct Decoded {
    std::vector<cv::Point2f> cells, places;
};

Decoded DecodeSpots(const CheckLights& plan, const Roles& roles, const Places& spotPlaces, int spotRadius) {
    const std::vector<std::uint32_t> spotCodes =
        ReadCodes(roles, spotPlaces, spotRadius, LitLevels(roles, spotPlaces, spotRadius));
    Decoded decoded;
    for (std::size_t k = 0; k < spotPlaces.size(); ++k) {
        if (const auto index = LightIndex(spotCodes[k], plan.lights.size())) {
            const PlanLight& light = plan.lights[*index];
            decoded.cells.emplace_back(static_cast<float>(light.x), static_cast<float>(light.y));
            decoded.places.push_back(spotPlaces.at[k]);
        }
    }
    return decoded;
}

// The view from grid cells to the picture fitted to the decoded lights, with the lights that agree
// with it in `inlierMask`; empty, with `result.error` set, if none can be fitted.
cv::Mat FitView(const Decoded& decoded, cv::Mat& inlierMask, LocateResult& result) {
    if (decoded.cells.size() < kMinDecodedLights) {
        result.error = "only " + std::to_string(decoded.cells.size()) +
                       " lights showed a readable code (at least " + std::to_string(kMinDecodedLights) +
                       " are needed to place the others)";
        return {};
    }
    if (OnOneLine(decoded.cells)) {
        result.error =
            "the decoded lights lie on one line of the wiring file's grid: a view cannot be fitted "
            "to them (check lights spread over rows and columns)";
        return {};
    }
    // A faulty light sits at least one light away from the place of the code it shows.
    const double threshold = std::max(0.35 * result.spacing, 1.5);
    const cv::Mat h =
        cv::findHomography(decoded.cells, decoded.places, cv::RANSAC, threshold, inlierMask, 4000, 0.999);
    if (h.empty()) {
        result.error = "the lit lights do not span the wiring file's grid (all in a line?)";
    }
    return h;
}

// The typical brightness of a right light, from the lights that agree with the view.
float TypicalLevel(const Roles& roles, const std::vector<cv::Point2f>& places, const cv::Mat& inlierMask,
                   int spotRadius) {
    std::vector<cv::Point2f> agreeing;
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (inlierMask.at<std::uint8_t>(static_cast<int>(i)) != 0) {
            agreeing.push_back(places[i]);
        }
    }
    std::vector<float> levels = LitLevels(roles, Places(std::move(agreeing)), spotRadius);
    std::nth_element(levels.begin(), levels.begin() + static_cast<std::ptrdiff_t>(levels.size() / 2),
                     levels.end());
    return levels.empty() ? 0.0f : levels[levels.size() / 2];
}

// Every light's place in the picture as the view `h` predicts it.
std::vector<cv::Point2f> PredictPlaces(const CheckLights& plan, const cv::Mat& h) {
    std::vector<cv::Point2f> allCells, predicted;
    allCells.reserve(plan.lights.size());
    for (const PlanLight& light : plan.lights) {
        allCells.emplace_back(static_cast<float>(light.x), static_cast<float>(light.y));
    }
    cv::perspectiveTransform(allCells, predicted, h);
    return predicted;
}

// Decides what every light shows at its predicted place, into `result.observations`.
void DecideLights(const CheckLights& plan, const Roles& roles, const std::vector<cv::Point2f>& predicted,
                  cv::Size size, int spotRadius, float typical, LocateResult& result) {
    // Lights whose place lies outside the picture are not seen; the others are decided at their place.
    result.observations.resize(plan.lights.size());
    std::vector<std::size_t> inside;
    std::vector<cv::Point2f> insidePlaces;
    for (std::size_t i = 0; i < plan.lights.size(); ++i) {
        Observation& o = result.observations[i];
        const cv::Point2f at = predicted[i];
        o.x = at.x;
        o.y = at.y;
        if (at.x >= 0 && at.y >= 0 && at.x <= static_cast<float>(size.width - 1) &&
            at.y <= static_cast<float>(size.height - 1)) {
            inside.push_back(i);
            insidePlaces.push_back(at);
        } else {
            o.seen = Seen::Outside;
        }
    }
    const Places lightPlaces(std::move(insidePlaces));
    const std::vector<float> lit = LitLevels(roles, lightPlaces, spotRadius);
    const std::vector<std::uint32_t> codes = ReadCodes(roles, lightPlaces, spotRadius, lit);
    const std::vector<std::array<char, 3>> colours = ReadColours(roles, lightPlaces, spotRadius);
    for (std::size_t k = 0; k < inside.size(); ++k) {
        const std::size_t i = inside[k];
        Observation& o = result.observations[i];
        if (lit[k] < kLitShare * typical) {
            o.seen = Seen::Dark;
            continue;
        }
        const std::optional<std::size_t> shows = LightIndex(codes[k], plan.lights.size());
        o.seen = shows && *shows == i ? Seen::Right : Seen::Other;
        o.shows = shows && *shows != i ? static_cast<std::int64_t>(*shows) : kNoLight;
        o.colours = colours[k];
    }
}

} // namespace

LocateResult LocateAndDecide(const CheckLights& plan, const std::vector<PlannedFrame>& frames,
                             const std::vector<cv::Mat>& pictures) {
    LocateResult result;
    const std::optional<Roles> roles = SortRoles(frames, pictures, result.error);
    if (!roles) {
        return result;
    }
    const std::vector<Spot> spots = FindSpots(LitDifference(*roles));
    result.blobs = spots.size();
    if (spots.empty()) {
        result.error = "nothing lit up in the picture when the lights were switched on";
        return result;
    }
    std::vector<cv::Point2f> spotCentres;
    for (const Spot& s : spots) {
        spotCentres.push_back(s.at);
    }
    result.spacing = MedianSpacing(spotCentres);
    // A window a fifth of the spacing on each side: all of a light's core, none of its neighbours'.
    const int spotRadius = std::clamp(static_cast<int>(0.2 * result.spacing), 1, 6);

    const Decoded decoded = DecodeSpots(plan, *roles, Places(std::move(spotCentres)), spotRadius);
    result.decoded = decoded.cells.size();
    cv::Mat inlierMask;
    const cv::Mat h = FitView(decoded, inlierMask, result);
    if (h.empty()) {
        return result;
    }
    result.homography = cv::Matx33d(h);
    result.inliers = static_cast<std::size_t>(cv::countNonZero(inlierMask));

    const float typical = TypicalLevel(*roles, decoded.places, inlierMask, spotRadius);
    DecideLights(plan, *roles, PredictPlaces(plan, h), pictures[0].size(), spotRadius, typical, result);
    result.ok = true;
    return result;
}

} // namespace lumagrid::camera

/*
 * Builds a test installation and photographs it. A wiring spec becomes a plan by way of a real
 * layout file and the engine's loader; AsBuilt starts out as a faultless copy of that plan, and
 * its fault methods rewrite entries; Glow turns the colours sent into the colours shown, and
 * Render paints those as a picture. Lights are indexed in plan order throughout, so the plan, the
 * AsBuilt and the colour vectors have to belong to the same spec. Faults in `source` are worked
 * out from the plan, not from earlier faults, so a later one replaces what it overlaps, while
 * Order changes just `shows` and combines with them.
 */
#include "synthetic_scene.h"

#include "engine/output_engine.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace lumagrid::camera::testing {

lumagrid::testing::WiringSpec FacadeSpec(int lightsPerPort) {
    lumagrid::testing::WiringSpec spec;
    spec.width = lightsPerPort;
    spec.height = 8;
    spec.schemas = {"RGB", "GRB"};
    spec.controllers.resize(2);
    for (int c = 0; c < 2; ++c) {
        spec.controllers[static_cast<std::size_t>(c)].ports.resize(4);
        for (int p = 0; p < 4; ++p) {
            auto& port = spec.controllers[static_cast<std::size_t>(c)].ports[static_cast<std::size_t>(p)];
            // The row follows from both indices: controller 1, port 2 (counted from 0) lies on row
            // 1 * 4 + 2 = 6. The count equals the grid width, so no port wraps into its
            // neighbour's row.
            port.lights = lumagrid::testing::RowOfLights(lightsPerPort, 0, c * 4 + p, lightsPerPort);
        }
    }
    spec.controllers[0].ports[1].defaultSchema = 1;
    return spec;
}

CheckLights PlanOf(const lumagrid::testing::WiringSpec& spec) {
    lumagrid::testing::TempDir dir;
    lumagrid::testing::WriteWiringFile(dir.File("facade.lpx"), spec);
    engine::OutputEngine engine;
    std::scoped_lock guard(engine.lock);
    if (!engine.LoadLayout(dir.File("facade.lpx").string())) {
        // Thrown with the loader's own reason, so a bad spec stops the test here and not later on
        // a plan without lights.
        throw std::runtime_error("facade refused: " + engine.LastLoadError());
    }
    return CollectLights(engine.controllers(), {});
}

AsBuilt::AsBuilt(const CheckLights& plan)
    : source(plan.lights.size()), shows(plan.lights.size(), std::array<std::uint8_t, 3>{0, 1, 2}) {
    for (std::size_t i = 0; i < source.size(); ++i) {
        source[i] = i;
    }
}

namespace {

// Turns a light number, counted from 1, into a plan index: in a port whose first light is at 32,
// light 5 is at 36. The range is not checked, so callers pass numbers that exist on the port.
std::size_t At(const CheckLights& plan, std::size_t port, int light) {
    return plan.ports[port].first + static_cast<std::size_t>(light - 1);
}

// The checked form, for the data side of a fault: a number off either end of the port gives
// nullopt, which Glow shows as dark.
std::optional<std::size_t> On(const CheckLights& plan, std::size_t port, int light) {
    if (light < 1 || light > plan.ports[port].lightCount) {
        return std::nullopt;
    }
    return At(plan, port, light);
}

} // namespace

// The ports may differ in length. With 32 and 20 lights, lights 21 to 32 of the longer one get no
// data and stay dark, and the shorter one shows the first 20 colours of the longer.
AsBuilt& AsBuilt::Swap(const CheckLights& plan, std::size_t port, std::size_t with) {
    for (int n = 1; n <= plan.ports[port].lightCount; ++n) {
        source[At(plan, port, n)] = On(plan, with, n);
    }
    for (int n = 1; n <= plan.ports[with].lightCount; ++n) {
        source[At(plan, with, n)] = On(plan, port, n);
    }
    return *this;
}

AsBuilt& AsBuilt::Reverse(const CheckLights& plan, std::size_t port) {
    const int count = plan.ports[port].lightCount;
    for (int n = 1; n <= count; ++n) {
        source[At(plan, port, n)] = On(plan, port, count + 1 - n);
    }
    return *this;
}

// With `by` 1 on 32 lights, light 1 shows the data of light 2 and light 32 goes dark; with -1,
// light 1 is the dark one.
AsBuilt& AsBuilt::Offset(const CheckLights& plan, std::size_t port, int by) {
    for (int n = 1; n <= plan.ports[port].lightCount; ++n) {
        source[At(plan, port, n)] = On(plan, port, n + by);
    }
    return *this;
}

// `light` must be at least 1, or the entries of the port before would be hit; a number past the
// end changes nothing.
AsBuilt& AsBuilt::DeadFrom(const CheckLights& plan, std::size_t port, int light) {
    for (int n = light; n <= plan.ports[port].lightCount; ++n) {
        source[At(plan, port, n)] = std::nullopt;
    }
    return *this;
}

AsBuilt& AsBuilt::Missing(const CheckLights& plan, std::size_t port, std::vector<int> lights) {
    for (const int n : lights) {
        source[At(plan, port, n)] = std::nullopt;
    }
    return *this;
}

AsBuilt& AsBuilt::Order(const CheckLights& plan, std::size_t port, const std::string& stripOrder) {
    // The file puts colour fileOrder[p] on byte p; the strip shows byte p as stripOrder[p].
    const auto index = [](char c) -> std::uint8_t { return c == 'R' ? 0 : c == 'G' ? 1 : 2; };
    // For file order RGB and strip order GRB this becomes {1, 0, 2}: red shows the sent green,
    // green the sent red, and blue stays. `stripOrder` needs R, G and B once each in its first
    // three letters, or a channel keeps the initial 0.
    std::array<std::uint8_t, 3> shown{};
    for (std::size_t p = 0; p < 3; ++p) {
        shown[index(stripOrder[p])] = index(plan.ports[port].fileOrder[p]);
    }
    for (int n = 1; n <= plan.ports[port].lightCount; ++n) {
        shows[At(plan, port, n)] = shown;
    }
    return *this;
}

// `showsIndex` is an index into the whole plan, not a light number, so the data may come from
// another port.
AsBuilt& AsBuilt::Misplace(const CheckLights& plan, std::size_t port, int light, std::size_t showsIndex) {
    source[At(plan, port, light)] = showsIndex;
    return *this;
}

std::vector<LightColor> AsBuilt::Glow(const std::vector<LightColor>& sent) const {
    std::vector<LightColor> out(source.size(), 0);
    for (std::size_t i = 0; i < source.size(); ++i) {
        if (!source[i]) {
            continue;
        }
        // `sent` needs an entry for every plan light, as `source` may point at any of them.
        const ColourChannels c = UnpackColour(sent[*source[i]]);
        const std::array<std::uint8_t, 3> channels{c.red, c.green, c.blue};
        out[i] = PackColour(channels[shows[i][0]], channels[shows[i][1]], channels[shows[i][2]]);
    }
    return out;
}

View FacadeView(int columns, int rows, cv::Size size, double fill) {
    const auto w = static_cast<float>(size.width);
    const auto h = static_cast<float>(size.height);
    const auto m = static_cast<float>((1.0 - fill) / 2);
    // The facade seen from below and to the left: its right side further away.
    const cv::Point2f grid[4] = {{0, 0},
                                 {static_cast<float>(columns - 1), 0},
                                 {static_cast<float>(columns - 1), static_cast<float>(rows - 1)},
                                 {0, static_cast<float>(rows - 1)}};
    // Same corner order as `grid`. With 640 x 360 and fill 0.8, m is 0.1: the left edge runs from
    // (64, 36) to (76.8, 324), the right one from (576, 64.8) to (550.4, 302.4), and so is
    // shorter. Fewer than two columns or rows would make corners coincide and leave no usable
    // transform.
    const cv::Point2f picture[4] = {{m * w, m * h},
                                    {(1 - m) * w, (m + 0.08f) * h},
                                    {(1 - m - 0.04f) * w, (1 - m - 0.06f) * h},
                                    {(m + 0.02f) * w, (1 - m) * h}};
    View view;
    view.size = size;
    view.gridToPicture = cv::Matx33d(cv::getPerspectiveTransform(grid, picture));
    return view;
}

cv::Mat Render(const CheckLights& plan, const View& view, const std::vector<LightColor>& glow,
               std::uint64_t seed) {
    // Tests and benchmarks render and locate on their own threads, as lumagrid-cli does: no OpenCV thread
    // pool, which ThreadSanitizer could not see into.
    cv::setNumThreads(0);
    // Summed in floating point, so overlapping spots can go past 255 and are clipped once, at the
    // conversion to bytes.
    cv::Mat light(view.size, CV_32FC3, cv::Scalar::all(view.ambient));
    // At three sigma a spot has fallen to about 1% of its peak, so the rest is left out: sigma 2
    // gives 6 pixels each way.
    const int reach = static_cast<int>(std::ceil(3 * view.spotSigma));
    auto spot = [&](cv::Point2f at, LightColor colour, float share) {
        const ColourChannels c = UnpackColour(colour);
        const cv::Vec3f bgr(view.gain * c.blue * share, view.gain * c.green * share,
                            view.gain * c.red * share);
        const int cx = cvRound(at.x);
        const int cy = cvRound(at.y);
        // The limits are cut to the picture; a spot wholly outside leaves an empty range and draws
        // nothing.
        for (int y = std::max(cy - reach, 0); y <= std::min(cy + reach, view.size.height - 1); ++y) {
            auto* row = light.ptr<cv::Vec3f>(y);
            for (int x = std::max(cx - reach, 0); x <= std::min(cx + reach, view.size.width - 1); ++x) {
                const float dx = static_cast<float>(x) - at.x;
                const float dy = static_cast<float>(y) - at.y;
                row[x] += bgr * std::exp(-(dx * dx + dy * dy) / (2 * view.spotSigma * view.spotSigma));
            }
        }
    };
    std::vector<cv::Point2f> cells, places;
    for (const PlanLight& l : plan.lights) {
        cells.emplace_back(static_cast<float>(l.x), static_cast<float>(l.y));
    }
    cv::perspectiveTransform(cells, places, view.gridToPicture);
    for (std::size_t i = 0; i < places.size(); ++i) {
        if (glow[i] != 0) {
            // A white light with a white channel adds it to all three.
            spot(places[i], glow[i], 1.0f);
        }
    }
    for (const Reflection& r : view.reflections) {
        if (glow[r.light] != 0) {
            spot(places[r.light] + r.offset, glow[r.light], r.share);
        }
    }
    if (view.blur > 1) {
        cv::GaussianBlur(light, light, cv::Size(view.blur, view.blur), 0);
    }
    // Added after the blur, which would otherwise smooth the noise away. The same seed gives the
    // same noise, so a failing test can be repeated.
    cv::RNG random(seed);
    cv::Mat noise(view.size, CV_32FC3);
    random.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(view.noise));
    light += noise;
    cv::Mat bytes;
    light.convertTo(bytes, CV_8UC3); // saturates
    std::vector<std::uint8_t> jpeg;
    cv::imencode(".jpg", bytes, jpeg, {cv::IMWRITE_JPEG_QUALITY, view.jpegQuality});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

std::vector<cv::Mat> RenderPlan(const CheckLights& plan, const AsBuilt& built, const View& view,
                                const std::vector<PlannedFrame>& frames) {
    std::vector<cv::Mat> pictures;
    std::vector<LightColor> sent(plan.lights.size());
    for (std::size_t k = 0; k < frames.size(); ++k) {
        for (std::size_t i = 0; i < sent.size(); ++i) {
            sent[i] = FrameColour(frames[k], i);
        }
        // Each frame has its own seed, so the noise differs between pictures yet is the same on
        // every run.
        pictures.push_back(Render(plan, view, built.Glow(sent), 1000 + k));
    }
    return pictures;
}

} // namespace lumagrid::camera::testing

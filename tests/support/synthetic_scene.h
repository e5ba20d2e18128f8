#pragma once

#include "camera/pattern_plan.h"
#include "engine/light_colour.h"
#include "wiring_builder.h"

#include <opencv2/core.hpp>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// A made-up installation in front of a made-up camera: the wiring as it was really built (with faults),
// and pictures of it as a camera would take them, for the camera check's tests.
namespace lumagrid::camera::testing {

// The facade of the tests: 2 controllers x 4 ports x `lightsPerPort` lights, each port one row of a
// lightsPerPort x 8 grid (controller 1's ports on rows 0-3, controller 2's on rows 4-7); port 2 of
// controller 1 is GRB.
lumagrid::testing::WiringSpec FacadeSpec(int lightsPerPort = 32);
// The lights of a wiring spec as the check collects them (every controller).
CheckLights PlanOf(const lumagrid::testing::WiringSpec& spec);

// The installation as built. For every physical light (at the place of plan light i): which plan light's
// data reaches it (nullopt: none, it stays dark) and how it shows the data's colours (`shows[k]` = the
// sent channel it shows as red, green, blue).
struct AsBuilt {
    std::vector<std::optional<std::size_t>> source;
    std::vector<std::array<std::uint8_t, 3>> shows;

    explicit AsBuilt(const CheckLights& plan);
    // Faults on port `port` (plan order), lights numbered from 1.
    AsBuilt& Swap(const CheckLights& plan, std::size_t port, std::size_t with); // both ways
    AsBuilt& Reverse(const CheckLights& plan, std::size_t port);
    AsBuilt& Offset(const CheckLights& plan, std::size_t port, int by);
    AsBuilt& DeadFrom(const CheckLights& plan, std::size_t port, int light);
    AsBuilt& Missing(const CheckLights& plan, std::size_t port, std::vector<int> lights);
    AsBuilt& Order(const CheckLights& plan, std::size_t port, const std::string& stripOrder);
    AsBuilt& Misplace(const CheckLights& plan, std::size_t port, int light, std::size_t showsIndex);

    // The colours the physical lights glow with when plan light j is sent `sent[j]`.
    std::vector<LightColor> Glow(const std::vector<LightColor>& sent) const;
};

struct Reflection {
    std::size_t light = 0; // whose light is mirrored
    cv::Point2f offset;    // from the light, in pixels
    float share = 1.0f;    // of its brightness
};

// The camera: where the grid lies in the picture, and how bad the picture is.
struct View {
    cv::Size size{640, 360};
    cv::Matx33d gridToPicture; // cell (x, y) → pixel
    float spotSigma = 2.0f;    // pixels
    float gain = 0.9f;         // picture level of a channel at 255
    float ambient = 40.0f;
    float noise = 3.0f; // standard deviation
    int blur = 3;       // Gaussian kernel, odd; 0 none
    int jpegQuality = 85;
    std::vector<Reflection> reflections;
};

// A perspective view of a `columns` x `rows` grid filling about the middle `fill` of the picture, tilted.
View FacadeView(int columns, int rows, cv::Size size = {640, 360}, double fill = 0.8);

// One picture of the lights glowing with `glow` (plan order), BGR 8-bit, through JPEG. `seed` varies
// the noise from picture to picture.
cv::Mat Render(const CheckLights& plan, const View& view, const std::vector<LightColor>& glow,
               std::uint64_t seed);

// A picture of every planned frame, as an ideal camera synchronised with the lights would take them.
std::vector<cv::Mat> RenderPlan(const CheckLights& plan, const AsBuilt& built, const View& view,
                                const std::vector<PlannedFrame>& frames);

} // namespace lumagrid::camera::testing

#pragma once

#include "camera/observation.h"
#include "camera/pattern_plan.h"

#include <opencv2/core.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace lumagrid::camera {

// What locating found besides the observations, for the command's messages and the tests.
struct LocateResult {
    bool ok = false;
    std::string error; // why no decision could be made (nothing lit, too few codes, …)
    Observations observations;
    std::size_t blobs = 0;   // lit spots in all-on minus all-dark
    std::size_t decoded = 0; // spots whose code named a light of the check
    std::size_t inliers = 0; // decoded spots that agree with the fitted view
    double spacing = 0;      // typical distance between neighbouring lights in the picture, pixels
    cv::Matx33d homography;  // grid cell → picture
};

// The fewest decoded lights from which a view is fitted: a homography needs four, and RANSAC needs
// more to tell faulty lights from right ones.
inline constexpr std::size_t kMinDecodedLights = 8;

// Locates the lights in one picture per planned frame (`pictures[k]` shows `frames[k]`; 8-bit or float
// BGR, all of one size) and decides what every light of `plan` shows. Spots of all-on minus all-dark are
// decoded bit by bit (a pattern against its inverse); the homography from the file's grid cells of the
// decoded lights to their spots is fitted with RANSAC, so that faulty lights are outliers; then every
// light's place is predicted from it and the decision is made at that place, not by a free search.
LocateResult LocateAndDecide(const CheckLights& plan, const std::vector<PlannedFrame>& frames,
                             const std::vector<cv::Mat>& pictures);

} // namespace lumagrid::camera

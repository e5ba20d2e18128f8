#pragma once

#include "camera/observation.h"
#include "camera/pattern_plan.h"
#include "commissioning/camera_check.h"

#include <QImage>

#include <cstdint>
#include <vector>

namespace lumagrid::camera {

// The camera's picture with the check drawn over it: the fitted grid (every port's lights joined in
// chain order where the view puts them), a small green ring on every right light, a red circle round
// every faulty one, and each faulty port's findings beside its first faulty light.
QImage AnnotatedPicture(const QImage& picture, const CheckLights& plan, const Observations& observations,
                        const commissioning::CameraCheck& check);

// The fitted grid alone over a picture, for the preview once the view is known.
QImage GridOver(const QImage& picture, const CheckLights& plan, const Observations& observations);

std::vector<std::uint8_t> PngBytes(const QImage& image);

} // namespace lumagrid::camera

#pragma once

#include "camera/diagnosis.h"
#include "camera/observation.h"
#include "camera/pattern_plan.h"
#include "commissioning/camera_check.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lumagrid::camera {

// A check's result as the record keeps it: per port its findings and per light its verdict. A light out
// of the picture is not seen; a light dark or showing another code is a fault, and so is every seen
// light of a port whose strip has another colour order. The picture (PNG) is the caller's.
commissioning::CameraCheck ToRecord(const CheckLights& plan, const CheckReport& report,
                                    const Observations& observations, std::int64_t time,
                                    std::string operatorName);

} // namespace lumagrid::camera

#pragma once

#include "camera/camera_source.h"
#include "camera/capture.h"
#include "camera/diagnosis.h"
#include "camera/locate.h"
#include "camera/pattern_plan.h"

#include <opencv2/core.hpp>

#include <functional>
#include <string>
#include <vector>

namespace lumagrid::camera {

// What the window needs to follow a check while it runs. Every callback is called on the thread that
// runs the check (RunCheck's caller), never on the window's: the window hands them over itself.
struct CheckCallbacks {
    // Shows a planned frame on the lights; returns once it was handed to the output (false: the check
    // was cancelled meanwhile, nothing was shown).
    std::function<bool(const PlannedFrame& frame)> show;
    // Every picture the camera gives while the check runs, for a live preview.
    std::function<void(const CameraFrame& frame)> preview;
    // `shown` of `total` frames were shown (the camera's timing flashes included).
    std::function<void(int shown, int total)> progress;
    // True ends the check at the next picture.
    std::function<bool()> cancelled;
};

// The outcome of one check: the diagnosis, where every light was looked for, and the all-on picture for
// the overlay (8-bit BGR). `error` says why there is none (ok false).
struct CheckOutcome {
    bool ok = false;
    std::string error;
    CheckReport report;
    LocateResult located;
    cv::Mat allOn;
    CameraTiming timing;
};

// Runs the whole check on the calling thread: the camera's timing, every planned frame with its pictures,
// locating and deciding, the diagnosis. The caller gives the lights back afterwards (whatever happened).
// Exceptions of OpenCV on unusable pictures come back as an error, like any other unusable picture.
CheckOutcome RunCheck(CameraSource& camera, const CheckLights& plan, const CheckCallbacks& callbacks);

// The number of frames RunCheck shows for `lightCount` lights, its timing flashes included.
int ShownFrames(std::size_t lightCount);

} // namespace lumagrid::camera

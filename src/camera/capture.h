#pragma once

#include "camera/camera_source.h"
#include "camera/pattern_plan.h"

#include <opencv2/core.hpp>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace lumagrid::camera {

// Shows one planned frame on the lights (through the document, in the program).
using ShowFrame = std::function<void(const PlannedFrame& frame)>;

struct CaptureOptions {
    int picturesPerFrame = 2;                       // averaged per planned frame
    std::chrono::milliseconds pictureTimeout{3000}; // no picture for this long: the camera stopped
    std::chrono::milliseconds longestLatency{3000}; // a change not seen by then: nothing lit
    // Asked before every picture: true ends the check (the operator interrupted it).
    std::function<bool()> cancelled = [] { return false; };
};

// How the camera follows the lights, measured by flashing them.
struct CameraTiming {
    std::chrono::milliseconds latency{0}; // from showing a frame to the first picture that shows it
    std::chrono::milliseconds period{0};  // between pictures (median)
};

// Flashes all-on and all-dark and sees when the pictures follow: the latency is the longer of the two
// changes, so that a camera whose exposure lags in one direction is still waited for. false with the
// reason when the pictures do not change (nothing lit) or stop.
bool MeasureTiming(CameraSource& camera, const ShowFrame& show, const CaptureOptions& options,
                   CameraTiming& timing, std::string& error);

// Shows every frame of the plan in turn and holds it until pictures taken after it had time to arrive
// are in: pictures that arrive before latency + one period has passed are dropped (they may show the
// previous frame or a mix), the next `picturesPerFrame` are averaged. A camera that repeats or drops
// pictures only makes the wait longer. `pictures[k]` (BGR float) shows `frames[k]`.
bool TakePictures(CameraSource& camera, const ShowFrame& show, const std::vector<PlannedFrame>& frames,
                  const CameraTiming& timing, const CaptureOptions& options, std::vector<cv::Mat>& pictures,
                  std::string& error);

} // namespace lumagrid::camera

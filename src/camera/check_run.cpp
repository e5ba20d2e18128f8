/*
 * Runs one camera check from the first flash to the diagnosis on the caller's thread. RunCheck
 * plans the frames, TakeAll measures the camera's timing and then takes the pictures, and these go
 * through LocateAndDecide and Diagnose in turn. A step that fails leaves its reason in
 * outcome.error and ends the check with ok still false; ok becomes true only at the very end.
 */
#include "camera/check_run.h"

#include <opencv2/core/utility.hpp>

namespace lumagrid::camera {
namespace {

// The timing flashes dark, all on and dark again before the plan's frames.
constexpr int kTimingFrames = 3;

// Hands every picture to the preview on its way to the check.
class PreviewedSource : public CameraSource {
public:
    // Keeps references only, so the camera and the callbacks must outlive it; TakeAll holds it on
    // the stack for both of its calls.
    PreviewedSource(CameraSource& camera, const CheckCallbacks& callbacks)
        : camera_(camera), callbacks_(callbacks) {}
    bool Next(CameraFrame& frame, std::chrono::milliseconds timeout, std::string& error) override {
        if (!camera_.Next(frame, timeout, error)) {
            return false;
        }
        if (callbacks_.preview) {
            callbacks_.preview(frame);
        }
        return true;
    }

private:
    CameraSource& camera_;
    const CheckCallbacks& callbacks_;
};

bool TakeAll(CameraSource& camera, const CheckCallbacks& callbacks, const std::vector<PlannedFrame>& frames,
             CheckOutcome& outcome, std::vector<cv::Mat>& pictures) {
    const int total = kTimingFrames + static_cast<int>(frames.size());
    int shown = 0;
    const ShowFrame show = [&](const PlannedFrame& frame) {
        // A frame the callback refused was not shown and is not counted: with 10 planned frames
        // total is 13, and a cancelled check stops short of it.
        if (callbacks.show(frame) && callbacks.progress) {
            callbacks.progress(++shown, total);
        }
    };
    CaptureOptions options;
    options.cancelled = callbacks.cancelled;
    PreviewedSource previewed(camera, callbacks);
    // The timing comes first because TakePictures waits by the latency and period measured there;
    // && skips the pictures when it failed.
    return MeasureTiming(previewed, show, options, outcome.timing, outcome.error) &&
           TakePictures(previewed, show, frames, outcome.timing, options, pictures, outcome.error);
}

cv::Mat AllOnPicture(const std::vector<PlannedFrame>& frames, const std::vector<cv::Mat>& pictures) {
    for (std::size_t k = 0; k < frames.size() && k < pictures.size(); ++k) {
        if (frames[k].kind == FrameKind::AllOn) {
            cv::Mat picture;
            // The averaged picture is float; convertTo rounds and clips it to 0-255 for the
            // overlay.
            pictures[k].convertTo(picture, CV_8U);
            return picture;
        }
    }
    return {};
}

} // namespace

int ShownFrames(std::size_t lightCount) {
    return kTimingFrames + static_cast<int>(PlanFrames(lightCount).size());
}

CheckOutcome RunCheck(CameraSource& camera, const CheckLights& plan, const CheckCallbacks& callbacks) {
    CheckOutcome outcome;
    const std::vector<PlannedFrame> frames = PlanFrames(plan.lights.size());
    std::vector<cv::Mat> pictures;
    try {
        if (!TakeAll(camera, callbacks, frames, outcome, pictures)) {
            return outcome;
        }
        outcome.located = LocateAndDecide(plan, frames, pictures);
    } catch (const cv::Exception& e) {
        outcome.error = std::string("the camera's pictures cannot be used: ") + e.what();
        return outcome;
    }
    if (!outcome.located.ok) {
        outcome.error = outcome.located.error;
        return outcome;
    }
    outcome.report = Diagnose(plan, outcome.located.observations);
    outcome.allOn = AllOnPicture(frames, pictures);
    outcome.ok = true;
    return outcome;
}

} // namespace lumagrid::camera

#pragma once

#include <opencv2/core.hpp>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace lumagrid::camera {

// One picture as it came from the camera, with the time it arrived (the check times everything by
// arrival: a camera's own clock is not ours).
struct CameraFrame {
    cv::Mat picture; // BGR, 8 bits per channel
    std::chrono::steady_clock::time_point arrived;
};

// A camera the check reads pictures from. One thread uses a source at a time.
class CameraSource {
public:
    virtual ~CameraSource() = default;
    // Waits for the next picture, at most `timeout`. false with the reason when none came (the camera
    // stopped, the stream broke, the picture was not a picture).
    virtual bool Next(CameraFrame& frame, std::chrono::milliseconds timeout, std::string& error) = 0;
};

// Opens `source`: "http://HOST[:PORT]/PATH" is an MJPEG stream as phone IP-camera apps serve it,
// "/dev/videoN" a V4L2 camera. nullptr with the reason when it cannot be opened.
std::unique_ptr<CameraSource> OpenCamera(const std::string& source, std::string& error);

// Opens a camera the program provides itself (the phone page's camera while the phone server runs).
// nullptr with the reason when there is none to open.
using CameraOpener = std::function<std::unique_ptr<CameraSource>(std::string& error)>;

} // namespace lumagrid::camera

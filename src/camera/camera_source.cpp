#include "camera/camera_source.h"

#include "camera/mjpeg_stream.h"

#include <opencv2/videoio.hpp>

#include <unistd.h>

#include <charconv>
#include <string_view>

namespace lumagrid::camera {
namespace {

// A V4L2 camera through OpenCV's capture. Its read blocks until the driver has a picture; a driver that
// stops delivering makes read fail after the driver's own timeout, which the check reports.
class VideoDevice : public CameraSource {
public:
    VideoDevice(cv::VideoCapture capture, std::string device)
        : capture_(std::move(capture)), device_(std::move(device)) {}

    bool Next(CameraFrame& frame, std::chrono::milliseconds, std::string& error) override {
        cv::Mat picture;
        if (!capture_.read(picture) || picture.empty()) {
            error = "the camera " + device_ + " delivered no picture";
            return false;
        }
        frame.arrived = std::chrono::steady_clock::now();
        if (picture.type() != CV_8UC3) {
            error = "the camera " + device_ + " delivers pictures that are not 8-bit colour";
            return false;
        }
        frame.picture = std::move(picture);
        return true;
    }

private:
    cv::VideoCapture capture_;
    std::string device_;
};

std::unique_ptr<CameraSource> OpenVideoDevice(const std::string& device, std::string& error) {
    const std::string_view number = std::string_view(device).substr(std::string_view("/dev/video").size());
    int index = 0;
    const auto [ptr, ec] = std::from_chars(number.data(), number.data() + number.size(), index);
    if (number.empty() || ec != std::errc{} || ptr != number.data() + number.size() || index < 0) {
        error = "camera \"" + device + "\" is not /dev/videoN";
        return nullptr;
    }
    if (::access(device.c_str(), F_OK) != 0) {
        error = "there is no camera " + device;
        return nullptr;
    }
    cv::VideoCapture capture(index, cv::CAP_V4L2);
    if (!capture.isOpened()) {
        error = "cannot open the camera " + device;
        return nullptr;
    }
    // Keep the driver's queue short, so that a picture read is one taken now, not seconds ago.
    capture.set(cv::CAP_PROP_BUFFERSIZE, 1);
    return std::make_unique<VideoDevice>(std::move(capture), device);
}

} // namespace

std::unique_ptr<CameraSource> OpenCamera(const std::string& source, std::string& error) {
    if (source.starts_with("/dev/video")) {
        return OpenVideoDevice(source, error);
    }
    return OpenMjpegStream(source, error);
}

} // namespace lumagrid::camera

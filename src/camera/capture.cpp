#include "camera/capture.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <optional>

namespace lumagrid::camera {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A smaller grey copy of a picture: a light still covers a few of its pixels, and it is cheap to compare.
cv::Mat Thumbnail(const cv::Mat& picture) {
    cv::Mat grey, small;
    cv::cvtColor(picture, grey, cv::COLOR_BGR2GRAY);
    cv::resize(grey, small, cv::Size(320, 180), 0, 0, cv::INTER_AREA);
    small.convertTo(small, CV_32F);
    return small;
}

// How far a picture is from a reference: the mean of the largest 0.5 % of pixel differences, so that
// a few lights in a large picture still count.
float Distance(const cv::Mat& a, const cv::Mat& b) {
    cv::Mat d = cv::abs(a - b);
    std::vector<float> values(d.begin<float>(), d.end<float>());
    const std::size_t top = std::max<std::size_t>(values.size() / 200, 1);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(top), values.end(),
                     std::greater<>());
    float sum = 0;
    for (std::size_t i = 0; i < top; ++i) {
        sum += values[i];
    }
    return sum / static_cast<float>(top);
}

// The next picture, unless the check was cancelled.
bool NextPicture(CameraSource& camera, const CaptureOptions& options, CameraFrame& frame,
                 std::string& error) {
    if (options.cancelled()) {
        error = "interrupted";
        return false;
    }
    return camera.Next(frame, options.pictureTimeout, error);
}

// Why the camera gave no picture in the middle of the check.
std::string Stopped(const std::string& error) {
    return error == "interrupted" ? error : "the camera stopped during the check: " + error;
}

struct Sample {
    Clock::time_point arrived;
    float distance = 0;
};

// Reads pictures, their distances from `reference`, until `done` says the change was seen or `until`.
template <typename Done>
bool Watch(CameraSource& camera, const cv::Mat& reference, Clock::time_point until,
           const CaptureOptions& options, std::vector<Sample>& samples, std::string& error, Done done) {
    CameraFrame frame;
    while (Clock::now() < until && !done(samples)) {
        if (!NextPicture(camera, options, frame, error)) {
            error = Stopped(error);
            return false;
        }
        samples.push_back({frame.arrived, Distance(Thumbnail(frame.picture), reference)});
    }
    return true;
}

// Whether at least `after` pictures came after the first one that passed `level` (upwards or down).
bool SeenFor(const std::vector<Sample>& samples, float level, bool up, std::size_t after) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (up ? samples[i].distance > level : samples[i].distance < level) {
            return samples.size() - i > after;
        }
    }
    return false;
}

// The time from `shown` to the first picture that is past halfway between `from` and `to`.
std::optional<milliseconds> Crossing(const std::vector<Sample>& samples, Clock::time_point shown, float from,
                                     float to) {
    const float half = (from + to) / 2;
    for (const Sample& s : samples) {
        if (s.arrived >= shown && (to > from ? s.distance > half : s.distance < half)) {
            return std::chrono::duration_cast<milliseconds>(s.arrived - shown);
        }
    }
    return std::nullopt;
}

// The lights' dark picture, taken once they have been dark for a while, and how much two dark pictures
// differ. The arrival times of the pictures read are added to `arrivals`.
struct DarkReference {
    cv::Mat picture;
    float noise = 0;
};

bool TakeDarkReference(CameraSource& camera, const ShowFrame& show, const CaptureOptions& options,
                       std::vector<Clock::time_point>& arrivals, DarkReference& dark, std::string& error) {
    // Dark for a while, so that the reference shows the lights off whatever the latency.
    show(PlannedFrame{FrameKind::Dark, -1});
    CameraFrame frame;
    const auto settle = Clock::now() + options.longestLatency / 3;
    while (Clock::now() < settle || arrivals.size() < 3) {
        if (!NextPicture(camera, options, frame, error)) {
            if (!arrivals.empty()) {
                error = Stopped(error);
            }
            return false;
        }
        arrivals.push_back(frame.arrived);
    }
    dark.picture = Thumbnail(frame.picture);
    if (!NextPicture(camera, options, frame, error)) {
        error = Stopped(error);
        return false;
    }
    dark.noise = Distance(Thumbnail(frame.picture), dark.picture);
    return true;
}

// Switches the lights on and measures how long the picture takes to follow, and how far the lit picture
// is from the dark one (`lit`).
bool MeasureRise(CameraSource& camera, const ShowFrame& show, const CaptureOptions& options,
                 const DarkReference& dark, float& lit, milliseconds& rise, std::string& error) {
    // A change the noise could make is no change: at least a clear step of the picture's levels.
    const float step = dark.noise * 3 + 12;
    std::vector<Sample> samples;
    show(PlannedFrame{FrameKind::AllOn, -1});
    const auto onAt = Clock::now();
    // Two more pictures after the first lit one: the first may have been exposed while they switched.
    if (!Watch(camera, dark.picture, onAt + options.longestLatency, options, samples, error,
               [&](const std::vector<Sample>& s) { return SeenFor(s, step, true, 2); })) {
        return false;
    }
    lit = 0;
    for (const Sample& s : samples) {
        lit = std::max(lit, s.distance);
    }
    if (lit < step) {
        error = "the camera shows nothing lit when the lights are switched on (check that it sees them)";
        return false;
    }
    const auto crossed = Crossing(samples, onAt, dark.noise, lit);
    if (!crossed) {
        error = "the camera's picture does not follow the lights switching on";
        return false;
    }
    rise = *crossed;
    return true;
}

// Switches the lights dark again and measures how long the picture takes to follow. The arrival times of
// the pictures read are added to `arrivals`.
bool MeasureFall(CameraSource& camera, const ShowFrame& show, const CaptureOptions& options,
                 const DarkReference& dark, float lit, milliseconds rise,
                 std::vector<Clock::time_point>& arrivals, milliseconds& fall, std::string& error) {
    std::vector<Sample> samples;
    show(PlannedFrame{FrameKind::Dark, -1});
    const auto offAt = Clock::now();
    const auto watchOff = offAt + std::min(options.longestLatency, 2 * rise + milliseconds(500));
    if (!Watch(camera, dark.picture, watchOff, options, samples, error,
               [&](const std::vector<Sample>& s) { return SeenFor(s, (dark.noise + lit) / 2, false, 1); })) {
        return false;
    }
    const auto crossed = Crossing(samples, offAt, lit, dark.noise);
    if (!crossed) {
        error = "the camera's picture does not follow the lights going dark";
        return false;
    }
    for (const Sample& s : samples) {
        arrivals.push_back(s.arrived);
    }
    fall = *crossed;
    return true;
}

// The median time between pictures that arrived one after another, or 100 ms if there is none.
milliseconds MedianPeriod(const std::vector<Clock::time_point>& arrivals) {
    std::vector<milliseconds> gaps;
    for (std::size_t i = 1; i < arrivals.size(); ++i) {
        if (arrivals[i] > arrivals[i - 1]) {
            gaps.push_back(std::chrono::duration_cast<milliseconds>(arrivals[i] - arrivals[i - 1]));
        }
    }
    std::nth_element(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(gaps.size() / 2), gaps.end());
    return gaps.empty() ? milliseconds(100) : gaps[gaps.size() / 2];
}

} // namespace

bool MeasureTiming(CameraSource& camera, const ShowFrame& show, const CaptureOptions& options,
                   CameraTiming& timing, std::string& error) {
    std::vector<Clock::time_point> arrivals;
    DarkReference dark;
    if (!TakeDarkReference(camera, show, options, arrivals, dark, error)) {
        return false;
    }
    float lit = 0;
    milliseconds rise{};
    if (!MeasureRise(camera, show, options, dark, lit, rise, error)) {
        return false;
    }
    milliseconds fall{};
    if (!MeasureFall(camera, show, options, dark, lit, rise, arrivals, fall, error)) {
        return false;
    }
    timing.period = MedianPeriod(arrivals);
    timing.latency = std::max(rise, fall);
    return true;
}

bool TakePictures(CameraSource& camera, const ShowFrame& show, const std::vector<PlannedFrame>& frames,
                  const CameraTiming& timing, const CaptureOptions& options, std::vector<cv::Mat>& pictures,
                  std::string& error) {
    pictures.clear();
    CameraFrame frame;
    for (const PlannedFrame& planned : frames) {
        show(planned);
        const auto usable = Clock::now() + timing.latency + timing.period;
        cv::Mat sum;
        int taken = 0;
        while (taken < options.picturesPerFrame) {
            if (!NextPicture(camera, options, frame, error)) {
                error = Stopped(error);
                return false;
            }
            if (frame.arrived < usable) {
                continue;
            }
            if (!sum.empty() && frame.picture.size() != sum.size()) {
                error = "the camera changed its picture size during the check";
                return false;
            }
            if (sum.empty()) {
                frame.picture.convertTo(sum, CV_32FC3);
            } else {
                cv::Mat f;
                frame.picture.convertTo(f, CV_32FC3);
                sum += f;
            }
            ++taken;
        }
        // Back to 8 bits: the locating reads 31 pictures at thousands of places, and a quarter of the
        // memory is what makes that fast; the rounding is far below the noise the averaging removed.
        cv::Mat averaged;
        sum.convertTo(averaged, CV_8UC3, 1.0 / static_cast<double>(taken));
        pictures.push_back(std::move(averaged));
    }
    return true;
}

} // namespace lumagrid::camera

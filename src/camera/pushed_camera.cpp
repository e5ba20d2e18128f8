#include "camera/pushed_camera.h"

#include <opencv2/imgcodecs.hpp>

namespace lumagrid::camera {

bool LooksLikeJpeg(std::span<const std::uint8_t> bytes) {
    // SOI (FF D8) opens every JPEG stream and EOI (FF D9) closes it; a picture cut short has no EOI.
    return bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[bytes.size() - 2] == 0xFF &&
           bytes[bytes.size() - 1] == 0xD9;
}

bool PushedCamera::Push(std::span<const std::uint8_t> jpeg, std::string& error) {
    if (!LooksLikeJpeg(jpeg)) {
        error = "the picture is not a JPEG picture (no start or end marker)";
        return false;
    }
    // Decoded outside the lock: a reader waiting for the previous picture is not held up.
    // cv::Mat over the caller's bytes: imdecode copies what it needs.
    const cv::Mat encoded(1, static_cast<int>(jpeg.size()), CV_8UC1, const_cast<std::uint8_t*>(jpeg.data()));
    cv::Mat picture;
    try {
        picture = cv::imdecode(encoded, cv::IMREAD_COLOR);
    } catch (const cv::Exception&) {
        picture.release();
    }
    if (picture.empty() || picture.type() != CV_8UC3) {
        error = "the picture could not be decoded as JPEG";
        return false;
    }
    {
        const std::lock_guard guard(mutex_);
        if (stopped_) {
            error = "the camera has stopped";
            return false;
        }
        if (frames_.size() >= kKeep) {
            frames_.pop_front();
            ++dropped_;
        }
        frames_.push_back(CameraFrame{std::move(picture), std::chrono::steady_clock::now()});
        ++accepted_;
    }
    arrived_.notify_all();
    return true;
}

bool PushedCamera::Next(CameraFrame& frame, std::chrono::milliseconds timeout, std::string& error) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, timeout, [this]() { return stopped_ || !frames_.empty(); })) {
        error = "the phone sent no picture in time";
        return false;
    }
    if (stopped_) {
        error = "the phone camera stopped";
        return false;
    }
    frame = std::move(frames_.front());
    frames_.pop_front();
    return true;
}

void PushedCamera::Stop() {
    {
        const std::lock_guard guard(mutex_);
        stopped_ = true;
        frames_.clear();
    }
    arrived_.notify_all();
}

bool PushedCamera::stopped() const {
    const std::lock_guard guard(mutex_);
    return stopped_;
}

std::uint64_t PushedCamera::accepted() const {
    const std::lock_guard guard(mutex_);
    return accepted_;
}

std::uint64_t PushedCamera::dropped() const {
    const std::lock_guard guard(mutex_);
    return dropped_;
}

} // namespace lumagrid::camera

#pragma once

#include "camera/camera_source.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <span>
#include <string>

namespace lumagrid::camera {

// Whether `bytes` are framed as one JPEG picture: the start-of-image marker first, the end-of-image
// marker last. Only a look at the frame; Push decodes.
bool LooksLikeJpeg(std::span<const std::uint8_t> bytes);

// A camera whose pictures are handed to it, one JPEG at a time (the phone page's camera, whose frames
// arrive over the page's connection). Push decodes each picture at once, so that a bad one is refused to
// whoever sent it, and keeps the newest kKeep; Next hands them out oldest first and waits while none is
// there. Stop ends it: a waiting Next returns at once, and every later Push and Next is refused.
//
// Thread-safe: Push and Stop from the thread that receives the frames, Next from the thread that reads the
// camera. Next must not run on the pushing thread: it waits for pictures that thread delivers. The mutex
// guards every field.
class PushedCamera : public CameraSource {
public:
    // Pictures kept until they are read; an older one is dropped for a newer one, so that a reader
    // that falls behind sees what the camera sees now.
    static constexpr std::size_t kKeep = 3;

    // Decodes `jpeg` and keeps the picture. false with the reason (not a JPEG picture, stopped).
    bool Push(std::span<const std::uint8_t> jpeg, std::string& error);
    bool Next(CameraFrame& frame, std::chrono::milliseconds timeout, std::string& error) override;
    void Stop();

    bool stopped() const;
    // Pictures accepted so far, and pictures dropped unread for newer ones.
    std::uint64_t accepted() const;
    std::uint64_t dropped() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<CameraFrame> frames_;
    bool stopped_ = false;
    std::uint64_t accepted_ = 0;
    std::uint64_t dropped_ = 0;
};

} // namespace lumagrid::camera

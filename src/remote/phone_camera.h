#pragma once

#include "camera/camera_source.h"
#include "camera/pushed_camera.h"
#include "remote/http_gate.h"

#include <QByteArrayView>
#include <QCoreApplication>
#include <QString>

#include <memory>

namespace lumagrid::remote {

// The phone page's camera: the JPEG pictures one page sends as binary WebSocket messages, handed to the
// camera check as a camera::CameraSource. One page's camera at a time: the first page that sends owns it
// until it stops its camera or goes; pictures from others are refused meanwhile. Every refusal is an
// answer, never a closed connection.
//
// User-interface thread only (the thread of the connections), except the sources Open returns: see
// camera::PushedCamera.
class PhoneCamera {
    Q_DECLARE_TR_FUNCTIONS(lumagrid::remote::PhoneCamera)

public:
    // A picture of a phone's camera at 1280 × 720 as JPEG is 100-300 KiB.
    static constexpr qsizetype kMaxFrameBytes = qsizetype{1024} * 1024;
    // Pictures one page may send per second (bursts of twice as many); the check needs a few a second.
    static constexpr int kFramesPerSecond = 15;

    PhoneCamera();
    ~PhoneCamera();
    PhoneCamera(const PhoneCamera&) = delete;
    PhoneCamera& operator=(const PhoneCamera&) = delete;

    // Takes one picture from `sender` (a page's connection, only compared), whose own frame budget is
    // `bucket`, at `nowMs`. Empty when taken, else why not.
    QString Take(const void* sender, RateBucket& bucket, QByteArrayView bytes, qint64 nowMs);
    // `sender` stopped its camera or went: a source open on its pictures ends, the camera is free.
    void Release(const void* sender);
    // Ends every source open now (the server stops).
    void Reset();

    // A source on the pictures of the page that sends now; nullptr with the reason when none sends.
    // The source ends when that page stops or goes.
    std::unique_ptr<camera::CameraSource> Open(std::string& error) const;
    camera::CameraOpener Opener() const;

    bool sending() const { return owner_ != nullptr; }
    // Pictures taken since the page now sending started.
    std::uint64_t accepted() const { return pictures_->accepted(); }

private:
    std::shared_ptr<camera::PushedCamera> pictures_;
    const void* owner_ = nullptr;
};

} // namespace lumagrid::remote

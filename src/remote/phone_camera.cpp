/*
 * Passes JPEG pictures from one phone page at a time to the camera check. Take admits a picture
 * and makes its sender the owner, Open hands out a source on the same shared picture store, and
 * Release or Reset stops that store and frees the camera.
 */
#include "remote/phone_camera.h"

#include <span>

namespace lumagrid::remote {
namespace {

// What the check holds: the shared pictures stay alive while it reads, whatever the server does.
class PhoneCameraSource : public camera::CameraSource {
public:
    explicit PhoneCameraSource(std::shared_ptr<camera::PushedCamera> pictures)
        : pictures_(std::move(pictures)) {}

    bool Next(camera::CameraFrame& frame, std::chrono::milliseconds timeout, std::string& error) override {
        return pictures_->Next(frame, timeout, error);
    }

private:
    std::shared_ptr<camera::PushedCamera> pictures_;
};

} // namespace

PhoneCamera::PhoneCamera() : pictures_(std::make_shared<camera::PushedCamera>()) {}

PhoneCamera::~PhoneCamera() {
    Reset();
}

QString PhoneCamera::Take(const void* sender, RateBucket& bucket, QByteArrayView bytes, qint64 nowMs) {
    if (bytes.size() > kMaxFrameBytes) {
        return tr("相机画面太大（最多 %1 KiB）").arg(kMaxFrameBytes / 1024);
    }
    // Charged before the owner and content checks, so pictures refused by those still use up the
    // sender's budget.
    if (!bucket.Take(kFramesPerSecond, nowMs)) {
        return tr("相机画面太多（每秒最多 %1 张）").arg(kFramesPerSecond);
    }
    if (owner_ != nullptr && owner_ != sender) {
        return tr("另一部手机的相机正在使用");
    }
    const std::span<const std::uint8_t> jpeg(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                             static_cast<std::size_t>(bytes.size()));
    if (!camera::LooksLikeJpeg(jpeg)) {
        return tr("相机画面不是 JPEG 图片");
    }
    std::string error;
    if (!pictures_->Push(jpeg, error)) {
        return tr("相机画面无法解码");
    }
    // Set only after a picture decoded, so a page that sends bad data cannot claim the camera.
    owner_ = sender;
    return {};
}

void PhoneCamera::Release(const void* sender) {
    if (sender == nullptr || sender != owner_) {
        return;
    }
    Reset();
}

void PhoneCamera::Reset() {
    // A source opened earlier keeps the old store and sees it stop; the next owner starts on a
    // fresh one.
    pictures_->Stop();
    pictures_ = std::make_shared<camera::PushedCamera>();
    owner_ = nullptr;
}

std::unique_ptr<camera::CameraSource> PhoneCamera::Open(std::string& error) const {
    if (owner_ == nullptr) {
        error = "no phone camera connected";
        return nullptr;
    }
    return std::make_unique<PhoneCameraSource>(pictures_);
}

camera::CameraOpener PhoneCamera::Opener() const {
    // Captures this, so the opener must not be called after the PhoneCamera is gone.
    return [this](std::string& error) { return Open(error); };
}

} // namespace lumagrid::remote

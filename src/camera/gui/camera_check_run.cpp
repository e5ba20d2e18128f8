/*
 * Runs a camera on a worker thread and reports its pictures, progress and end as signals. Start
 * launches Run, which opens the camera and then either loops over preview pictures or hands
 * RunCheck a set of callbacks. Those callbacks lead back here: ShowAndWait passes a frame to the
 * user-interface thread and blocks until it was shown, while SendPreview thins out the pictures.
 * Cancelling only sets a flag, which both loops poll.
 */
#include "camera/gui/camera_check_run.h"

#include <QMetaObject>

#include <future>

namespace lumagrid::camera {

namespace {
// The preview follows the camera at a pace the window can paint without falling behind.
constexpr std::chrono::milliseconds kPreviewEvery{100};
// How often the check's thread looks whether it was cancelled while a frame waits to be shown.
constexpr std::chrono::milliseconds kCancelPoll{20};
} // namespace

QImage ToImage(const cv::Mat& bgr) {
    if (bgr.empty() || bgr.type() != CV_8UC3) {
        return {};
    }
    // The first QImage only borrows the matrix's memory, with its row step since rows may be
    // padded; converting to another format allocates new pixels, so the result may outlive the
    // matrix.
    return QImage(bgr.data, bgr.cols, bgr.rows, static_cast<qsizetype>(bgr.step), QImage::Format_BGR888)
        .convertToFormat(QImage::Format_RGB888);
}

CameraCheckRun::CameraCheckRun(Opener open, CheckLights plan, ShowOnUi showOnUi, QObject* parent)
    : QObject(parent), open_(std::move(open)), plan_(std::move(plan)), showOnUi_(std::move(showOnUi)) {}

CameraCheckRun::~CameraCheckRun() {
    // The flag must be set before joining: while this thread blocks in join it cannot run a queued
    // frame, so ShowAndWait gets out only by seeing the cancellation.
    cancelled_.store(true);
    if (thread_.joinable()) {
        thread_.join();
    }
}

std::unique_ptr<CameraCheckRun> CameraCheckRun::PreviewOnly(Opener open) {
    auto run = std::make_unique<CameraCheckRun>(std::move(open), CheckLights{}, ShowOnUi{});
    run->previewOnly_ = true;
    return run;
}

void CameraCheckRun::RunPreview(CameraSource& camera) {
    // Short waits, so that a stopped preview gives the camera back soon to the check that follows.
    constexpr std::chrono::milliseconds kWait{500};
    CameraFrame frame;
    std::string error;
    while (!cancelled_.load()) {
        if (!camera.Next(frame, kWait, error)) {
            outcome_.error = error;
            return;
        }
        SendPreview(frame);
    }
}

void CameraCheckRun::Start() {
    thread_ = std::thread([this] { Run(); });
}

void CameraCheckRun::Cancel() {
    cancelled_.store(true);
}

void CameraCheckRun::Run() {
    std::string error;
    const std::unique_ptr<CameraSource> camera = open_(error);
    if (!camera) {
        outcome_.error = error;
    } else if (previewOnly_) {
        RunPreview(*camera);
    } else {
        CheckCallbacks callbacks;
        callbacks.show = [this](const PlannedFrame& frame) { return ShowAndWait(frame); };
        callbacks.preview = [this](const CameraFrame& frame) { SendPreview(frame); };
        callbacks.progress = [this](int shown, int total) { emit Progress(shown, total); };
        callbacks.cancelled = [this] { return cancelled_.load(); };
        outcome_ = RunCheck(*camera, plan_, callbacks);
    }
    // Reached on every path, a failed open included, and set before the signal so that a slot
    // answering Finished already reads the real outcome.
    finished_.store(true, std::memory_order_release);
    emit Finished();
}

const CheckOutcome& CameraCheckRun::outcome() const {
    static const CheckOutcome kNone;
    return finished_.load(std::memory_order_acquire) ? outcome_ : kNone;
}

bool CameraCheckRun::ShowAndWait(const PlannedFrame& frame) {
    // Shared, because a cancelled wait returns while the queued call may still hold the promise
    // and fulfil it later.
    auto shown = std::make_shared<std::promise<bool>>();
    std::future<bool> done = shown->get_future();
    // Runs on the user-interface thread; dropped unrun when this object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, frame, shown] {
            const bool show = !cancelled_.load();
            if (show) {
                showOnUi_(frame);
            }
            shown->set_value(show);
        },
        Qt::QueuedConnection);
    while (done.wait_for(kCancelPoll) != std::future_status::ready) {
        if (cancelled_.load()) {
            return false;
        }
    }
    return done.get();
}

void CameraCheckRun::SendPreview(const CameraFrame& frame) {
    // At a picture every 33 ms, those 33, 66 and 99 ms after the last one sent are dropped and the
    // one at 132 ms goes out.
    if (frame.arrived - lastPreview_ < kPreviewEvery) {
        return;
    }
    lastPreview_ = frame.arrived;
    emit Preview(ToImage(frame.picture));
}

} // namespace lumagrid::camera

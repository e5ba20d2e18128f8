#pragma once

#include "camera/camera_source.h"
#include "camera/check_run.h"
#include "camera/pattern_plan.h"

#include <QImage>
#include <QObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace lumagrid::camera {

// One camera check on a thread of its own, so that the window never waits on the camera. The check's
// frames are shown on the lights by `showOnUi`, which runs on the user-interface thread (the document
// belongs to it): the check's thread asks for each frame and waits until it was shown, or until the
// check is cancelled. Everything the window hears comes as a signal on the user-interface thread.
//
// Threads: construct, Start, Cancel, outcome and destroy on the user-interface thread. The check's thread
// reads `camera_` and `plan_` (never changed after Start) and `cancelled_`; it writes `outcome_`, then sets
// `finished_` (release) and says Finished; `outcome` reads `finished_` (acquire) first. Qt's queue between
// the two threads orders them too, but not in a way the race detector can see.
class CameraCheckRun : public QObject {
    Q_OBJECT

public:
    // Opens the camera on the check's thread (an HTTP stream or a V4L2 device may take a while).
    using Opener = std::function<std::unique_ptr<CameraSource>(std::string& error)>;
    using ShowOnUi = std::function<void(const PlannedFrame& frame)>;

    CameraCheckRun(Opener open, CheckLights plan, ShowOnUi showOnUi, QObject* parent = nullptr);
    // Only the preview: the camera's pictures until Cancel (or until the camera stops, outcome().error
    // says why); nothing is shown on the lights.
    static std::unique_ptr<CameraCheckRun> PreviewOnly(Opener open);
    // Cancels a check still running and waits for its thread: at most one camera timeout.
    ~CameraCheckRun() override;
    CameraCheckRun(const CameraCheckRun&) = delete;
    CameraCheckRun& operator=(const CameraCheckRun&) = delete;

    void Start();
    // No frame is shown from now on; the check ends at its next picture and says Finished.
    void Cancel();
    bool cancelled() const { return cancelled_.load(); }
    const CheckLights& plan() const { return plan_; }
    // After Finished: what the check found, or why it stopped. Before it, an empty outcome.
    const CheckOutcome& outcome() const;

signals:
    // A picture of the camera as it arrives (a few a second at most), 8-bit RGB.
    void Preview(const QImage& picture);
    void Progress(int shown, int total);
    void Finished();

private:
    void Run();
    void RunPreview(CameraSource& camera);
    bool ShowAndWait(const PlannedFrame& frame);
    void SendPreview(const CameraFrame& frame);

    Opener open_;
    const CheckLights plan_;
    ShowOnUi showOnUi_;
    bool previewOnly_ = false;
    std::atomic<bool> cancelled_{false};
    CheckOutcome outcome_;              // the check's thread until `finished_`, then read-only
    std::atomic<bool> finished_{false}; // set by the check's thread once `outcome_` is written
    std::chrono::steady_clock::time_point lastPreview_; // the check's thread only
    std::thread thread_;
};

// The picture of a camera frame as Qt shows it (a deep copy).
QImage ToImage(const cv::Mat& bgr);

} // namespace lumagrid::camera

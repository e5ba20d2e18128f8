#pragma once

#include "camera/camera_source.h"
#include "camera/document_patterns.h"
#include "camera/pattern_plan.h"
#include "commissioning/camera_check.h"

#include <QDialog>
#include <QImage>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QTreeWidget;

namespace lumagrid {
class CCanvas;
class CLumagridDoc;
namespace commissioning {
class Desk;
}
} // namespace lumagrid

namespace lumagrid::camera {

class CameraCheckRun;
class CameraPreview;
class CameraVerdictOverlay;

// "调试 > 相机核对…": chooses a camera (an MJPEG address, a V4L2 device present, or the phone's camera
// when the program gives one) and the controllers, runs the check on a thread of its own while the
// preview and a progress bar follow it, and shows the result: per port its findings in the installer's
// words, the canvas's dots ringed by verdict. From the result a port's walk starts at its first faulty
// light, a clean port is marked ok, and "记录" keeps the check in the record (faulty ports marked as
// faults with their findings). Cancel gives the lights back at once.
// User-interface thread only.
class CameraCheckDialog : public QDialog {
    Q_OBJECT

public:
    // `canvas` (may be null) gets the verdicts; `phoneCamera` empty: no phone camera to offer.
    CameraCheckDialog(CLumagridDoc& document, commissioning::Desk& desk, CCanvas* canvas,
                      CameraOpener phoneCamera, QWidget* parent = nullptr);
    ~CameraCheckDialog() override;

    // Told every step of a running check (shown, total), and (0, 0) when it ends: the phone follows it.
    void SetProgressListener(std::function<void(int shown, int total)> listener) {
        progressListener_ = std::move(listener);
    }

    // --- Operations (the buttons call them; public for the tests) -----------------------------------
    // Chooses the MJPEG address (or a device path) as the camera.
    void SetCameraAddress(const QString& address);
    void StartCheck();
    // The camera's live picture before a check, to aim it; a check stops it.
    void StartPreview();
    void StopPreview();
    bool previewing() const { return previewRun_ != nullptr; }
    void CancelCheck();
    bool RecordCheck();
    // The result list's selected port: marked ok (a clean port), or walked from its first faulty light.
    bool MarkSelectedOk();
    bool WalkSelected();

    bool running() const { return run_ != nullptr; }
    // The last check's result as the record would keep it (nullopt before one finished).
    const std::optional<commissioning::CameraCheck>& result() const { return result_; }
    const QImage& annotated() const { return annotated_; }
    QTreeWidget* resultList() const { return results_; }
    QLabel* statusLabel() const { return status_; }
    QProgressBar* progressBar() const { return progress_; }
    CameraPreview* preview() const { return preview_; }
    QComboBox* sourceBox() const { return sourceBox_; }
    QListWidget* controllerList() const { return controllers_; }

signals:
    // The check ended: with a result, with an error, or cancelled.
    void CheckEnded();

protected:
    void reject() override;

private:
    void BuildChooser();
    void BuildResult();
    void FillSources();
    void FillControllers();
    CheckLights ChosenLights() const;
    bool MakeRun(const CheckLights& plan);
    // The chosen camera, opened on the check's thread; empty (and said why) when none can be.
    std::function<std::unique_ptr<CameraSource>(std::string&)> ChosenCamera();
    void OnPreviewFinished();
    void OnFinished();
    void TakeResult(const CameraCheckRun& run);
    void FillResults();
    const commissioning::CameraPort* SelectedPort() const;
    void EndRun();
    void SetRunning(bool running);
    void Say(const QString& text);

    CLumagridDoc& document_;
    commissioning::Desk& desk_;
    CCanvas* canvas_;
    CameraOpener phoneCamera_;

    QComboBox* sourceBox_ = nullptr;
    QLineEdit* address_ = nullptr;
    QListWidget* controllers_ = nullptr;
    CameraPreview* preview_ = nullptr;
    QProgressBar* progress_ = nullptr;
    std::function<void(int, int)> progressListener_;
    QLabel* status_ = nullptr;
    QPushButton* previewButton_ = nullptr;
    QPushButton* startButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QTreeWidget* results_ = nullptr;
    QPushButton* walkButton_ = nullptr;
    QPushButton* markOkButton_ = nullptr;
    QPushButton* recordButton_ = nullptr;

    std::unique_ptr<CameraCheckRun> run_;
    std::unique_ptr<CameraCheckRun> previewRun_;
    std::unique_ptr<DocumentPatterns> patterns_; // while a check shows its frames
    std::optional<commissioning::CameraCheck> result_;
    CheckLights resultPlan_;
    QImage annotated_;
    bool recorded_ = false;
};

} // namespace lumagrid::camera

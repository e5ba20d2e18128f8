#pragma once

#include "commissioning/current.h"
#include "commissioning/instance_lock.h"
#include "commissioning/patterns.h"
#include "commissioning/progress.h"
#include "commissioning/record_db.h"
#include "commissioning/session.h"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <utility>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QMenu;
class QPushButton;
class QSpinBox;
class QTimer;
class QTreeWidget;

namespace lumagrid {

class CLumagridDoc;
class ReadoutWindow;

// The commissioning desk: walks a port light by light, shows the test patterns, records per port what
// was verified (in the wiring file's SQLite record), shows the progress and the current estimate, marks
// the port tree, and exports the report. It lives in a dock beside the light list's colour panel and
// brings the "调试" menu.
//
// The keys of the walk (arrows, PageUp/PageDown, Home/End, digits and Enter, Space, Ctrl+Enter, Ctrl+F,
// Esc) work while the pane, the canvas pane or the full-screen readout has the focus; starting a walk or
// a pattern puts the focus on the pane.
//
// User-interface thread only. Every document operation runs with the document's stateLock held (the
// colour worker may paint at the same time); no message box is shown while it is held.
class CommissioningPane : public QWidget {
    Q_OBJECT

public:
    CommissioningPane(CLumagridDoc& document, QWidget* parent = nullptr);
    ~CommissioningPane() override;

    // Adds the "调试" menu to the window's menu bar (before its last menu, the help menu) and makes the
    // walk keys work over `canvasPane` too.
    void Install(QMainWindow& window, QWidget* canvasPane, QTreeWidget* portTree);

    // After every load attempt (the port tree was refilled): the walk or pattern of the old layout is
    // dropped without painting, the record of the new wiring file is opened (later, from the event loop).
    void OnLayoutLoaded();

    // --- Operations (the menu, the buttons and the keys call them; public for the tests) ------------
    bool StartWalk(bool fill);
    bool ShowPattern(commissioning::Pattern pattern);
    void Leave();
    void StepBy(int delta);
    void JumpTo(int light);
    void ToggleAutoStep();
    // Marks the current port; ok moves on to the next port. A fault asks for a note unless one is given.
    // A mark that could not be saved says why in the record group's problem line (never blocking), and
    // either to `failure` (a caller that tells someone else, the phone) or, without one, in a message
    // box to the operator at the laptop. `source` is where the mark is made, as the record keeps it.
    bool MarkOk(commissioning::MarkSource source = commissioning::MarkSource::Desk,
                QString* failure = nullptr);
    bool MarkFault(std::optional<QString> note = std::nullopt,
                   commissioning::MarkSource source = commissioning::MarkSource::Desk,
                   QString* failure = nullptr);
    bool NextUntested();
    // The walk or pattern moves to the document's current port when the operator chose another one.
    void FollowCurrentPort();
    bool ExportReport(const QString& htmlPath = {});
    void SetFullScreenReadout(bool on);
    // Handles one key of the walk; false when it is not one.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    // --- State for the window and the tests -------------------------------------------------------
    const commissioning::Session& session() const { return session_; }
    commissioning::RecordDatabase* database() const { return database_.get(); }
    const QString& recordMessage() const { return recordMessage_; }
    QString ReadoutText() const;
    QString ProgressText() const;
    std::optional<commissioning::PortRecord> RecordOf(int controller, int physicalPort) const;
    // The latest mark of every marked port, as last read from the record.
    const commissioning::LatestMarks& latestMarks() const { return recordCache_; }
    const commissioning::CurrentEstimate& estimate() const { return estimate_; }
    QMenu* menu() const { return menu_; }
    QLabel* readout() const { return readout_; }
    ReadoutWindow* readoutWindow() const { return readoutWindow_; }
    bool autoStepping() const;
    // The tree's port items get their status icons and over-limit marks again.
    void RefreshTreeMarks();
    // Re-reads the estimate from the document's frame image.
    void RefreshEstimate();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    void BuildActions();
    void LoadSettings();
    void SaveSettings() const;
    void OpenRecord();
    void ReloadRecords();
    std::optional<commissioning::PortRef> CurrentPort() const;
    commissioning::Session::WalkOptions WalkOptionsFromControls() const;
    bool Mark(commissioning::PortStatus status, const QString& note, commissioning::MarkSource source,
              QString* failure);
    void ShowMarkProblem(const QString& text);
    bool GoToPort(const commissioning::PortRef& port);
    void RefreshAll();
    void FitReadout();
    void ShowRecordStatus();
    void WatchRecord();
    commissioning::CurrentSettings CurrentSettingsFromControls() const;

    CLumagridDoc& document_;
    commissioning::Session session_;
    std::unique_ptr<commissioning::RecordDatabase> database_;
    std::unique_ptr<commissioning::PortRecordTable> records_;
    commissioning::LatestMarks recordCache_;                // the record's latest mark of each port
    std::unique_ptr<commissioning::InstanceLock> instance_; // says whether another program has the file
    bool othersPresent_ = false;
    std::int64_t dataVersion_ = 0; // the record's data version when last read
    QTimer* recordWatch_ = nullptr;
    QString recordMessage_;
    commissioning::CurrentEstimate estimate_;
    QString typedNumber_;

    QPointer<QTreeWidget> portTree_;
    // The tree's viewport, watched for clicks. Kept apart: while the tree is being destroyed its
    // viewport still sends events, and the tree may no longer be looked at as a QTreeWidget.
    QPointer<QWidget> treeViewport_;
    QPointer<QWidget> canvasPane_;
    QMenu* menu_ = nullptr;
    ReadoutWindow* readoutWindow_ = nullptr;
    QTimer* autoStep_ = nullptr;
    QTimer* estimateTimer_ = nullptr;

    QLabel* readout_ = nullptr;
    QLabel* progress_ = nullptr;
    QLabel* controllerProgress_ = nullptr;
    QLabel* current_ = nullptr;
    QLabel* recordStatus_ = nullptr;
    QLabel* markProblem_ = nullptr; // why the last mark was not saved; hidden while marks are saved
    QLabel* portStatus_ = nullptr;
    QLabel* legend_ = nullptr;
    QPushButton* colourButton_ = nullptr;
    QColor walkColour_ = Qt::white;
    QSpinBox* dimLevel_ = nullptr;
    QCheckBox* fill_ = nullptr;
    QSpinBox* stepInterval_ = nullptr;
    QComboBox* patternScope_ = nullptr;
    QSpinBox* whiteLevel_ = nullptr;
    QSpinBox* counted_ = nullptr;
    QLineEdit* note_ = nullptr;
    QLineEdit* operator_ = nullptr;
    QDoubleSpinBox* milliampsPerChannel_ = nullptr;
    QDoubleSpinBox* portLimit_ = nullptr;
    QDoubleSpinBox* controllerLimit_ = nullptr;

    QAction* walkAction_ = nullptr;
    QAction* fillAction_ = nullptr;
    QAction* markOkAction_ = nullptr;
    QAction* markFaultAction_ = nullptr;
    QAction* nextUntestedAction_ = nullptr;
    QAction* exportAction_ = nullptr;
    QAction* leaveAction_ = nullptr;
    QAction* fullScreenAction_ = nullptr;
};

} // namespace lumagrid

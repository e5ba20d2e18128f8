#pragma once

#include "commissioning/desk.h"

#include <QColor>
#include <QKeySequence>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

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

// The commissioning desk's window: the controls, keys, menu and readout of a commissioning::Desk (the
// walk, the patterns, the record, the progress, the current estimate), the port tree's marks, the report
// and the settings. Its buttons and keys call the desk's operations; a reason the desk gives is told in a
// message box; whatever changes the desk (a phone too) is redrawn when the desk says so. It lives in a
// dock beside the light list's colour panel and brings the "调试" menu.
//
// The desk's command keys (Ctrl+Enter, Ctrl+F, F11, Esc) work wherever the focus is in the main window,
// except in a text box while the operator types. The keys of the walk (arrows, PageUp/PageDown, Home/End,
// digits and Enter, Space) work while the pane, the canvas pane or the full-screen readout has the focus
// (elsewhere the arrows move the tree's and the list's own cursors); starting a walk or a pattern puts the
// focus on the pane. The walk or pattern follows the document's current port however it changes.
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
    // Marks the current port; ok moves on to the next untested port. A fault asks for a note unless one
    // is given. A mark that could not be saved is told in a message box and stays in the record group's
    // problem line until a mark is saved.
    bool MarkOk();
    bool MarkFault(std::optional<QString> note = std::nullopt);
    bool NextUntested();
    // The walk or pattern moves to the document's current port when the operator chose another one.
    void FollowCurrentPort();
    bool ExportReport(const QString& htmlPath = {});
    void SetFullScreenReadout(bool on);
    // Handles one key of the walk; false when it is not one.
    bool HandleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);

    // --- State for the window, the phone server and the tests -------------------------------------
    commissioning::Desk& desk() { return desk_; }
    const commissioning::Session& session() const { return desk_.session(); }
    commissioning::RecordDatabase* database() const { return desk_.database(); }
    QString recordMessage() const;
    QString ReadoutText() const;
    QString ProgressText() const;
    std::optional<commissioning::PortRecord> RecordOf(int controller, int physicalPort) const {
        return desk_.RecordOf(controller, physicalPort);
    }
    QMenu* menu() const { return menu_; }
    QLabel* readout() const { return readout_; }
    ReadoutWindow* readoutWindow() const { return readoutWindow_; }
    bool autoStepping() const { return desk_.playing(); }
    // The tree's port items get their status icons and over-limit marks again.
    void RefreshTreeMarks();
    // Re-reads the estimate from the document's frame image.
    void RefreshEstimate() { desk_.RefreshEstimate(); }

    // A text of the desk in the interface's language.
    static QString Say(const commissioning::DeskText& text);

signals:
    // The walk lit `light` of the walked port (the window scrolls the canvas to it).
    void walkedLightShown(int light);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildControls();
    QWidget* BuildWalkGroup(QWidget* body);
    QWidget* BuildPatternGroup(QWidget* body);
    QWidget* BuildRecordGroup(QWidget* body);
    QWidget* BuildCurrentGroup(QWidget* body);
    QAction* MakeAction(const QString& text, const QString& name, const QList<QKeySequence>& keys = {});
    QPushButton* ButtonFor(QAction* action, const QString& name, QWidget* parent);
    void BuildActions();
    void BuildButtons();
    void BuildMenu();
    bool HandleCommandKey(int key, Qt::KeyboardModifiers modifiers);
    bool HandleWalkKey(int key, const QString& text);
    // Esc: drops a number being typed, else leaves the walk or pattern.
    void Escape();
    // The walk or pattern moves to the document's current port when it is another one.
    void FollowWhenMoved();

    void LoadSettings();
    void SaveSettings() const;
    void ConnectDeskInputs();
    bool Tell(const commissioning::DeskResult& result);
    void OnDeskChanged(unsigned changes);
    void ShowMarkProblem(const QString& text);
    void ShowCurrentPortInTree();
    void ShowEstimate();
    void RefreshAll();
    void FitReadout();
    // The desk's readout line and the full-screen readout.
    void ShowReadout();
    void ShowRecordStatus();
    commissioning::Session::WalkOptions WalkOptionsFromControls() const;
    commissioning::CurrentSettings CurrentSettingsFromControls() const;

    CLumagridDoc& document_;
    commissioning::Desk desk_;
    int deskListener_ = 0;
    commissioning::Session::Mode shownMode_ = commissioning::Session::Mode::Idle;
    QString typedNumber_;

    QPointer<QTreeWidget> portTree_;
    // The tree's viewport, watched for clicks. Kept apart: while the tree is being destroyed its
    // viewport still sends events, and the tree may no longer be looked at as a QTreeWidget.
    QPointer<QWidget> treeViewport_;
    QPointer<QWidget> canvasPane_;
    QMenu* menu_ = nullptr;
    ReadoutWindow* readoutWindow_ = nullptr;
    QTimer* autoStep_ = nullptr;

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
    QAction* autoStepAction_ = nullptr;
    std::vector<QAction*> patternActions_; // in the order of the desk's patterns
};

} // namespace lumagrid

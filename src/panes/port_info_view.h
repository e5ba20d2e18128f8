#pragma once

#include "document/layout_info.h"
#include "engine/output_engine.h"

#include <QScrollArea>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

class QGroupBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;
class QTreeWidget;

namespace lumagrid {

class CLumagridDoc;

// The lower-left pane: the wiring-file chooser above the tree of controllers and their output ports. A
// mouse click on a port row, or moving to it with the keyboard (arrows, Enter), makes that port the
// document's current port. Ports are shown by their socket number on the controller. The tree items point at
// the document's records, which stay valid until the next load, and every load refills the tree (the document
// calls FillPortTree). User-interface thread only.
class CPortInfoView : public QScrollArea {
    Q_OBJECT

public:
    // Control ids of the form, kept as the controls' object names.
    static constexpr int kIdPathEdit = 1000;
    static constexpr int kIdChooseButton = 1001;
    static constexpr int kIdGroupBox = 1002;
    static constexpr int kIdTree = 1003;
    static constexpr int kMinWidth = 100;

    // Opens the file chooser and returns the chosen path, or an empty text when the operator cancels.
    using FileChooser = std::function<QString(QWidget* parent)>;

    // Files up to this size are read on the user-interface thread: they take a few milliseconds.
    static constexpr qint64 kBackgroundLoadBytes = qint64{4} * 1024 * 1024;

    CPortInfoView(CLumagridDoc& document, QWidget* parent = nullptr);
    // Waits for a read under way (the worker touches nothing of the pane but its result message).
    ~CPortInfoView() override;

    // Captures the metrics of the form that the resize rules keep; the main window calls it once the
    // pane exists.
    void OnInitialUpdate();
    // Rebuilds the tree from the document's records: "%d号控制器" items with their "输出口_%d(%d)" ports.
    void FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes);

    // Opens a wiring file as choosing it with ".." does (the start-up FILE argument comes here too).
    // Returns false when the file was refused at once (the loaded layout stays, and a message says why);
    // a large file is read in the background, true is returned and the tree fills when the read completes.
    bool OpenWiring(const QString& path);

    // Replaces the system's open-file dialog (tests).
    void SetFileChooser(FileChooser chooser) { chooser_ = std::move(chooser); }

    QTreeWidget* tree() const { return tree_; }
    QLineEdit* pathEdit() const { return pathEdit_; }
    QPushButton* chooseButton() const { return chooseButton_; }
    QGroupBox* groupBox() const { return groupBox_; }
    QWidget* form() const { return form_; }
    // True from the start of a background read until its layout is installed or refused.
    bool loading() const { return loading_; }
    // The path of the file whose layout is loaded; empty before the first successful load.
    const QString& loadedPath() const { return loadedPath_; }

    // The port record under a point of the tree's viewport (any part of the row), or nullptr.
    const LayoutInfo* PortAt(const QPoint& viewportPoint) const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // A wiring file was refused (the layout loaded before stays): its path and the reader's reason.
    void wiringRefused(const QString& path, const QString& reason);

private slots:
    // The worker's read is done: install or refuse what it left in result_.
    void OnLoadFinished();

private:
    void OnChooseFile();
    bool StartLoad(const QString& path);
    bool FinishLoad(const QString& path, engine::PreparedLayout&& layout);
    void OnTreeClick(const QPoint& viewportPoint);
    // What a click on a row does: a port record becomes the document's current port; anything else
    // (nothing, a controller row) changes nothing.
    void ChoosePort(const LayoutInfo* record);
    void Relayout(int cx, int cy);
    void SetScrollTotal(int width, int height);

    CLumagridDoc& document_;
    FileChooser chooser_;
    QWidget* form_;
    QLineEdit* pathEdit_;
    QPushButton* chooseButton_;
    QGroupBox* groupBox_;
    QTreeWidget* tree_;
    QProgressDialog* progress_ = nullptr;
    QString loadedPath_;
    QString loadingPath_;
    bool loading_ = false;
    // The worker's result, handed over under resultLock_ (a lock the sanitizers see, unlike Qt's event
    // queue); the worker then invokes OnLoadFinished.
    std::mutex resultLock_;
    std::optional<engine::PreparedLayout> result_;
    std::jthread loader_; // the background read; joined before the pane goes

    // Captured at the initial update, in pixels of the form.
    int groupLeft_ = 0;
    int groupTop_ = 0;
    int groupHeight_ = 0;
    int treeWidth_ = 0;
    int treeHeight_ = 0;
    bool initialised_ = false;
    // A button is down on the tree: the release, not the press, chooses the port.
    bool pointerDown_ = false;
};

} // namespace lumagrid

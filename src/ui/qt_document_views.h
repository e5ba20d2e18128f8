#pragma once

#include "document/document_views.h"

#include <QPointer>

#include <array>
#include <functional>
#include <mutex>

class QObject;
class QWidget;

namespace lumagrid::ui {

// The document's way to its Qt windows: messages become posted events to the pane that stands for each
// ViewId, the port tree is refilled through a callback, message boxes are shown queued.
//
// Threads: PostMessage may be called from any thread (the colour worker posts UM_FRAME_CHANGED through the
// document); every other member, and every setter, belongs to the user-interface thread. `targetsLock`
// guards the targets: a window that goes away is forgotten under it (automatically when the QObject is
// destroyed, or explicitly by Forget), so a post never reaches a destroyed window.
// It never takes the document's stateLock and never runs a nested event loop from a document call.
class QtDocumentViews : public DocumentViews {
public:
    using FillPortTreeFn = std::function<void(const std::vector<std::unique_ptr<LayoutInfo>>&)>;
    using RunGreyTestFn = std::function<void(CLumagridDoc&)>;

    QtDocumentViews() = default;
    ~QtDocumentViews() override;
    QtDocumentViews(const QtDocumentViews&) = delete;
    QtDocumentViews& operator=(const QtDocumentViews&) = delete;

    // The window that receives the messages for `view` (nullptr: none).
    void SetTarget(ViewId view, QObject* target);
    // Forgets `target` wherever it is recorded.
    void Forget(QObject* target);
    QObject* Target(ViewId view) const;

    void SetFillPortTree(FillPortTreeFn fill) { fillPortTree_ = std::move(fill); }
    void SetRunGreyTest(RunGreyTestFn run) { runGreyTest_ = std::move(run); }
    // The parent of the message boxes (the main window).
    void SetMessageParent(QWidget* parent);

    void PostMessage(ViewId target, int message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void SendViewsReady() override;
    void FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) override;
    void ShowMessage(std::string_view text) override;
    void RunGreyTestModal(CLumagridDoc& document) override;

private:
    static constexpr std::size_t kViewCount = 3;
    static std::size_t IndexOf(ViewId view) { return static_cast<std::size_t>(view); }

    mutable std::mutex targetsLock;
    std::array<QObject*, kViewCount> targets_{}; // guarded by targetsLock
    std::array<QMetaObject::Connection, kViewCount> destroyedWatch_{};
    FillPortTreeFn fillPortTree_;
    RunGreyTestFn runGreyTest_;
    QPointer<QWidget> messageParent_;
};

} // namespace lumagrid::ui

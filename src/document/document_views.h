#pragma once

#include "document/layout_info.h"

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace lumagrid {

class CLumagridDoc;

// The windows that the document tells about its changes.
enum class ViewId {
    Canvas,        // the dot canvas pane: UM_PORT_CHANGED, UM_FRAME_CHANGED
    LightListPane, // the light list pane: UM_PORT_CHANGED
    MainWindow,    // the main window: UM_VIEWS_READY (through SendViewsReady)
};

// Which windows exist when the canvas pane's initial update calls CLumagridDoc::AttachViews. Only the
// windows marked here get the document's messages and calls; the others are skipped.
struct AttachedViews {
    bool canvas = false;
    bool portTree = false;
    bool lightList = false;
    bool mainWindow = false;
};

// The only way from the document to the windows. The document includes no Qt header: the Qt layer
// implements this interface over its panes and its message-box helper, and tests implement it with a
// recorder. The document calls a member only for a window that AttachViews marked as present
// (ShowMessage and RunGreyTestModal need no window of their own).
//
// Threads: PostMessage is also called from the light list pane's colour worker (PaintAll posts
// UM_FRAME_CHANGED), so it must be safe on any thread and must not block on the user-interface thread.
// Every other member is called on the user-interface thread only.
//
// Locks: the document calls these members with whatever locks its caller holds, stateLock included (see
// CLumagridDoc). ShowMessage is called, for example, by PaintCurrentPort, which the user-interface thread
// calls while it holds stateLock. An implementation therefore must not take stateLock, and must not run
// a nested event loop in which handlers that take stateLock can run: show the box once the calling handler
// has returned (queued), or make sure such handlers cannot run inside the box.
class DocumentViews {
public:
    virtual ~DocumentViews() = default;

    // Posts a message to a window, to be handled later on the user-interface thread. The document posts
    // UM_PORT_CHANGED and UM_FRAME_CHANGED, always with both parameters 0.
    virtual void PostMessage(ViewId target, int message, std::uintptr_t wParam, std::intptr_t lParam) = 0;
    // Sends UM_VIEWS_READY (both parameters 0) to the main window and returns once it has been handled.
    virtual void SendViewsReady() = 0;
    // The port tree rebuilds itself from the document's records; called after every load attempt.
    virtual void FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) = 0;
    // A message box with one OK button and one of the fixed texts of texts.h (UTF-8).
    virtual void ShowMessage(std::string_view text) = 0;
    // Creates the grey-level test window for `document`, shows it modally and returns when it has closed.
    virtual void RunGreyTestModal(CLumagridDoc& document) = 0;
};

} // namespace lumagrid

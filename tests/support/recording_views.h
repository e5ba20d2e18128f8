#pragma once

#include "document/document_views.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumagrid::testing {

// One message the document posted: to which window, which message.
struct Post {
    ViewId target;
    int message;
    bool operator==(const Post&) const = default;
};

// The document's windows, replaced by a recorder. Every call becomes one line of `Events()`:
//   "post canvas UM_PORT_CHANGED"   a posted message (parameters added when not 0)
//   "views-ready"                   UM_VIEWS_READY sent to the main window
//   "fill-tree 3"                   the port tree refilled from 3 controller records
//   "box 未选中任何端口！"            a message box
//   "grey-test"                     the grey-level test window run modally (runs `greyTestBody`)
// Posts and message box texts are also kept on their own, for tests that look only at them.
// PostMessage may come from any thread, so the record has its own mutex; a test that needs more of a
// call (deliver a post to a real pane, say) overrides the member and calls this one first.
class RecordingViews : public DocumentViews {
public:
    void PostMessage(ViewId target, int message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void SendViewsReady() override;
    void FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) override;
    void ShowMessage(std::string_view text) override;
    void RunGreyTestModal(CLumagridDoc& document) override;

    std::vector<std::string> Take(); // the events so far, emptying the record
    std::vector<std::string> Events() const;
    std::vector<Post> TakePosts();           // the posts so far, emptying their record
    std::vector<std::string> TakeMessages(); // the message box texts so far, emptying their record

    // Runs inside RunGreyTestModal, in place of the window.
    std::function<void(CLumagridDoc&)> greyTestBody;
    // Runs inside FillPortTree (a real port tree, say), after the call is recorded.
    std::function<void(const std::vector<std::unique_ptr<LayoutInfo>>&)> fillPortTree;

private:
    void Add(std::string event);
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
    std::vector<Post> posts_;
    std::vector<std::string> messages_;
};

} // namespace lumagrid::testing

/*
 * Turns every call the document makes on its windows into one line of text, so that a test can
 * compare a whole sequence as strings. Posts and message box texts also go into lists of their
 * own, and each Take call empties just the list it returns. Both hooks run after their call is
 * recorded and with the mutex released, so a hook may cause further recorded calls without
 * deadlock.
 */
#include "recording_views.h"

#include "document/layout_info.h"
#include "document/messages.h"

#include <utility>

namespace lumagrid::testing {

namespace {

std::string TargetName(ViewId target) {
    switch (target) {
    case ViewId::Canvas:
        return "canvas";
    case ViewId::LightListPane:
        return "lightList";
    case ViewId::MainWindow:
        return "mainWindow";
    }
    return "?";
}

std::string MessageName(int message) {
    switch (message) {
    case UM_PORT_CHANGED:
        return "UM_PORT_CHANGED";
    case UM_FRAME_CHANGED:
        return "UM_FRAME_CHANGED";
    case UM_LIST_REFRESH:
        return "UM_LIST_REFRESH";
    case UM_VIEWS_READY:
        return "UM_VIEWS_READY";
    default:
        return std::to_string(message);
    }
}

} // namespace

void RecordingViews::PostMessage(ViewId target, int message, std::uintptr_t wParam, std::intptr_t lParam) {
    std::string event = "post " + TargetName(target) + " " + MessageName(message);
    // One nonzero parameter brings in both: wParam 0 with lParam 5 ends the line in " 0 5".
    if (wParam != 0 || lParam != 0) {
        event += " " + std::to_string(wParam) + " " + std::to_string(lParam);
    }
    // Both lists grow under one lock, so posts from several threads have the same order in each.
    std::lock_guard guard(mutex_);
    events_.push_back(std::move(event));
    posts_.push_back({target, message});
}

void RecordingViews::SendViewsReady() {
    Add("views-ready");
}

void RecordingViews::FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) {
    Add("fill-tree " + std::to_string(nodes.size()));
    if (fillPortTree) {
        fillPortTree(nodes);
    }
}

void RecordingViews::ShowMessage(std::string_view text) {
    // Add takes and releases the mutex itself, so it has to run before the guard below: std::mutex
    // is not recursive.
    Add("box " + std::string(text));
    std::lock_guard guard(mutex_);
    messages_.emplace_back(text);
}

void RecordingViews::RunGreyTestModal(CLumagridDoc& document) {
    Add("grey-test");
    if (greyTestBody) {
        greyTestBody(document);
    }
}

std::vector<std::string> RecordingViews::Take() {
    std::lock_guard guard(mutex_);
    return std::exchange(events_, {});
}

std::vector<Post> RecordingViews::TakePosts() {
    std::lock_guard guard(mutex_);
    return std::exchange(posts_, {});
}

std::vector<std::string> RecordingViews::TakeMessages() {
    std::lock_guard guard(mutex_);
    return std::exchange(messages_, {});
}

std::vector<std::string> RecordingViews::Events() const {
    std::lock_guard guard(mutex_);
    return events_;
}

void RecordingViews::Add(std::string event) {
    std::lock_guard guard(mutex_);
    events_.push_back(std::move(event));
}

} // namespace lumagrid::testing

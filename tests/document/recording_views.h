#pragma once

#include "document/document_views.h"
#include "document/lumagrid_doc.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <ostream>
#include <string>
#include <vector>

namespace lumagrid {

// Light list entries in failure messages: {number, colour, selected}.
inline void PrintTo(const LightInfo& entry, std::ostream* out) {
    *out << "{" << entry.lightNumber << ", 0x" << std::hex << entry.colour << std::dec << ", "
         << entry.selected << "}";
}

} // namespace lumagrid

namespace lumagrid::testing {

// The document's windows, replaced by a recorder. Every call becomes one line of `events`:
//   "post canvas UM_PORT_CHANGED"   a posted message (parameters added when not 0)
//   "views-ready"                   UM_VIEWS_READY sent to the main window
//   "fill-tree 3"                   the port tree refilled from 3 controller records
//   "box 未选中任何端口！"            a message box
//   "grey-test"                     the grey-level test window run modally (runs `greyTestBody`)
// PostMessage may come from any thread, so the record has its own mutex.
class RecordingViews : public DocumentViews {
public:
    void PostMessage(ViewId target, int message, std::uintptr_t wParam, std::intptr_t lParam) override;
    void SendViewsReady() override;
    void FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) override;
    void ShowMessage(std::string_view text) override;
    void RunGreyTestModal(CLumagridDoc& document) override;

    std::vector<std::string> Take(); // the events so far, emptying the record
    std::vector<std::string> Events() const;

    std::function<void(CLumagridDoc&)> greyTestBody;

private:
    void Add(std::string event);
    mutable std::mutex mutex_;
    std::vector<std::string> events_;
};

// Names the rows of a table of cases after their `name` field.
struct NameOfCase {
    template <class Case> std::string operator()(const ::testing::TestParamInfo<Case>& row) const {
        return row.param.name;
    }
};

inline constexpr AttachedViews kAllViews{true, true, true, true};

// A document with recorded windows and a recorded network, and a place for its wiring files.
class DocumentTest : public ::testing::Test {
protected:
    DocumentTest() : doc(datagrams.Opener()) {}

    // Attaches the recorder as every window and forgets what attaching recorded.
    void AttachAll() {
        doc.AttachViews(&views, kAllViews);
        views.Take();
    }
    // Writes the spec to a file and loads it into the document.
    bool Load(const WiringSpec& spec, const std::string& name = "layout.lpx") {
        WriteWiringFile(dir.File(name), spec);
        return doc.LoadWiring(dir.File(name).string());
    }
    // Makes port `port` of controller `controller` the current one, as a click in the port tree does.
    void Choose(int controller, int port) {
        doc.SelectPort(*doc.nodes()
                            .at(static_cast<std::size_t>(controller))
                            ->children.at(static_cast<std::size_t>(port)));
    }

    TempDir dir;
    DatagramRecorder datagrams;
    RecordingViews views;
    CLumagridDoc doc;
};

// A port of the given lights, RGB.
PortSpec PortOf(std::vector<LightSpec> lights);

} // namespace lumagrid::testing

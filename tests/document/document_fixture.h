#pragma once

#include "case_name.h"
#include "document/document_views.h"
#include "document/lumagrid_doc.h"
#include "recording_sink.h"
#include "recording_views.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace lumagrid {

// Light list entries in failure messages: {number, colour, selected}.
inline void PrintTo(const LightInfo& entry, std::ostream* out) {
    *out << "{" << entry.lightNumber << ", 0x" << std::hex << entry.colour << std::dec << ", "
         << entry.selected << "}";
}

} // namespace lumagrid

namespace lumagrid::testing {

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
inline PortSpec PortOf(std::vector<LightSpec> lights) {
    PortSpec port;
    port.lights = std::move(lights);
    return port;
}

} // namespace lumagrid::testing

#pragma once

#include "commissioning/patterns.h"
#include "commissioning/ports.h"
#include "document/lumagrid_doc.h"

#include <cstdint>
#include <map>
#include <set>
#include <vector>

namespace lumagrid::commissioning {

// The walk and the patterns of the commissioning desk. Everything is painted through the document: the
// session writes the colours into the ports' light lists and has the document paint them into the frame
// image and submit it, so the wire carries exactly what the canvas shows (the canvas draws the current
// port's list). On the first walk or pattern the session saves the document's light lists, its frame
// image (the ground the walk and the patterns paint on) and the frame the engine sends (after a load,
// before the first paint, that is the engine's all-255 frame, not the document's dark image); Leave puts
// back the lists and the frame that was sent, so the installation shows again exactly what it showed.
// Changing from one walk or pattern to another first gives the ports it had painted their saved lists back.
//
// A walk lights light i of one port's wiring order in a colour, with the rest of the port dark or dimmed
// (the fill variant lights 1 … i) and every other port as it was painted. The lit light is selected in
// the list, so the canvas marks it. A step repaints only the lights that changed.
//
// Threads: user-interface thread, with the document's stateLock held by the caller around every call
// (the colour worker may be painting too). After a new wiring file was loaded the saved state belongs to
// another layout: call Forget, not Leave.
class Session {
public:
    enum class Mode { Idle, Walk, Pattern };

    struct WalkOptions {
        LightColor colour = Rgbw(255, 255, 255);
        std::uint8_t dimLevel = 0; // the rest of the port: 0 dark, else this level on red, green, blue
        bool fill = false;         // light 1 … i instead of i alone
    };

    explicit Session(CLumagridDoc& document) : document_(document) {}

    // Starts (or restarts) a walk on `port` at `light` (clamped to the port). false, with nothing
    // changed, for a port that does not exist or has no lights.
    bool StartWalk(const PortRef& port, const WalkOptions& options, std::int32_t light = 1);
    // Moves the walk to `light`, clamped to 1 … count; returns the light now lit (0 while not walking).
    std::int32_t GoTo(std::int32_t light);
    std::int32_t Step(std::int32_t delta) { return GoTo(light_ + delta); }
    std::int32_t First() { return GoTo(1); }
    std::int32_t Last() { return GoTo(port_.lightCount); }
    // New colour, dim level or fill for the running walk (repaints the port).
    void SetWalkOptions(const WalkOptions& options);

    // Shows a pattern on the current port, the current port's controller or every port. false, with
    // nothing changed, when the scope holds no port with lights.
    bool ShowPattern(Pattern pattern, Scope scope, const PortRef& current, std::uint8_t whiteLevel = 255);

    // Puts back the light lists and the frame image saved when the first walk or pattern began, submits
    // the image and becomes idle. Nothing happens while idle.
    void Leave();
    // Drops the saved state without painting (the layout it belonged to is gone).
    void Forget();

    Mode mode() const { return mode_; }
    const PortRef& port() const { return port_; }
    std::int32_t light() const { return mode_ == Mode::Walk ? light_ : 0; }
    const WalkOptions& walkOptions() const { return options_; }
    Pattern pattern() const { return pattern_; }
    Scope scope() const { return scope_; }

private:
    void Begin();
    LightColor WalkColour(std::int32_t number) const;
    void FillWalkList();

    CLumagridDoc& document_;
    Mode mode_ = Mode::Idle;
    std::map<PortKey, LightList> savedLights_;
    std::vector<std::uint8_t> savedImage_; // the document's image: the ground of the walk and patterns
    std::vector<std::uint8_t> savedSent_;  // the frame the engine sent: what Leave puts back
    std::set<PortKey> touched_;            // ports whose lists the session has written since Begin
    PortRef port_;
    std::int32_t light_ = 0;
    WalkOptions options_;
    Pattern pattern_ = Pattern::PortColours;
    Scope scope_ = Scope::Port;
};

} // namespace lumagrid::commissioning

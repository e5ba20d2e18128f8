#include "commissioning/session.h"

#include <algorithm>

namespace lumagrid::commissioning {

void Session::Begin() {
    if (mode_ == Mode::Idle) {
        savedLights_ = document_.lightMap();
        const auto image = document_.frameImage().bytes();
        savedImage_.assign(image.begin(), image.end());
        // What goes out is kept apart from the image: right after a load the engine sends its own all-255
        // frame while the image is still dark, and leaving must give the lights back what they showed.
        savedSent_ = document_.engine.CopyFrame();
        if (savedSent_.size() != savedImage_.size()) {
            savedSent_ = savedImage_;
        }
        touched_.clear();
        return;
    }
    // From one walk or pattern to the next: the ports painted so far get their own lists back.
    for (const PortKey key : touched_) {
        auto saved = savedLights_.find(key);
        document_.PortLights(key) = saved != savedLights_.end() ? saved->second : LightList{};
    }
    touched_.clear();
}

LightColor Session::WalkColour(std::int32_t number) const {
    const bool lit = options_.fill ? number <= light_ : number == light_;
    return lit ? options_.colour : Rgbw(options_.dimLevel, options_.dimLevel, options_.dimLevel);
}

void Session::FillWalkList() {
    LightList& lights = document_.PortLights(port_.key());
    lights.clear();
    lights.reserve(static_cast<std::size_t>(port_.lightCount));
    // Light n at index n - 1: a step finds its two entries without a search.
    for (std::int32_t n = 1; n <= port_.lightCount; ++n) {
        lights.push_back(LightInfo{n, WalkColour(n), n == light_ ? 1 : 0});
    }
    touched_.insert(port_.key());
    const PortKey keys[] = {port_.key()};
    document_.PaintPortsOver(savedImage_, keys);
    document_.NotifyLightListChanged();
}

bool Session::StartWalk(const PortRef& port, const WalkOptions& options, std::int32_t light) {
    const auto found = FindPort(document_, port.controller, port.portIndex);
    if (!found || found->lightCount < 1) {
        return false;
    }
    Begin();
    mode_ = Mode::Walk;
    port_ = *found;
    options_ = options;
    light_ = std::clamp(light, 1, port_.lightCount);
    FillWalkList();
    return true;
}

std::int32_t Session::GoTo(std::int32_t light) {
    if (mode_ != Mode::Walk) {
        return 0;
    }
    const std::int32_t next = std::clamp(light, 1, port_.lightCount);
    if (next == light_) {
        return light_;
    }
    const std::int32_t previous = light_;
    light_ = next;
    LightList& lights = document_.PortLights(port_.key());
    // The fill variant changes every light between the two positions, the plain walk only the two.
    std::vector<std::int32_t> changed;
    if (options_.fill) {
        for (std::int32_t n = std::min(previous, next); n <= std::max(previous, next); ++n) {
            changed.push_back(n);
        }
    } else {
        changed = {previous, next};
    }
    for (const std::int32_t n : changed) {
        if (static_cast<std::size_t>(n) <= lights.size()) {
            LightInfo& entry = lights[static_cast<std::size_t>(n - 1)];
            entry.colour = WalkColour(n);
            entry.selected = n == light_ ? 1 : 0;
        }
    }
    document_.RepaintLights(port_.key(), changed);
    // The light list shows the port's colours too; it rebuilds its rows from the list later, on the
    // user-interface thread.
    document_.NotifyLightListChanged();
    return light_;
}

void Session::SetWalkOptions(const WalkOptions& options) {
    options_ = options;
    if (mode_ == Mode::Walk) {
        FillWalkList();
    }
}

bool Session::ShowPattern(Pattern pattern, Scope scope, const PortRef& current, std::uint8_t whiteLevel) {
    std::vector<PortRef> ports;
    for (const PortRef& port : ListPorts(document_)) {
        const bool inScope = scope == Scope::All ||
                             (scope == Scope::Controller && port.controller == current.controller) ||
                             (scope == Scope::Port && port.controller == current.controller &&
                              port.portIndex == current.portIndex);
        if (inScope && port.lightCount > 0) {
            ports.push_back(port);
        }
    }
    if (ports.empty()) {
        return false;
    }
    Begin();
    mode_ = Mode::Pattern;
    pattern_ = pattern;
    scope_ = scope;
    port_ = current;
    light_ = 0;
    std::vector<PortKey> keys;
    keys.reserve(ports.size());
    for (const PortRef& port : ports) {
        LightList& lights = document_.PortLights(port.key());
        lights.clear();
        lights.reserve(static_cast<std::size_t>(port.lightCount));
        for (std::int32_t n = 1; n <= port.lightCount; ++n) {
            lights.push_back(
                LightInfo{n, PatternColour(pattern, n, port.lightCount, port.physicalPort, whiteLevel), 0});
        }
        touched_.insert(port.key());
        keys.push_back(port.key());
    }
    document_.PaintPortsOver(savedImage_, keys);
    document_.NotifyLightListChanged();
    return true;
}

void Session::Leave() {
    if (mode_ == Mode::Idle) {
        return;
    }
    document_.RestorePaint(std::move(savedLights_), savedSent_);
    Forget();
}

void Session::Forget() {
    mode_ = Mode::Idle;
    savedLights_.clear();
    savedImage_.clear();
    savedSent_.clear();
    touched_.clear();
    light_ = 0;
}

} // namespace lumagrid::commissioning

/*
 * Paints planned frames into the document's light lists and image, and undoes it afterwards. The
 * constructor saves both under stateLock, Show repaints the plan's ports over the saved image, and
 * Restore hands the saved state back once. The plan is kept by reference and must outlive the
 * object.
 */
#include "camera/document_patterns.h"

#include <mutex>

namespace lumagrid::camera {

DocumentPatterns::DocumentPatterns(CLumagridDoc& document, const CheckLights& plan, std::uint8_t level)
    : document_(document), plan_(plan), level_(level) {
    std::scoped_lock guard(document_.stateLock);
    savedLights_ = document_.lightMap();
    const auto image = document_.frameImage().bytes();
    savedImage_.assign(image.begin(), image.end());
    for (const PlanPort& port : plan_.ports) {
        keys_.push_back(MakePortKey(port.controller, port.portIndex));
    }
}

DocumentPatterns::~DocumentPatterns() {
    Restore();
}

void DocumentPatterns::Show(const PlannedFrame& frame) {
    std::scoped_lock guard(document_.stateLock);
    for (const PlanPort& port : plan_.ports) {
        LightList& lights = document_.PortLights(MakePortKey(port.controller, port.portIndex));
        lights.clear();
        lights.reserve(static_cast<std::size_t>(port.lightCount));
        for (std::int32_t n = 1; n <= port.lightCount; ++n) {
            const std::size_t index = port.first + static_cast<std::size_t>(n - 1);
            lights.push_back(LightInfo{n, FrameColour(frame, index, level_), 0});
        }
    }
    document_.PaintPortsOver(savedImage_, keys_);
    document_.NotifyLightListChanged();
}

void DocumentPatterns::Restore() {
    if (restored_) {
        return;
    }
    // Set before savedLights_ is moved away: a second Restore, such as the destructor's after an
    // explicit call, would otherwise hand back a moved-from map.
    restored_ = true;
    std::scoped_lock guard(document_.stateLock);
    document_.RestorePaint(std::move(savedLights_), savedImage_);
}

} // namespace lumagrid::camera

#pragma once

#include "camera/pattern_plan.h"
#include "document/lumagrid_doc.h"

#include <cstdint>
#include <map>
#include <vector>

namespace lumagrid::camera {

// Shows the check's frames on the lights through the document, as the commissioning desk paints its
// patterns: every chosen port's light list gets the frame's colours and the document paints them over
// the frame image as it was, so the wire carries exactly what the canvas would show; the other ports
// keep what was painted. Made, it saves the document's light lists and frame image; Restore (or the
// destructor) puts them back and submits the image, so the installation shows what it showed before.
//
// Threads: the thread that owns the document (user-interface thread in the program). Each call takes
// the document's stateLock itself, so a colour worker may run beside it.
class DocumentPatterns {
public:
    DocumentPatterns(CLumagridDoc& document, const CheckLights& plan, std::uint8_t level = 255);
    ~DocumentPatterns();
    DocumentPatterns(const DocumentPatterns&) = delete;
    DocumentPatterns& operator=(const DocumentPatterns&) = delete;

    void Show(const PlannedFrame& frame);
    // Puts back what was painted before; later calls do nothing.
    void Restore();

private:
    CLumagridDoc& document_;
    const CheckLights& plan_;
    std::uint8_t level_;
    bool restored_ = false;
    std::map<PortKey, LightList> savedLights_;
    std::vector<std::uint8_t> savedImage_;
    std::vector<PortKey> keys_;
};

} // namespace lumagrid::camera

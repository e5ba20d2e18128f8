/*
 * Converts a camera check's plan, diagnosis and observations into the form the record stores. For
 * each port the findings are copied first, then one verdict is derived per planned light from its
 * observation and from whether the port has a colour-order finding.
 */
#include "camera/camera_record.h"

namespace lumagrid::camera {
namespace {

namespace cm = commissioning;

cm::CameraFinding ToRecord(const Finding& f) {
    cm::CameraFinding out;
    out.kind = FindingName(f.kind);
    out.lights = f.lights;
    out.light = f.light;
    out.withController = f.with.controller;
    out.withPort = f.with.port;
    out.by = f.by;
    // The order is copied for this kind alone; other findings leave it empty.
    if (f.kind == FindingKind::ColourOrder) {
        out.order.assign(f.order.begin(), f.order.end());
    }
    for (const MisplacedLight& m : f.misplaced) {
        out.shown.push_back({m.light, m.readable, m.shows.controller, m.shows.port, m.shows.light});
    }
    return out;
}

// Wrong colours turn only a Right light into a fault; a light outside the picture stays NotSeen.
cm::LightVerdict Verdict(const Observation& o, bool wrongColours) {
    switch (o.seen) {
    case Seen::Outside:
        return cm::LightVerdict::NotSeen;
    case Seen::Right:
        return wrongColours ? cm::LightVerdict::Fault : cm::LightVerdict::Ok;
    case Seen::Other:
    case Seen::Dark:
        break;
    }
    return cm::LightVerdict::Fault;
}

} // namespace

cm::CameraCheck ToRecord(const CheckLights& plan, const CheckReport& report, const Observations& observations,
                         std::int64_t time, std::string operatorName) {
    cm::CameraCheck check;
    check.time = time;
    check.operatorName = std::move(operatorName);
    // Plan and report are paired by position, and the loop ends with the shorter list.
    for (std::size_t p = 0; p < plan.ports.size() && p < report.ports.size(); ++p) {
        const PlanPort& planned = plan.ports[p];
        const PortReport& diagnosed = report.ports[p];
        cm::CameraPort port;
        port.controller = planned.controller;
        port.physicalPort = planned.physicalPort;
        port.lights = diagnosed.lights;
        port.seen = diagnosed.seen;
        bool wrongColours = false;
        for (const Finding& f : diagnosed.findings) {
            port.findings.push_back(ToRecord(f));
            // All findings must be read before the verdicts below, since one colour-order finding
            // affects the whole port.
            wrongColours = wrongColours || f.kind == FindingKind::ColourOrder;
        }
        for (std::int32_t n = 0; n < planned.lightCount; ++n) {
            // Observations run across all ports: with first 100, light 2 reads entry 102. If only
            // 102 entries exist, that light is recorded as NotSeen.
            const std::size_t index = planned.first + static_cast<std::size_t>(n);
            port.verdicts.push_back(index < observations.size() ? Verdict(observations[index], wrongColours)
                                                                : cm::LightVerdict::NotSeen);
        }
        check.ports.push_back(std::move(port));
    }
    return check;
}

} // namespace lumagrid::camera

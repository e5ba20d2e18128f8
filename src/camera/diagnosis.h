#pragma once

#include "camera/observation.h"
#include "camera/pattern_plan.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lumagrid::camera {

// The faults a port can have, in the installer's terms (the words are the JSON's).
enum class FindingKind : std::uint8_t {
    Missing,     // lights dark where the file has them
    DeadFrom,    // every light from `light` on dark: a broken data line
    Swapped,     // the port shows another port's lights in order: the cables are swapped
    Reversed,    // light i shows light S + 1 - i: the strip is fed from its far end
    Offset,      // light i shows light i + by
    ColourOrder, // the strip's real channel order is `order`
    Misplaced,   // any other light showing a wrong code
};

const char* FindingName(FindingKind kind);

// A light named as the installer counts it: controller and port from 1 as the tree names them.
struct LightName {
    std::int32_t controller = 0; // 1-based
    std::int32_t port = 0;       // 1-based socket
    std::int32_t light = 0;      // 1-based on the chain; 0 for a port
    bool operator==(const LightName&) const = default;
};

struct MisplacedLight {
    std::int32_t light = 0; // 1-based on the port
    bool readable = true;   // false: lit, but with no code of the check
    LightName shows;
};

struct Finding {
    FindingKind kind = FindingKind::Missing;
    std::vector<std::int32_t> lights;      // Missing
    std::int32_t light = 0;                // DeadFrom
    LightName with;                        // Swapped (light 0)
    std::int32_t by = 0;                   // Offset
    std::array<char, 3> order{};           // ColourOrder
    std::vector<MisplacedLight> misplaced; // Misplaced

    static Finding Of(FindingKind k) {
        Finding f;
        f.kind = k;
        return f;
    }
};

struct PortReport {
    LightName port; // light 0
    std::int32_t lights = 0;
    std::int32_t seen = 0;
    std::vector<Finding> findings;
    std::vector<std::int32_t> notSeen; // 1-based light numbers outside the picture
    bool ok() const { return findings.empty(); }
};

struct CheckReport {
    std::int32_t lights = 0;
    std::int32_t seen = 0;
    std::vector<PortReport> ports;
    bool ok() const;
};

LightName NameOf(const CheckLights& plan, std::size_t index);

// Diagnoses every port of the plan from one observation per light. A port whose lit and dark lights all
// follow one rule (dead-from, swapped, reversed, offset) gets that finding alone; otherwise its dark
// lights are missing and its lights with wrong codes misplaced. A colour order other than the file's,
// shown by most of a port's lights, is a finding of its own beside them.
CheckReport Diagnose(const CheckLights& plan, const Observations& observations);

// The report as one JSON object (the command's --json), and as a table for people.
std::string ReportJson(const CheckReport& report);
std::string ReportTable(const CheckReport& report);

} // namespace lumagrid::camera

/*
 * Turns one observation per light into findings for each port. Diagnose goes port by port through
 * DiagnosePort, which sets lights outside the picture apart and hands the rest to PositionRule.
 * That tries explanations for the whole port, a broken line first, then reversed, then shifted or
 * swapped, and the first that fits replaces a list of single faults. ColourRule judges the channel
 * order separately. Indexes into the plan count from 0, while light numbers and names count from
 * 1.
 */
#include "camera/diagnosis.h"

#include <algorithm>
#include <map>
#include <optional>

namespace lumagrid::camera {
namespace {

// One light of a port as the rules look at it.
struct Looked {
    std::int32_t number = 0;
    Seen seen = Seen::Dark;
    std::int64_t shows = kNoLight; // the light index it showed (its own when Right)
};

// Every light from some k on dark, every light before it right; at least two dark lights, so that one
// dark last light stays a missing light.
std::optional<std::int32_t> DeadFrom(const std::vector<Looked>& looked) {
    // k ends as the length of the list without its dark tail. For right, right, right, dark, dark
    // it goes from 5 to 3, two lights are cut off and the answer is looked[3].number, which is
    // light 4 if none was outside the picture. An empty list gives 0 - 0 and no finding.
    std::size_t k = looked.size();
    while (k > 0 && looked[k - 1].seen == Seen::Dark) {
        --k;
    }
    if (looked.size() - k < 2) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < k; ++i) {
        if (looked[i].seen != Seen::Right) {
            return std::nullopt;
        }
    }
    return looked[k].number;
}

// The lights all follow `rule`: each lit light shows the light rule(number) gives, and each dark light
// is one for which the rule names no light. At least two lit lights must show another light than their
// own, so that a port of right lights never matches.
template <typename Rule> bool Follows(const std::vector<Looked>& looked, std::int64_t self, Rule rule) {
    int moved = 0;
    for (const Looked& l : looked) {
        const std::optional<std::int64_t> expected = rule(l.number);
        if (l.seen == Seen::Dark) {
            if (expected) {
                return false;
            }
            continue;
        }
        if (!expected || l.shows != *expected) {
            return false;
        }
        // self is the port's first index, so light n's own index is self + n - 1. In a reversed
        // strip of 3 the middle light shows itself and moved is 2, just enough.
        moved += l.shows != self + l.number - 1 ? 1 : 0;
    }
    return moved >= 2;
}

std::optional<Finding> PositionRule(const CheckLights& plan, const PlanPort& port,
                                    const std::vector<Looked>& looked) {
    const auto base = static_cast<std::int64_t>(port.first);
    const std::int32_t count = port.lightCount;
    auto own = [&](std::int32_t number) -> std::optional<std::int64_t> {
        if (number < 1 || number > count) {
            return std::nullopt;
        }
        return base + number - 1;
    };
    if (const auto k = DeadFrom(looked)) {
        Finding f = Finding::Of(FindingKind::DeadFrom);
        f.light = *k;
        return f;
    }
    if (Follows(looked, base, [&](std::int32_t n) { return own(count + 1 - n); })) {
        return Finding::Of(FindingKind::Reversed);
    }
    // Offset and swapped take their parameter from the first light that shows another light.
    const auto first = std::find_if(looked.begin(), looked.end(),
                                    [](const Looked& l) { return l.seen == Seen::Other && l.shows >= 0; });
    if (first == looked.end()) {
        return std::nullopt;
    }
    const PlanPort& other = plan.PortOf(static_cast<std::size_t>(first->shows));
    // Compared by address: port has to be the element of plan.ports itself, as Diagnose passes it,
    // and not a copy.
    if (&other == &port) {
        // With base 10, light 3 showing index 13 gives by = 13 - 12 = 1. Each light n must then
        // show light n + 1, and the last one, for which own() is empty, must be dark.
        const auto by = static_cast<std::int32_t>(first->shows - (base + first->number - 1));
        if (Follows(looked, base, [&](std::int32_t n) { return own(n + by); })) {
            Finding f = Finding::Of(FindingKind::Offset);
            f.by = by;
            return f;
        }
        return std::nullopt;
    }
    const auto otherBase = static_cast<std::int64_t>(other.first);
    const bool swapped = Follows(looked, base, [&](std::int32_t n) -> std::optional<std::int64_t> {
        // A longer port has lights for which the other one has no code: with 5 lights here and 3
        // there, lights 4 and 5 must be dark.
        if (n > other.lightCount) {
            return std::nullopt;
        }
        return otherBase + n - 1;
    });
    if (swapped) {
        Finding f = Finding::Of(FindingKind::Swapped);
        f.with = LightName{other.controller + 1, other.physicalPort + 1, 0};
        return f;
    }
    return std::nullopt;
}

std::optional<Finding> ColourRule(const PlanPort& port, const Observations& observations) {
    std::map<std::array<char, 3>, int> counts;
    int known = 0;
    for (std::int32_t n = 1; n <= port.lightCount; ++n) {
        const Observation& o = observations[port.first + static_cast<std::size_t>(n - 1)];
        // Dark lights, lights outside the picture and lights with an unknown colour (0) have no
        // vote.
        if ((o.seen == Seen::Right || o.seen == Seen::Other) &&
            std::none_of(o.colours.begin(), o.colours.end(), [](char c) { return c == 0; })) {
            ++counts[o.colours];
            ++known;
        }
    }
    if (known == 0) {
        return std::nullopt;
    }
    const auto most = std::max_element(counts.begin(), counts.end(),
                                       [](const auto& a, const auto& b) { return a.second < b.second; });
    // More than half of the votes must agree: of 10 known lights 6 are enough and 5 are not. R, G,
    // B means each colour came out as sent, so the file's order holds.
    if (2 * most->second <= known || most->first == std::array<char, 3>{'R', 'G', 'B'}) {
        return std::nullopt;
    }
    // colours[c] is what the strip showed when the file's colour c (red, green, blue) was sent; the file
    // puts colour fileOrder[p] on byte p, so the strip reads byte p as colours[that colour].
    Finding f = Finding::Of(FindingKind::ColourOrder);
    // With file order G, R, B and a strip that showed G for red and R for green, byte 0 carries
    // green and came out red, byte 1 carries red and came out green, byte 2 is blue: the order
    // becomes R, G, B.
    for (std::size_t p = 0; p < 3; ++p) {
        const char sent = port.fileOrder[p];
        const std::size_t c = sent == 'R' ? 0 : sent == 'G' ? 1 : 2;
        f.order[p] = most->first[c];
    }
    return f;
}

PortReport DiagnosePort(const CheckLights& plan, const PlanPort& port, const Observations& observations) {
    PortReport report;
    report.port = LightName{port.controller + 1, port.physicalPort + 1, 0};
    report.lights = port.lightCount;
    std::vector<Looked> looked;
    bool allRight = true;
    for (std::int32_t n = 1; n <= port.lightCount; ++n) {
        const std::size_t index = port.first + static_cast<std::size_t>(n - 1);
        const Observation& o = observations[index];
        // A light outside the picture says nothing either way: it is listed as not seen and can
        // neither break a rule nor count as missing.
        if (o.seen == Seen::Outside) {
            report.notSeen.push_back(n);
            continue;
        }
        const std::int64_t shows = o.seen == Seen::Right ? static_cast<std::int64_t>(index) : o.shows;
        looked.push_back(Looked{n, o.seen, shows});
        allRight = allRight && o.seen == Seen::Right;
    }
    // Dark lights count as seen too, since they were looked for inside the picture.
    report.seen = static_cast<std::int32_t>(looked.size());
    if (!allRight) {
        if (auto finding = PositionRule(plan, port, looked)) {
            report.findings.push_back(std::move(*finding));
        } else {
            Finding missing = Finding::Of(FindingKind::Missing);
            Finding misplaced = Finding::Of(FindingKind::Misplaced);
            for (const Looked& l : looked) {
                if (l.seen == Seen::Dark) {
                    missing.lights.push_back(l.number);
                } else if (l.seen == Seen::Other) {
                    // NameOf indexes the plan without a check, so a lit light whose shows is
                    // negative or past the plan is marked unreadable and gets an empty name.
                    const bool readable =
                        l.shows >= 0 && static_cast<std::size_t>(l.shows) < plan.lights.size();
                    misplaced.misplaced.push_back(MisplacedLight{
                        l.number, readable,
                        readable ? NameOf(plan, static_cast<std::size_t>(l.shows)) : LightName{}});
                }
            }
            if (!missing.lights.empty()) {
                report.findings.push_back(std::move(missing));
            }
            if (!misplaced.misplaced.empty()) {
                report.findings.push_back(std::move(misplaced));
            }
        }
    }
    if (auto colour = ColourRule(port, observations)) {
        report.findings.push_back(std::move(*colour));
    }
    return report;
}

} // namespace

const char* FindingName(FindingKind kind) {
    switch (kind) {
    case FindingKind::Missing:
        return "missing";
    case FindingKind::DeadFrom:
        return "dead-from";
    case FindingKind::Swapped:
        return "swapped";
    case FindingKind::Reversed:
        return "reversed";
    case FindingKind::Offset:
        return "offset";
    case FindingKind::ColourOrder:
        return "colour-order";
    case FindingKind::Misplaced:
        return "misplaced";
    }
    return "?";
}

bool CheckReport::ok() const {
    return std::all_of(ports.begin(), ports.end(), [](const PortReport& p) { return p.ok(); });
}

LightName NameOf(const CheckLights& plan, std::size_t index) {
    const PlanLight& light = plan.lights[index];
    return LightName{light.controller + 1, light.physicalPort + 1, light.number};
}

CheckReport Diagnose(const CheckLights& plan, const Observations& observations) {
    CheckReport report;
    // DiagnosePort indexes the observations by light, so the counts must match; otherwise the
    // report stays empty, with no lights and no ports.
    if (observations.size() != plan.lights.size()) {
        return report;
    }
    report.lights = static_cast<std::int32_t>(plan.lights.size());
    for (const PlanPort& port : plan.ports) {
        report.ports.push_back(DiagnosePort(plan, port, observations));
        report.seen += report.ports.back().seen;
    }
    return report;
}

} // namespace lumagrid::camera

// The camera check's report as JSON and as a table. Everything in it is numbers and fixed words, so
// nothing needs escaping.
#include "camera/diagnosis.h"

#include <cstdio>
#include <sstream>

namespace lumagrid::camera {
namespace {

// The separator goes before each number except the first, so an empty list gives [] and no comma
// is left trailing.
void JsonNumbers(std::ostringstream& out, const std::vector<std::int32_t>& numbers) {
    out << '[';
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        out << (i ? ", " : "") << numbers[i];
    }
    out << ']';
}

// Opens the object with the kind, then each case appends the members that only its kind carries.
// Reversed has none, so its object holds the kind alone. A kind without a case here would also
// come out with just its name.
void JsonFinding(std::ostringstream& out, const Finding& f) {
    out << "{\"kind\": \"" << FindingName(f.kind) << '"';
    switch (f.kind) {
    case FindingKind::Missing:
        out << ", \"lights\": ";
        JsonNumbers(out, f.lights);
        break;
    case FindingKind::DeadFrom:
        out << ", \"light\": " << f.light;
        break;
    case FindingKind::Swapped:
        out << ", \"with\": {\"controller\": " << f.with.controller << ", \"port\": " << f.with.port << '}';
        break;
    case FindingKind::Reversed:
        break;
    case FindingKind::Offset:
        out << ", \"by\": " << f.by;
        break;
    case FindingKind::ColourOrder:
        out << ", \"order\": \"" << f.order[0] << f.order[1] << f.order[2] << '"';
        break;
    case FindingKind::Misplaced:
        out << ", \"lights\": [";
        for (std::size_t i = 0; i < f.misplaced.size(); ++i) {
            const MisplacedLight& m = f.misplaced[i];
            out << (i ? ", " : "") << "{\"light\": " << m.light << ", \"shows\": ";
            // The position a light shows is written only when it could be read; otherwise "shows"
            // is null and m.shows is not looked at.
            if (m.readable) {
                out << "{\"controller\": " << m.shows.controller << ", \"port\": " << m.shows.port
                    << ", \"light\": " << m.shows.light << '}';
            } else {
                out << "null";
            }
            out << '}';
        }
        out << ']';
        break;
    }
    out << '}';
}

std::string Numbers(const std::vector<std::int32_t>& numbers) {
    std::ostringstream out;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        out << (i ? "," : "") << numbers[i];
    }
    return out.str();
}

// The table's counterpart of JsonFinding, with the same cases: a new kind needs its details added
// in both switches. Misplaced light 5 showing controller 1, port 2, light 8 becomes " 5->1/2/8",
// or " 5->?" when unreadable.
std::string FindingText(const Finding& f) {
    std::ostringstream out;
    out << FindingName(f.kind);
    switch (f.kind) {
    case FindingKind::Missing:
        out << " lights " << Numbers(f.lights);
        break;
    case FindingKind::DeadFrom:
        out << " light " << f.light;
        break;
    case FindingKind::Swapped:
        out << " with controller " << f.with.controller << " port " << f.with.port;
        break;
    case FindingKind::Reversed:
        break;
    case FindingKind::Offset:
        out << " by " << f.by;
        break;
    case FindingKind::ColourOrder:
        out << ' ' << f.order[0] << f.order[1] << f.order[2];
        break;
    case FindingKind::Misplaced:
        for (const MisplacedLight& m : f.misplaced) {
            out << ' ' << m.light << "->";
            if (m.readable) {
                out << m.shows.controller << '/' << m.shows.port << '/' << m.shows.light;
            } else {
                out << '?';
            }
        }
        break;
    }
    return out.str();
}

} // namespace

// Builds the braces and commas by hand, so a member added here must bring its own separator. A
// report without ports still gives a complete object with an empty "ports" list.
std::string ReportJson(const CheckReport& report) {
    std::ostringstream out;
    out << "{\"lights\": " << report.lights << ", \"seen\": " << report.seen << ", \"ports\": [";
    for (std::size_t p = 0; p < report.ports.size(); ++p) {
        const PortReport& port = report.ports[p];
        out << (p ? ", " : "") << "{\"controller\": " << port.port.controller
            << ", \"port\": " << port.port.port << ", \"lights\": " << port.lights
            << ", \"seen\": " << port.seen << ", \"verdict\": \"" << (port.ok() ? "ok" : "fault")
            << "\", \"findings\": [";
        for (std::size_t i = 0; i < port.findings.size(); ++i) {
            out << (i ? ", " : "");
            JsonFinding(out, port.findings[i]);
        }
        out << "], \"notSeen\": ";
        JsonNumbers(out, port.notSeen);
        out << '}';
    }
    out << "]}\n";
    return out.str();
}

std::string ReportTable(const CheckReport& report) {
    std::ostringstream out;
    out << "controller  port  lights  seen  verdict  findings\n";
    for (const PortReport& port : report.ports) {
        std::string findings;
        for (const Finding& f : port.findings) {
            // The separator is chosen before the text is appended, so it stands only between
            // findings.
            findings += (findings.empty() ? "" : "; ") + FindingText(f);
        }
        // Unseen lights are not a Finding but share the last column, after the findings: "A; not
        // seen 3,4".
        if (!port.notSeen.empty()) {
            findings += (findings.empty() ? "" : "; ") + ("not seen " + Numbers(port.notSeen));
        }
        // Only the fixed-width columns go through this buffer; the findings can grow to any length
        // and are streamed after it. Four 32-bit numbers of at most 11 characters, a 7-character
        // verdict and 10 spaces make 61, well within 96. The widths follow the words of the
        // heading line, so change both together.
        char line[96];
        std::snprintf(line, sizeof line, "%10d  %4d  %6d  %4d  %-7s  ", port.port.controller, port.port.port,
                      port.lights, port.seen, port.ok() ? "ok" : "fault");
        out << line << findings << '\n';
    }
    // The closing line takes its verdict from the whole report's ok(), not from the rows above.
    out << report.seen << " of " << report.lights << " lights seen; "
        << (report.ok() ? "no fault found" : "faults found") << '\n';
    return out.str();
}

} // namespace lumagrid::camera

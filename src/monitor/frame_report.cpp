/*
 * Writes one received frame as text for people or as a JSON object. Both forms read through the
 * pointers of the report without owning anything: the frame must be set, while the mapping and the
 * grey levels may be null and then simply add nothing. The JSON is put together from fragments
 * that small helpers return as finished strings. The text form ends with a newline; the JSON form
 * does not, so the caller separates the objects.
 */
#include "frame_report.h"

#include "json_text.h"
#include "png_writer.h"

#include <cstdio>

namespace lumagrid::monitor {

namespace {

// Zero-padded to eight lowercase hex digits, so 0x1a2b becomes 00001a2b and every checksum has the
// same width.
std::string Crc(const std::vector<std::uint8_t>& bytes) {
    char text[12];
    std::snprintf(text, sizeof text, "%08x", Crc32(bytes));
    return text;
}

// Goes by the present flag and not by length, the same test that decides which ports
// ControllerJson lists.
int PortsWithData(const DecodedFrame& frame) {
    int ports = 0;
    for (const ControllerFrame& controller : frame.controllers)
        for (const PortData& port : controller.ports)
            ports += port.present ? 1 : 0;
    return ports;
}

} // namespace

std::string FrameText(const FrameReport& report) {
    const DecodedFrame& frame = *report.frame;
    std::string line = "frame " + std::to_string(frame.number) + ": " +
                       std::to_string(frame.controllers.size()) + " controllers, " +
                       std::to_string(PortsWithData(frame)) + " ports, " + std::to_string(frame.datagrams) +
                       " datagrams, " + std::to_string(frame.bytes) + " bytes";
    if (report.grey != nullptr) {
        line += ", grey levels for controllers 1-" + std::to_string(report.grey->controllers) + ", " +
                std::to_string(report.grey->channels) + " channels";
    }
    if (report.mapped != nullptr) {
        const MappedFrame& m = *report.mapped;
        line += ", " + std::to_string(m.cellsWritten) + " cells, " + std::to_string(m.conflictingCells) +
                " conflicting, " + std::to_string(m.unexplainedChannels) + " unexplained, " +
                std::to_string(m.missingChannels) + " missing channels";
    }
    line += frame.valid() ? ", valid" : ", " + std::to_string(frame.violationCount) + " violations";
    line += "\n";
    for (const Violation& v : frame.violations) {
        line += "  " + std::string(ViolationName(v.kind)) + ": datagram " + std::to_string(v.datagram) +
                ", offset " + std::to_string(v.offset);
        // Number 0 stands for no controller here and is left out of the line; ViolationJson writes
        // the 0 instead.
        if (v.controller != 0)
            line += ", controller " + std::to_string(v.controller);
        line += ": " + v.message + "\n";
    }
    // The list may hold fewer entries than were counted: with 120 counted and 100 kept, the last
    // line says 20 more.
    if (frame.violationCount > frame.violations.size())
        line += "  ... and " + std::to_string(frame.violationCount - frame.violations.size()) + " more\n";
    return line;
}

namespace {

// The port number is the index in the array, so skipped ports leave gaps: with data on ports 0 and
// 3 only, the list has two entries, numbered 0 and 3.
std::string ControllerJson(const ControllerFrame& controller) {
    std::string out = "{\"number\":" + std::to_string(controller.number) +
                      ",\"datagrams\":" + std::to_string(controller.datagrams) +
                      ",\"segments\":" + std::to_string(controller.segments) +
                      ",\"bytes\":" + std::to_string(controller.bytes) +
                      ",\"violations\":" + std::to_string(controller.violations) + ",\"ports\":[";
    bool firstPort = true;
    for (std::size_t p = 0; p < controller.ports.size(); ++p) {
        const PortData& port = controller.ports[p];
        if (!port.present)
            continue;
        out += firstPort ? "" : ",";
        // Cleared only after a port was written, so skipped ports before it cause no leading
        // comma.
        firstPort = false;
        out += "{\"physicalPort\":" + std::to_string(p) + ",\"length\":" + std::to_string(port.bytes.size()) +
               ",\"crc32\":\"" + Crc(port.bytes) + "\"}";
    }
    return out + "]}";
}

std::string ViolationJson(const Violation& v) {
    return "{\"kind\":\"" + std::string(ViolationName(v.kind)) +
           "\",\"datagram\":" + std::to_string(v.datagram) + ",\"offset\":" + std::to_string(v.offset) +
           ",\"controller\":" + std::to_string(v.controller) + ",\"message\":" + JsonString(v.message) + "}";
}

// Starts with its own comma because it is appended after the violations array, inside the still
// open frame object. GreyJson does the same.
std::string MappingJson(const MappedFrame& m) {
    return ",\"mapping\":{\"width\":" + std::to_string(m.width) + ",\"height\":" + std::to_string(m.height) +
           ",\"cellsWritten\":" + std::to_string(m.cellsWritten) +
           ",\"conflictingCells\":" + std::to_string(m.conflictingCells) +
           ",\"unexplainedChannels\":" + std::to_string(m.unexplainedChannels) +
           ",\"missingChannels\":" + std::to_string(m.missingChannels) + "}";
}

std::string GreyJson(const GreyLevels& grey) {
    std::string out = ",\"grey\":{\"controllers\":" + std::to_string(grey.controllers) +
                      ",\"channels\":" + std::to_string(grey.channels) + ",\"levels\":[";
    // Only the channels in use are written, as full 16-bit numbers, channel 1 first. The count
    // must not exceed the 256 entries of the array.
    for (int n = 0; n < grey.channels; ++n) {
        out += n == 0 ? "" : ",";
        out += std::to_string(grey.levels[static_cast<std::size_t>(n)]);
    }
    return out + "]}";
}

} // namespace

// The kind is "image" whenever there are no grey levels, even if no mapping is present either.
std::string FrameJson(const FrameReport& report) {
    const DecodedFrame& frame = *report.frame;
    std::string out = "{\"frame\":" + std::to_string(frame.number) +
                      ",\"valid\":" + (frame.valid() ? "true" : "false") +
                      ",\"trailer\":" + (frame.trailer ? "true" : "false") +
                      ",\"kind\":" + (report.grey != nullptr ? "\"grey\"" : "\"image\"") +
                      ",\"datagrams\":" + std::to_string(frame.datagrams) +
                      ",\"bytes\":" + std::to_string(frame.bytes) + ",\"controllers\":[";
    bool first = true;
    for (const ControllerFrame& controller : frame.controllers) {
        // The parentheses matter: + binds tighter than ?:, so without them the first controller
        // would come out as an empty string.
        out += (first ? "" : ",") + ControllerJson(controller);
        first = false;
    }
    // The full count is written beside the list, so a reader can tell when entries were dropped.
    out += "],\"violationCount\":" + std::to_string(frame.violationCount) + ",\"violations\":[";
    first = true;
    for (const Violation& v : frame.violations) {
        out += (first ? "" : ",") + ViolationJson(v);
        first = false;
    }
    out += "]";
    if (report.mapped != nullptr)
        out += MappingJson(*report.mapped);
    if (report.grey != nullptr)
        out += GreyJson(*report.grey);
    return out + "}";
}

} // namespace lumagrid::monitor

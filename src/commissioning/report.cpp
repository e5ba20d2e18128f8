/*
 * Gathers ports, their recorded marks and the current estimate into one ReportData, renders it as
 * an HTML page or as CSV text, and writes text to disk. CollectReport comes first: it joins marks
 * and currents to the engine's ports and draws the status picture last, from the finished rows. It
 * does not fill in the network checks, camera checks or estimate fill, so a caller sets those
 * before rendering. HtmlReport and CsvReport take the data as const and join string fragments.
 * Controller and port indices are 0-based in the data and get 1 added when printed, except in
 * network checks, whose controller numbers are printed as they are.
 */
#include "commissioning/report.h"

#include "commissioning/camera_report.h"
#include "commissioning/report_labels.h"

#include "document/lumagrid_doc.h"
#include "engine/errno_text.h"
#include "monitor/png_writer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>

namespace lumagrid::commissioning {
namespace {

// Both kinds of quote are replaced, so the result fits element text as well as quoted attribute
// values. Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact; the cast to unsigned char
// matters for that, because with a signed char those bytes would be negative and become spaces.
std::string Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&#39;";
            break;
        default:
            // Control characters other than tab and line breaks are not allowed in XML at all.
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r') {
                out += ' ';
            } else {
                out += c;
            }
        }
    }
    return out;
}

// Three bytes become four digits of six bits each; a shorter tail is padded with '=' so the length
// is a multiple of four. Empty input gives an empty string.
std::string Base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Four characters for each started group of three bytes: 4 bytes give (4 + 2) / 3 * 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t v =
            (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += kDigits[v & 63];
    }
    // The loop leaves none, one or two bytes. One byte fills two digits: 77 shifted up by 16 gives
    // digits 19 and 16, so the output is "TQ==". Two bytes fill three digits and one '='.
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = std::uint32_t{bytes[i]} << 16;
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8);
        out += kDigits[(v >> 18) & 63];
        out += kDigits[(v >> 12) & 63];
        out += kDigits[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// Milliamps as the report shows them: whole milliamps.
std::string Milliamps(double value) {
    // Halves round away from zero, so 1234.5 becomes "1235".
    return std::to_string(static_cast<long long>(std::llround(value)));
}

// Takes raw text and returns one finished field, without the comma after it. The formula guard
// runs before the quoting, so the added quote mark ends up inside the quoted field: =1,2 becomes
// "'=1,2".
std::string CsvField(std::string_view raw) {
    // A leading =, +, -, @, tab or carriage return makes a spreadsheet run the cell as a formula; a quote
    // in front keeps it text.
    std::string text(raw);
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        text.insert(text.begin(), '\'');
    }
    // A field without a comma, double quote or line break can stand bare; otherwise it is enclosed
    // in double quotes and each one inside is doubled.
    if (text.find_first_of(",\"\r\n") == std::string::npos) {
        return text;
    }
    std::string out = "\"";
    for (const char c : text) {
        out += c;
        if (c == '"') {
            out += '"';
        }
    }
    return out + "\"";
}

std::string Hex(StatusColour c) {
    // Exactly '#', six digits and the terminating zero. The status colours stay within 255 per
    // channel, so two digits are enough: {40, 190, 70} gives "#28be46".
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

// How much a status asks for the installer's eye, for a picture pixel that covers several lights.
int Attention(PortStatus status) {
    switch (status) {
    case PortStatus::Fault:
        return 3;
    case PortStatus::Untested:
        return 2;
    case PortStatus::Ok:
        break;
    }
    // Ok still ranks above 0, the level DrawPicture gives to a pixel nothing has been drawn on;
    // with 0 here, ok lights would never replace the background.
    return 1;
}

// The picture: the cells of every port's lights in the port's status colour, a square of cells per
// pixel when the grid is larger than the picture may be.
void DrawPicture(ReportData& data, const engine::OutputEngine& engine) {
    // One factor serves both axes, taken from the longer side, so the picture keeps the grid's
    // proportions.
    const std::int32_t side = std::max(data.gridWidth, data.gridHeight);
    // Rounded up so that the longer side stays within the limit: if the limit were 100, a side of
    // 250 cells would give 349 / 100 = 3 cells per pixel and 84 pixels.
    data.cellsPerPixel = side > kMaxPictureSide ? (side + kMaxPictureSide - 1) / kMaxPictureSide : 1;
    // Rounding up keeps a partly filled last column: 10 cells at 3 per pixel give 12 / 3 = 4
    // pixels. A negative width counts as 0 and yields no pixels.
    data.pictureWidth = (std::max(data.gridWidth, 0) + data.cellsPerPixel - 1) / data.cellsPerPixel;
    data.pictureHeight = (std::max(data.gridHeight, 0) + data.cellsPerPixel - 1) / data.cellsPerPixel;
    const auto width = static_cast<std::size_t>(data.pictureWidth);
    const std::size_t pixels = width * static_cast<std::size_t>(data.pictureHeight);
    // Three bytes per pixel, row after row, starting from a dark grey so that cells without lights
    // stand apart from the status colours.
    data.pictureRgb.assign(pixels * 3, 24);
    // The highest attention level drawn on each pixel so far, 0 meaning still background.
    std::vector<std::uint8_t> attention(pixels, 0);
    const auto& controllers = engine.controllers();
    for (const ReportPort& row : data.ports) {
        const StatusColour colour = ColourOf(row.status);
        const auto level = static_cast<std::uint8_t>(Attention(row.status));
        // The engine's port list is indexed with portIndex, not with physicalPort, and without a
        // bounds check. The engine must therefore be the one the rows were listed from.
        const engine::PortLayout& wired = controllers[static_cast<std::size_t>(row.port.controller)]
                                              .ports[static_cast<std::size_t>(row.port.portIndex)];
        for (const engine::LightPoint& cell : wired.positions) {
            // Lights may be placed outside the grid. They are skipped here because their index
            // would fall outside the pixel buffers or in another row.
            if (cell.x < 0 || cell.y < 0 || cell.x >= data.gridWidth || cell.y >= data.gridHeight) {
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(cell.y / data.cellsPerPixel) * width +
                                   static_cast<std::size_t>(cell.x / data.cellsPerPixel);
            // The status needing most attention wins, whatever the order of the ports: a fault (3)
            // replaces an ok (1) on a shared pixel, but an ok arriving later leaves the fault
            // visible. Equal levels have the same colour, so skipping them loses nothing.
            if (attention[at] >= level) {
                continue;
            }
            attention[at] = level;
            data.pictureRgb[at * 3] = colour.red;
            data.pictureRgb[at * 3 + 1] = colour.green;
            data.pictureRgb[at * 3 + 2] = colour.blue;
        }
    }
}

// The cell of a port's first light, the start of its run, when it lies on the grid.
std::optional<engine::LightPoint> FirstLight(const engine::OutputEngine& engine, const PortRef& port,
                                             std::int32_t gridWidth, std::int32_t gridHeight) {
    // Uses the same portIndex lookup as DrawPicture, so the label points at a light of the run
    // that was drawn.
    const engine::PortLayout& wired = engine.controllers()[static_cast<std::size_t>(port.controller)]
                                          .ports[static_cast<std::size_t>(port.portIndex)];
    if (wired.positions.empty()) {
        return std::nullopt;
    }
    const engine::LightPoint first = *wired.positions.begin();
    // The same limits as in DrawPicture. A first light off the grid has no pixel to point at, so
    // the port gets no label even when later lights are visible.
    if (first.x < 0 || first.y < 0 || first.x >= gridWidth || first.y >= gridHeight) {
        return std::nullopt;
    }
    return first;
}

} // namespace

// Shared by the picture's pixels and the legend, which keeps the two in step. Untested, and any
// value without a case of its own, gets the grey.
StatusColour ColourOf(PortStatus status) {
    switch (status) {
    case PortStatus::Ok:
        return {40, 190, 70};
    case PortStatus::Fault:
        return {225, 40, 40};
    case PortStatus::Untested:
        break;
    }
    return {150, 150, 150};
}

// These words are the same in every report language. They serve as data-status values, as CSV
// values and as the CSS classes named in kStyle, so changing one means changing the style rules
// and whatever reads the reports.
const char* StatusKey(PortStatus status) {
    switch (status) {
    case PortStatus::Ok:
        return "ok";
    case PortStatus::Fault:
        return "fault";
    case PortStatus::Untested:
        break;
    }
    return "untested";
}

// Gives local time of the machine making the report, to the minute. 0 stands for no time and gives
// an empty string, as does a time the system cannot convert.
std::string FormatTime(std::int64_t secondsSinceEpoch) {
    if (secondsSinceEpoch == 0) {
        return {};
    }
    const auto time = static_cast<std::time_t>(secondsSinceEpoch);
    std::tm local{};
    if (localtime_r(&time, &local) == nullptr) {
        return {};
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Each port's records must arrive oldest first, because the last one is taken as its present
// state. The result has one row per port of the engine, marked or not; records for ports the
// engine does not list are left out.
ReportData CollectReport(const engine::OutputEngine& engine, const std::vector<PortRecord>& records,
                         const CurrentEstimate& estimate, const CurrentSettings& settings,
                         std::string wiringName, std::string wiringHash, std::int64_t now) {
    ReportData data;
    data.wiringName = std::move(wiringName);
    data.wiringHash = std::move(wiringHash);
    data.generatedAt = now;
    data.gridWidth = engine.width();
    data.gridHeight = engine.height();
    data.settings = settings;
    data.controllers = estimate.controllers;
    // Marks are keyed by physical port number, while the currents below are keyed by portIndex.
    // The two numbers are not interchangeable, so each lookup must use its own.
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<PortRecord>> byPort;
    for (const PortRecord& record : records) {
        byPort[{record.controller, record.physicalPort}].push_back(record);
    }
    // Points into estimate.ports instead of copying; the estimate outlives the map, which is gone
    // when the function returns.
    std::map<std::pair<std::int32_t, std::int32_t>, const PortCurrent*> currents;
    for (const PortCurrent& current : estimate.ports) {
        currents[{current.port.controller, current.port.portIndex}] = &current;
    }
    for (const PortRef& port : ListPorts(engine)) {
        ReportPort row;
        row.port = port;
        if (auto found = byPort.find({port.controller, port.physicalPort}); found != byPort.end()) {
            // The marks are moved out of the map, which relies on each controller and physical
            // port being listed once. An entry exists only if a record was pushed into it, so
            // back() has an element to return.
            row.history = std::move(found->second);
            row.record = row.history.back();
            row.status = row.record->status;
        }
        // Needs the grid size stored above, since it decides whether the light lies on the
        // picture.
        row.firstLight = FirstLight(engine, port, data.gridWidth, data.gridHeight);
        if (auto found = currents.find({port.controller, port.portIndex}); found != currents.end()) {
            row.milliamps = found->second->milliamps;
            row.overLimit = found->second->overLimit;
        }
        data.ports.push_back(std::move(row));
    }
    // Must follow the loop: the drawing goes through data.ports and their statuses, and a row
    // added later would be missing from the picture.
    DrawPicture(data, engine);
    return data;
}

// Lets a caller pass the whole document; the engine is the one part of it that is used.
ReportData CollectReport(const CLumagridDoc& document, const std::vector<PortRecord>& records,
                         const CurrentEstimate& estimate, const CurrentSettings& settings,
                         std::string wiringName, std::string wiringHash, std::int64_t now) {
    return CollectReport(document.engine, records, estimate, settings, std::move(wiringName),
                         std::move(wiringHash), now);
}

namespace {

using T = ReportText;

// The report's texts in its language.
class Words {
public:
    // Square brackets return a text as it is, parentheses fill values into it. The values are
    // views, so build them inside the call: temporary strings live until the end of that full
    // expression and would dangle if the list were kept in a variable. User text is escaped by the
    // caller before it is passed in.
    explicit Words(ReportLanguage language) : language_(language) {}
    std::string operator[](ReportText text) const { return std::string(ReportTextOf(language_, text)); }
    std::string operator()(ReportText text, std::initializer_list<std::string_view> values) const {
        return FillText(ReportTextOf(language_, text), values);
    }

private:
    ReportLanguage language_;
};

// The headings must be listed in the order in which the matching row function emits its cells;
// nothing checks that the two agree.
std::string HeadRow(const Words& t, std::initializer_list<ReportText> heads) {
    std::string row = "<tr>";
    for (const ReportText head : heads) {
        row += "<th>" + t[head] + "</th>";
    }
    return row + "</tr>\n";
}

// The text is inserted as it is, so anything typed by a user must go through Escape first. Without
// a class name the attribute is left out.
std::string Cell(const std::string& text, const char* cls = nullptr) {
    return (cls != nullptr ? std::string("<td class=\"") + cls + "\">" : std::string("<td>")) + text +
           "</td>";
}

// The translated wording for readers, beside StatusKey's fixed words for styles and programs.
std::string StatusText(const Words& t, PortStatus status) {
    switch (status) {
    case PortStatus::Ok:
        return t[T::StatusOk];
    case PortStatus::Fault:
        return t[T::StatusFault];
    case PortStatus::Untested:
        break;
    }
    return t[T::StatusUntested];
}

std::string SourceText(const Words& t, MarkSource source) {
    return t[source == MarkSource::Phone ? T::SourcePhone : T::SourceDesk];
}

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// A missing figure becomes an empty cell, which keeps "not known" apart from a measured 0.0.
std::string OptionalDecimal(const std::optional<double>& value) {
    return value ? OneDecimal(*value) : std::string();
}

// Empty in two cases: the port was never marked, or its latest mark carries no count.
std::string Counted(const std::optional<PortRecord>& record) {
    return record && record->countedLights ? std::to_string(*record->countedLights) : std::string();
}

// Untested is not stored; it is ports - ok - fault, so the three states add up to the ports.
struct Counts {
    int ports = 0, ok = 0, fault = 0, lights = 0;
};

struct Tally {
    std::map<std::int32_t, Counts> perController;
    Counts total;
};

Tally CountPorts(const ReportData& data) {
    Tally tally;
    for (const ReportPort& row : data.ports) {
        // Every port is counted twice, once for its controller and once for the whole, so the
        // totals equal the sum of the controllers. Indexing the map creates a zeroed entry at a
        // controller's first port, which ControllerTables later depends on.
        for (Counts* counts : {&tally.perController[row.port.controller], &tally.total}) {
            counts->ports += 1;
            counts->lights += row.port.lightCount;
            counts->ok += row.status == PortStatus::Ok ? 1 : 0;
            counts->fault += row.status == PortStatus::Fault ? 1 : 0;
        }
    }
    return tally;
}

// The class names here must match those the section functions write, including StatusKey's words.
// The label layer is positioned over the picture at 100 % of the frame, so when the page narrows,
// both shrink together; pixelated rendering keeps enlarged cells sharp.
constexpr const char* kStyle =
    "body{font-family:sans-serif;margin:2em;color:#222}"
    "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
    "th,td{border:1px solid #bbb;padding:3px 8px;text-align:left}"
    "td.num{text-align:right}th{background:#eee}"
    ".ok{color:#1c8a3a}.fault{color:#c62020;font-weight:bold}.untested{color:#777}"
    ".over{background:#fde0e0}"
    ".picture-frame{position:relative;display:inline-block;max-width:100%;border:1px solid "
    "#444;line-height:0}"
    "img.picture{image-rendering:pixelated;display:block;max-width:100%;height:auto}"
    "svg.port-labels{position:absolute;left:0;top:0;width:100%;height:100%}"
    "svg.port-labels text{font-family:sans-serif;font-size:11px;fill:#000}"
    "svg.port-labels rect{fill:#fff;fill-opacity:0.85;stroke:#333;stroke-width:0.5}"
    "svg.port-labels circle{fill:none;stroke:#fff;stroke-width:1.5}"
    "svg.port-labels line{stroke:#fff;stroke-width:1}"
    ".legend span{display:inline-block;width:1em;height:1em;margin:0 0.3em 0 1em;vertical-align:middle}";

// Written so that it also parses as XML: a namespace on the root, and empty elements closed with a
// slash. The sections that follow have to keep to this. It leaves body open for HtmlReport to
// close.
std::string PageHead(const ReportData& data, const Words& t) {
    return "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"" + t[T::HtmlLang] +
           "\" xml:lang=\"" + t[T::HtmlLang] + "\">\n<head>\n<meta charset=\"utf-8\"/>\n<title>" +
           t[T::Title] + " · " + Escape(data.wiringName) + "</title>\n<style>\n" + kStyle +
           "\n</style>\n</head>\n<body>\n<h1>" + t[T::Title] + "</h1>\n<p>" +
           t(T::WiringLine,
             {Escape(data.wiringName), Escape(data.wiringHash), Escape(FormatTime(data.generatedAt))}) +
           "</p>\n";
}

// Totals first: what the customer looks for.
std::string TotalsTable(const Counts& total, const Words& t) {
    // The data-total keys stay the same in every language, so a program can find a figure without
    // reading the headings. With 10 ports, 6 ok and 1 fault, verified is 7 and untested is 3.
    const auto cell = [](const char* key, int value) {
        return "<td class=\"num\" data-total=\"" + std::string(key) + "\">" + std::to_string(value) + "</td>";
    };
    return "<table class=\"totals\">\n" +
           HeadRow(t, {T::Ports, T::Verified, T::StatusOk, T::StatusFault, T::StatusUntested, T::Lights}) +
           "<tr>" + cell("ports", total.ports) + cell("verified", total.ok + total.fault) +
           cell("ok", total.ok) + cell("fault", total.fault) +
           cell("untested", total.ports - total.ok - total.fault) + cell("lights", total.lights) +
           "</tr>\n</table>\n";
}

// How many page pixels a picture pixel is shown as: a small installation is enlarged until its labels
// have room, a large one is shown as it is.
std::int32_t PictureScale(const ReportData& data) {
    constexpr std::int32_t kShownSide = 1000, kMostEnlarged = 32;
    // The 1 in the list keeps an empty picture from causing a division by zero.
    const std::int32_t side = std::max({data.pictureWidth, data.pictureHeight, 1});
    // A side of 40 pixels gives 1000 / 40 = 25; 10 pixels would give 100 and is held at 32; 1500
    // pixels gives 0 and is raised to 1. The scale is a whole number, so all pixels are shown
    // equally large.
    return std::max(1, std::min(kMostEnlarged, kShownSide / side));
}

// The first lights' labels, placed in the shown picture.
std::vector<PortLabel> PlacedLabels(const ReportData& data, std::int32_t scale) {
    std::vector<PortLabel> labels;
    for (const ReportPort& row : data.ports) {
        // Ports without a first light on the grid get no label but still have their row in the
        // tables.
        if (row.firstLight) {
            PortLabel label;
            label.controller = row.port.controller + 1;
            label.port = row.port.physicalPort + 1;
            // The division comes first to find the pixel that holds the cell, then the scale is
            // applied, and half of it moves the anchor to the pixel's middle. Cell 3 at one cell
            // per pixel and scale 25 gives 75 + 12 = 87.
            label.anchorX = row.firstLight->x / data.cellsPerPixel * scale + scale / 2;
            label.anchorY = row.firstLight->y / data.cellsPerPixel * scale + scale / 2;
            labels.push_back(label);
        }
    }
    // Placement needs all labels at once and the shown size, not the stored one: the anchors are
    // already scaled.
    PlacePortLabels(labels, data.pictureWidth * scale, data.pictureHeight * scale);
    return labels;
}

std::string LabelElement(const PortLabel& label) {
    // All coordinates are in shown picture pixels, the units of the SVG's viewBox in
    // PictureSection.
    const LabelBox& b = label.box;
    const auto n = [](std::int32_t v) { return std::to_string(v); };
    // The leader runs from the light to the nearest point of the label's box.
    const std::int32_t toX = std::clamp(label.anchorX, b.x, b.x + b.width);
    // An anchor at 50 beside a box from 20 to 32 ends its leader at 32. When the anchor lies
    // within the box on both axes, the line has no length.
    const std::int32_t toY = std::clamp(label.anchorY, b.y, b.y + b.height);
    // The data attributes repeat the label's numbers, anchor and box so that a program can check
    // the layout. Later elements cover earlier ones in SVG, so the order line, circle, box, text
    // keeps the text readable.
    return "<g class=\"port-label\" data-controller=\"" + n(label.controller) + "\" data-port=\"" +
           n(label.port) + "\" data-anchor=\"" + n(label.anchorX) + "," + n(label.anchorY) +
           "\" data-box=\"" + n(b.x) + "," + n(b.y) + "," + n(b.width) + "," + n(b.height) + "\"" +
           (label.crowded ? " data-crowded=\"1\"" : "") + "><line x1=\"" + n(label.anchorX) + "\" y1=\"" +
           n(label.anchorY) + "\" x2=\"" + n(toX) + "\" y2=\"" + n(toY) + "\"/><circle cx=\"" +
           n(label.anchorX) + "\" cy=\"" + n(label.anchorY) + "\" r=\"" + n(kAnchorRadius) +
           "\"/><rect x=\"" + n(b.x) + "\" y=\"" + n(b.y) + "\" width=\"" + n(b.width) + "\" height=\"" +
           n(b.height) + "\" rx=\"2\"/><text x=\"" + n(b.x + kLabelPadding) + "\" y=\"" +
           n(b.y + b.height - kLabelPadding - 1) + "\">" + label.text() + "</text></g>\n";
}

std::string PictureSection(const ReportData& data, const Words& t) {
    // A grid without area gives no pixels; the section, with its heading and legend, is then left
    // out.
    if (data.pictureRgb.empty()) {
        return {};
    }
    // The PNG holds one pixel per picture pixel; the enlargement is done by the width and height
    // given to the image, which keeps the page small.
    const std::vector<std::uint8_t> png = monitor::EncodePng(
        data.pictureWidth, data.pictureHeight, data.pictureRgb, monitor::PngCompression::Deflate);
    const std::int32_t scale = PictureScale(data);
    const std::string width = std::to_string(data.pictureWidth * scale);
    const std::string height = std::to_string(data.pictureHeight * scale);
    // The image is embedded as a data URI, so the report needs no second file. The SVG takes its
    // viewBox from the image's shown size and may stretch with it, so the anchors stay on their
    // lights at any width.
    std::string h =
        "<h2>" + t[T::Picture] + "</h2>\n<div class=\"picture-frame\"><img class=\"picture\" alt=\"" +
        t[T::Picture] + "\" width=\"" + width + "\" height=\"" + height + "\" src=\"data:image/png;base64," +
        Base64(png) + "\"/>\n<svg class=\"port-labels\" xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " +
        width + " " + height + "\" preserveAspectRatio=\"none\">\n";
    for (const PortLabel& label : PlacedLabels(data, scale)) {
        h += LabelElement(label);
    }
    h += "</svg></div>\n<p class=\"legend\">";
    // The legend uses ColourOf, as the drawing does, and so cannot drift from the picture's
    // colours.
    for (const PortStatus status : {PortStatus::Ok, PortStatus::Fault, PortStatus::Untested}) {
        h += "<span style=\"background:" + Hex(ColourOf(status)) + "\"></span>" + StatusText(t, status);
    }
    return h + " · " + t[T::PictureLabels] + "</p>\n";
}

std::string EstimateParagraph(const ReportData& data, const Words& t) {
    // RRGGBB as --fill takes it, RRGGBBWW when the white channel is on.
    char fill[16];
    // White sits in the lowest byte. 0xFF800000 has none and is shifted down to print as "FF8000";
    // 0xFF800040 prints in full as "FF800040". Leading zeros are kept by the fixed widths.
    const auto word = static_cast<unsigned>(data.estimateFill);
    if ((word & 0xFFu) == 0) {
        std::snprintf(fill, sizeof fill, "%06X", word >> 8);
    } else {
        std::snprintf(fill, sizeof fill, "%08X", word);
    }
    return "<p>" +
           t(T::EstimateRule,
             {fill, data.estimateFill == kEstimateFill ? t[T::FullWhite] : std::string(),
              Milliamps(data.settings.milliampsPerChannel), Milliamps(data.settings.portLimitMilliamps),
              Milliamps(data.settings.controllerLimitMilliamps)}) +
           "</p>\n";
}

// Ports and controllers over their fuse.
std::string OverLimitSection(const ReportData& data, const Words& t) {
    // The limits are not compared here: the overLimit flags come from the estimate, so this list
    // and the marked rows in the port tables agree. Ports come first, then controllers.
    std::string over;
    for (const ReportPort& row : data.ports) {
        if (row.overLimit) {
            const std::string controller = std::to_string(row.port.controller + 1);
            const std::string port = std::to_string(row.port.physicalPort + 1);
            over += "<li class=\"over-port\" data-controller=\"" + controller + "\" data-port=\"" + port +
                    "\">" + t(T::OverPort, {controller, port, Milliamps(row.milliamps)}) + "</li>\n";
        }
    }
    for (const ControllerCurrent& current : data.controllers) {
        if (current.overLimit) {
            const std::string controller = std::to_string(current.controller + 1);
            over += "<li class=\"over-controller\" data-controller=\"" + controller + "\">" +
                    t(T::OverController, {controller, Milliamps(current.milliamps)}) + "</li>\n";
        }
    }
    // With nothing over its limit the section disappears, heading included.
    if (over.empty()) {
        return over;
    }
    return "<h2>" + t[T::OverLimit] + "</h2>\n<ul class=\"over-limit\">\n" + over + "</ul>\n";
}

std::string ControllerStart(const ReportData& data, std::int32_t controller, const Counts& c,
                            const Words& t) {
    // Stays 0 when the estimate has no entry for this controller; the value is in milliamps.
    double amps = 0.0;
    for (const ControllerCurrent& current : data.controllers) {
        if (current.controller == controller) {
            amps = current.milliamps;
        }
    }
    const std::string number = std::to_string(controller + 1);
    // Leaves the table open after its heading row; ControllerTables adds the port rows and closes
    // it.
    return "<h2>" + t(T::ControllerHeading, {number}) + "</h2>\n<p>" +
           t(T::ControllerSummary, {std::to_string(c.ok + c.fault), std::to_string(c.ports),
                                    std::to_string(c.ok), std::to_string(c.fault), Milliamps(amps)}) +
           "</p>\n<table class=\"controller\" data-controller=\"" + number + "\">\n" +
           HeadRow(t, {T::Port, T::Lights, T::Status, T::Counted, T::Note, T::Time, T::Operator,
                       T::CurrentEstimateMa});
}

std::string PortRow(const ReportPort& row, const Words& t) {
    const PortRecord* record = row.record ? &*row.record : nullptr;
    const std::string counted = Counted(row.record);
    // Applies a getter to the latest mark and escapes what it returns, so the note, time and
    // operator cells below need no check of their own and stay empty for an unmarked port.
    const auto recorded = [record](auto field) {
        return record != nullptr ? Escape(field(*record)) : std::string();
    };
    // The row carries its figures as data attributes in fixed, untranslated form, which lets
    // programs read a report in any language. The "over" class gives the row the background set in
    // kStyle.
    return std::string("<tr class=\"port") + (row.overLimit ? " over" : "") + "\" data-controller=\"" +
           std::to_string(row.port.controller + 1) + "\" data-port=\"" +
           std::to_string(row.port.physicalPort + 1) + "\" data-status=\"" + StatusKey(row.status) +
           "\" data-lights=\"" + std::to_string(row.port.lightCount) + "\" data-counted=\"" + counted +
           "\" data-milliamps=\"" + Milliamps(row.milliamps) + "\">" +
           Cell(std::to_string(row.port.physicalPort + 1), "num") +
           Cell(std::to_string(row.port.lightCount), "num") +
           Cell(StatusText(t, row.status), StatusKey(row.status)) + Cell(counted, "num") +
           Cell(recorded([](const PortRecord& r) { return r.note; }), "note") +
           Cell(recorded([](const PortRecord& r) { return FormatTime(r.time); })) +
           Cell(recorded([](const PortRecord& r) { return r.operatorName; })) +
           Cell(Milliamps(row.milliamps), "num") + "</tr>\n";
}

// A table per controller, a row per port.
std::string ControllerTables(const ReportData& data, const Tally& tally, const Words& t) {
    std::string h;
    // No controller has index -1, so the first row always opens a table. It also marks that no
    // table is open yet.
    std::int32_t shown = -1;
    for (const ReportPort& row : data.ports) {
        // A new table starts whenever the controller changes, so the ports must be grouped by
        // controller; one that came back later would get a second table with the same totals.
        if (row.port.controller != shown) {
            h += shown >= 0 ? "</table>\n" : "";
            shown = row.port.controller;
            // at() finds an entry because CountPorts went through the same rows and made one for
            // each controller it met.
            h += ControllerStart(data, shown, tally.perController.at(shown), t);
        }
        h += PortRow(row, t);
    }
    return shown >= 0 ? h + "</table>\n" : h;
}

// Controller and port come from the row, everything else from the mark itself, so older marks show
// the status they had then and not the port's present one.
std::string HistoryRow(const ReportPort& row, const PortRecord& mark, const Words& t) {
    const std::string controller = std::to_string(row.port.controller + 1);
    const std::string port = std::to_string(row.port.physicalPort + 1);
    return "<tr class=\"mark\" data-controller=\"" + controller + "\" data-port=\"" + port +
           "\" data-status=\"" + StatusKey(mark.status) + "\" data-source=\"" + SourceKey(mark.source) +
           "\">" + Cell(controller, "num") + Cell(port, "num") + Cell(Escape(FormatTime(mark.time))) +
           Cell(StatusText(t, mark.status), StatusKey(mark.status)) +
           Cell(mark.countedLights ? std::to_string(*mark.countedLights) : std::string(), "num") +
           Cell(Escape(mark.note), "note") + Cell(Escape(mark.operatorName)) +
           Cell(SourceText(t, mark.source)) + "</tr>\n";
}

// Every mark of every marked port, the oldest first: who marked what, when and from where.
std::string HistorySection(const ReportData& data, const Words& t) {
    // The order is port by port, and oldest first within a port; the table as a whole is not
    // sorted by time.
    std::string h;
    for (const ReportPort& row : data.ports) {
        for (const PortRecord& mark : row.history) {
            h += HistoryRow(row, mark, t);
        }
    }
    if (h.empty()) {
        return h;
    }
    return "<h2>" + t[T::History] + "</h2>\n<table class=\"history\">\n" +
           HeadRow(
               t, {T::Controller, T::Port, T::Time, T::Status, T::Counted, T::Note, T::Operator, T::Source}) +
           h + "</table>\n";
}

// One network check: a line of who, when and how long, its problems.
std::string NetworkCheckSummary(const NetworkCheck& check, std::size_t number, const Words& t) {
    // The number is the check's 1-based place in the list. It is also written as data-check here
    // and on the controller table, which ties the two together.
    std::string h = "<h3>" + t(T::NetworkCheck, {std::to_string(number)}) +
                    "</h3>\n<p class=\"network-check\" data-check=\"" + std::to_string(number) +
                    "\" data-problems=\"" + std::to_string(check.problems.size()) + "\">" +
                    t(T::NetworkCheckLine, {Escape(FormatTime(check.started)), OneDecimal(check.seconds),
                                            std::to_string(check.passes), std::to_string(check.kernelDrops),
                                            Escape(check.operatorName), Escape(check.host)}) +
                    "</p>\n";
    // A check without problems gets an explicit line saying so, so that it cannot be mistaken for
    // one whose result is absent.
    if (check.problems.empty()) {
        return h + "<p class=\"ok\">" + t[T::NoProblems] + "</p>\n";
    }
    h += "<ul class=\"network-problems\">\n";
    for (const std::string& problem : check.problems) {
        h += "<li class=\"fault\">" + Escape(problem) + "</li>\n";
    }
    return h + "</ul>\n";
}

// One network check's controllers, a row each.
std::string NetworkCheckControllers(const NetworkCheck& check, std::size_t number, const Words& t) {
    std::string h =
        "<table class=\"network\" data-check=\"" + std::to_string(number) + "\">\n" +
        HeadRow(t, {T::Controller, T::Frames, T::Incomplete, T::Missing, T::FramesPerSecond,
                    T::IntervalMedian, T::IntervalP99, T::IntervalMax, T::Senders, T::SilentSince});
    // The controller number is already 1-based and must not get 1 added. Missing interval and
    // silence figures leave their cells empty, so each row still has a cell for every heading.
    for (const NetworkCheckController& c : check.controllers) {
        h += "<tr class=\"network-controller\" data-controller=\"" + std::to_string(c.controllerNumber) +
             "\">" + Cell(std::to_string(c.controllerNumber), "num") + Cell(std::to_string(c.passes), "num") +
             Cell(std::to_string(c.incomplete), "num") + Cell(std::to_string(c.missing), "num") +
             Cell(OneDecimal(c.passesPerSecond), "num") + Cell(OptionalDecimal(c.intervalMedianMs), "num") +
             Cell(OptionalDecimal(c.intervalP99Ms), "num") + Cell(OptionalDecimal(c.intervalMaxMs), "num") +
             Cell(Escape(c.senders)) + Cell(OptionalDecimal(c.silentSince), "num") + "</tr>\n";
    }
    return h + "</table>\n";
}

std::string NetworkSection(const std::vector<NetworkCheck>& checks, const Words& t) {
    // Without checks there is no heading either, so the report does not suggest that one was made.
    if (checks.empty()) {
        return {};
    }
    std::string h = "<h2>" + t[T::Network] + "</h2>\n";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        h += NetworkCheckSummary(checks[i], i + 1, t) + NetworkCheckControllers(checks[i], i + 1, t);
    }
    return h;
}

} // namespace

std::string HtmlReport(const ReportData& data, ReportLanguage language) {
    const Words t(language);
    // Counted once and used by both the totals and the controller tables, so their figures cannot
    // differ.
    const Tally tally = CountPorts(data);
    std::string h;
    // A rough guess that spares most reallocations; the string still grows if the page turns out
    // larger.
    h.reserve(4096 + data.ports.size() * 700 + data.pictureRgb.size() * 2);
    // The first and last pieces frame the page: PageHead opens html and body, and the closing tags
    // at the end match them.
    h += PageHead(data, t);
    h += TotalsTable(tally.total, t);
    h += PictureSection(data, t);
    h += EstimateParagraph(data, t);
    h += OverLimitSection(data, t);
    h += ControllerTables(data, tally, t);
    h += HistorySection(data, t);
    h += NetworkSection(data.networkChecks, t);
    h += CameraChecksHtml(data.cameraChecks, language);
    h += "</body>\n</html>\n";
    return h;
}

std::string CsvReport(const ReportData& data) {
    // The byte order mark lets spreadsheets recognise UTF-8. It has to stay a literal of its own:
    // a hex escape takes every hex digit that follows, so joined to the next string it would
    // swallow the "c" of "controller".
    std::string csv =
        "\xEF\xBB\xBF"
        "controller,port,lights,status,counted,note,time,current_estimate_mA,operator,source,marks\r\n";
    for (const ReportPort& row : data.ports) {
        const PortRecord* record = row.record ? &*row.record : nullptr;
        // Shows the port's latest mark; the last column tells how many there are in all. Free text
        // goes through CsvField, while fixed words and numbers are written directly. An unmarked
        // port keeps its commas, so the columns stay aligned.
        csv += std::to_string(row.port.controller + 1) + "," + std::to_string(row.port.physicalPort + 1) +
               "," + std::to_string(row.port.lightCount) + "," + StatusKey(row.status) + "," +
               (record != nullptr && record->countedLights ? std::to_string(*record->countedLights) : "") +
               "," + CsvField(record != nullptr ? record->note : "") + "," +
               (record != nullptr ? FormatTime(record->time) : "") + "," + Milliamps(row.milliamps) + "," +
               CsvField(record != nullptr ? record->operatorName : "") + "," +
               (record != nullptr ? SourceKey(record->source) : "") + "," +
               std::to_string(row.history.size()) + "\r\n";
    }
    // The camera part is appended in both cases; only the network block is skipped.
    if (data.networkChecks.empty()) {
        return csv + CameraChecksCsv(data.cameraChecks);
    }
    // A blank line and a heading row of its own set this block apart, because its columns differ
    // from the port table's.
    csv += "\r\nnetwork_check,started,seconds,controller,passes,incomplete,missing,passes_per_second,"
           "interval_median_ms,interval_p99_ms,interval_max_ms,senders,silent_since,operator,host\r\n";
    for (std::size_t i = 0; i < data.networkChecks.size(); ++i) {
        const NetworkCheck& check = data.networkChecks[i];
        // One row per check and controller, with the check's own figures repeated on each. A check
        // without controllers leaves no row, but its number stays taken, so the numbering matches
        // the HTML report.
        for (const NetworkCheckController& c : check.controllers) {
            csv += std::to_string(i + 1) + "," + FormatTime(check.started) + "," + OneDecimal(check.seconds) +
                   "," + std::to_string(c.controllerNumber) + "," + std::to_string(c.passes) + "," +
                   std::to_string(c.incomplete) + "," + std::to_string(c.missing) + "," +
                   OneDecimal(c.passesPerSecond) + "," + OptionalDecimal(c.intervalMedianMs) + "," +
                   OptionalDecimal(c.intervalP99Ms) + "," + OptionalDecimal(c.intervalMaxMs) + "," +
                   CsvField(c.senders) + "," + OptionalDecimal(c.silentSince) + "," +
                   CsvField(check.operatorName) + "," + CsvField(check.host) + "\r\n";
        }
    }
    return csv + CameraChecksCsv(data.cameraChecks);
}

// Returns false and sets error on failure; on success error is left untouched. Binary mode writes
// the CSV's line endings unchanged. An existing file is emptied when it is opened, so a later
// failure does not bring its old content back.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        // Closed before the check below because buffered text may reach the disk only now; a full
        // disk could otherwise go unnoticed until the destructor, which reports nothing.
        out.close();
    }
    // One test covers opening, writing and closing, since each of them leaves the stream in a
    // failed state.
    if (!out) {
        error = "cannot write " + path + ": " + engine::ErrnoText(errno);
        return false;
    }
    return true;
}

} // namespace lumagrid::commissioning

namespace lumagrid::commissioning {

// The helpers above have internal linkage, so other source files cannot call them. This and the
// next two functions pass them on, which keeps one set of escaping and encoding rules for all
// report parts.
std::string ReportHtmlEscape(std::string_view text) {
    return Escape(text);
}

std::string ReportBase64(std::span<const std::uint8_t> bytes) {
    return Base64(bytes);
}

std::string ReportCsvField(std::string_view text) {
    return CsvField(text);
}

} // namespace lumagrid::commissioning

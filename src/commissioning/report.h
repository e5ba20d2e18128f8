#pragma once

#include "commissioning/camera_check.h"
#include "commissioning/current.h"
#include "commissioning/network_check.h"
#include "commissioning/ports.h"
#include "commissioning/record_db.h"
#include "commissioning/report_texts.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumagrid::commissioning {

// The rule of every report's current estimate: each light at full white (red, green and blue at full
// level, as lumagrid-cli report's default --fill FFFFFF) through the wiring file's corrections, which is
// what a port's fuse and a controller's supply must hold. An RRGGBBWW word, as EstimateCurrentForFill takes.
inline constexpr std::uint32_t kEstimateFill = 0xFFFFFF00;

// One port of the report: what the wiring file says, what was recorded and what the frame draws.
struct ReportPort {
    PortRef port;
    PortStatus status = PortStatus::Untested;
    std::optional<PortRecord> record; // the latest mark: the port's state
    std::vector<PortRecord> history;  // every mark of the port, the oldest first (the latest included)
    double milliamps = 0.0;
    bool overLimit = false;
    std::optional<engine::LightPoint> firstLight; // the cell of the port's first light, when on the grid
};

// Everything a report shows, gathered once so that the HTML and the CSV say the same.
struct ReportData {
    std::string wiringName; // the wiring file's name (no folder)
    std::string wiringHash;
    std::int64_t generatedAt = 0; // seconds since 1970 UTC
    std::int32_t gridWidth = 0;
    std::int32_t gridHeight = 0;
    std::vector<ReportPort> ports; // every port with lights, in ListPorts order
    std::vector<ControllerCurrent> controllers;
    CurrentSettings settings;
    std::uint32_t estimateFill = kEstimateFill; // every light's colour in the estimate (RRGGBBWW)
    // The installation's picture, 8-bit RGB, each light in its port's status colour, empty cells dark. One
    // pixel per grid cell, or for a grid larger than kMaxPictureSide a square of `cellsPerPixel` cells per
    // pixel, in the colour that needs the most attention among its lights (fault, then untested, then ok).
    std::int32_t pictureWidth = 0;
    std::int32_t pictureHeight = 0;
    std::int32_t cellsPerPixel = 1;
    std::vector<std::uint8_t> pictureRgb;
    // The monitor's network checks kept in the record, oldest first (filled by the caller: the record
    // is not CollectReport's to read).
    std::vector<NetworkCheck> networkChecks;
    // The camera checks kept in the record, oldest first (filled by the caller, as networkChecks).
    std::vector<CameraCheck> cameraChecks;
};

// The largest side of a report's picture, in pixels: a grid of any size gives a picture of a few
// megabytes at most.
inline constexpr std::int32_t kMaxPictureSide = 1024;

// Status colours of the picture and the tables (RGB).
struct StatusColour {
    std::uint8_t red, green, blue;
};
StatusColour ColourOf(PortStatus status);

// Joins the layout, the marks and an estimate. `marks` is every mark (any port order; each port's marks
// oldest first, as PortRecordTable::AllMarks gives them): a port's state is its last one. Marks of
// ports the layout does not have are left out. Reads the engine's layout: loading thread or engine.lock held.
ReportData CollectReport(const engine::OutputEngine& engine, const std::vector<PortRecord>& records,
                         const CurrentEstimate& estimate, const CurrentSettings& settings,
                         std::string wiringName, std::string wiringHash, std::int64_t now);
// The same over the layout the document has loaded (user-interface thread).
ReportData CollectReport(const CLumagridDoc& document, const std::vector<PortRecord>& records,
                         const CurrentEstimate& estimate, const CurrentSettings& settings,
                         std::string wiringName, std::string wiringHash, std::int64_t now);

// A self-contained HTML page in `language` (the picture inline as a PNG data address, no outside
// reference): the picture with a "controller/port" label at each port's first light, a table per
// controller with counts, notes, times and the estimate, the ports and controllers over their limit, the
// totals, the marks' history and a network section with every network check (its problems and a table of
// its controllers' figures). Well-formed XML, every text escaped; outside text (notes, names, the
// monitor's problems) is written as it is, whatever the language.
std::string HtmlReport(const ReportData& data, ReportLanguage language = ReportLanguage::Chinese);
// CSV (RFC 4180, UTF-8 with a byte-order mark so that spreadsheets read Chinese right, CRLF): a header,
// then one row per port with lights: controller, port (both 1-based, the physical port), lights, status
// (untested/ok/fault), counted, note, time (local, "YYYY-MM-DD HH:MM"), current estimate in mA, operator,
// where the latest mark was made (desk/phone) and how many marks the port has. A text a spreadsheet would
// run as a formula (starting with =, +, -, @, a tab or a carriage return) is written with a leading '.
// Its heads and status words are these English keys in every language, so that scripts read any report.
std::string CsvReport(const ReportData& data);

// "YYYY-MM-DD HH:MM" in local time; empty for 0.
std::string FormatTime(std::int64_t secondsSinceEpoch);
// "untested", "ok", "fault".
const char* StatusKey(PortStatus status);

// Writes `text` to `path` whole; false with the reason in `error`.
bool WriteTextFile(const std::string& path, const std::string& text, std::string& error);

} // namespace lumagrid::commissioning

namespace lumagrid::commissioning {

// The report writers' own escaping, for the sections written beside this file (camera_report.cpp).
std::string ReportHtmlEscape(std::string_view text);
std::string ReportBase64(std::span<const std::uint8_t> bytes);
std::string ReportCsvField(std::string_view text);

} // namespace lumagrid::commissioning

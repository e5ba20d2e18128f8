#include "commissioning/report.h"

#include "commissioning/camera_report.h"

#include "document/lumagrid_doc.h"
#include "engine/errno_text.h"
#include "monitor/png_writer.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>

namespace lumagrid::commissioning {
namespace {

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

std::string Base64(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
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
    return std::to_string(static_cast<long long>(std::llround(value)));
}

const char* StatusText(PortStatus status) {
    switch (status) {
    case PortStatus::Ok:
        return "正常";
    case PortStatus::Fault:
        return "故障";
    case PortStatus::Untested:
        break;
    }
    return "未测";
}

std::string CsvField(std::string_view raw) {
    // A leading =, +, -, @, tab or carriage return makes a spreadsheet run the cell as a formula; a quote
    // in front keeps it text.
    std::string text(raw);
    if (!text.empty() && std::string_view("=+-@\t\r").find(text.front()) != std::string_view::npos) {
        text.insert(text.begin(), '\'');
    }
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
    return 1;
}

// The picture: the cells of every port's lights in the port's status colour, a square of cells per
// pixel when the grid is larger than the picture may be.
void DrawPicture(ReportData& data, const engine::OutputEngine& engine) {
    const std::int32_t side = std::max(data.gridWidth, data.gridHeight);
    data.cellsPerPixel = side > kMaxPictureSide ? (side + kMaxPictureSide - 1) / kMaxPictureSide : 1;
    data.pictureWidth = (std::max(data.gridWidth, 0) + data.cellsPerPixel - 1) / data.cellsPerPixel;
    data.pictureHeight = (std::max(data.gridHeight, 0) + data.cellsPerPixel - 1) / data.cellsPerPixel;
    const auto width = static_cast<std::size_t>(data.pictureWidth);
    const std::size_t pixels = width * static_cast<std::size_t>(data.pictureHeight);
    data.pictureRgb.assign(pixels * 3, 24);
    std::vector<std::uint8_t> attention(pixels, 0);
    const auto& controllers = engine.controllers();
    for (const ReportPort& row : data.ports) {
        const StatusColour colour = ColourOf(row.status);
        const auto level = static_cast<std::uint8_t>(Attention(row.status));
        const engine::PortLayout& wired = controllers[static_cast<std::size_t>(row.port.controller)]
                                              .ports[static_cast<std::size_t>(row.port.portIndex)];
        for (const engine::LightPoint& cell : wired.positions) {
            if (cell.x < 0 || cell.y < 0 || cell.x >= data.gridWidth || cell.y >= data.gridHeight) {
                continue;
            }
            const std::size_t at = static_cast<std::size_t>(cell.y / data.cellsPerPixel) * width +
                                   static_cast<std::size_t>(cell.x / data.cellsPerPixel);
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

const char* SourceText(MarkSource source) {
    return source == MarkSource::Phone ? "手机" : "调试台";
}

// Every mark of every marked port, the oldest first: who marked what, when and from where.
std::string HistorySection(const ReportData& data) {
    std::string h;
    for (const ReportPort& row : data.ports) {
        for (const PortRecord& mark : row.history) {
            const std::string counted =
                mark.countedLights ? std::to_string(*mark.countedLights) : std::string();
            h += "<tr class=\"mark\" data-controller=\"" + std::to_string(row.port.controller + 1) +
                 "\" data-port=\"" + std::to_string(row.port.physicalPort + 1) + "\" data-status=\"" +
                 StatusKey(mark.status) + "\" data-source=\"" + SourceKey(mark.source) +
                 "\"><td class=\"num\">" + std::to_string(row.port.controller + 1) +
                 "</td><td class=\"num\">" + std::to_string(row.port.physicalPort + 1) + "</td><td>" +
                 Escape(FormatTime(mark.time)) + "</td><td class=\"" + StatusKey(mark.status) + "\">" +
                 StatusText(mark.status) + "</td><td class=\"num\">" + counted + "</td><td class=\"note\">" +
                 Escape(mark.note) + "</td><td>" + Escape(mark.operatorName) + "</td><td>" +
                 SourceText(mark.source) + "</td></tr>\n";
        }
    }
    if (h.empty()) {
        return h;
    }
    return "<h2>标记历史</h2>\n<table class=\"history\">\n<tr><th>控制器</th><th>端口</th><th>时间</th>"
           "<th>状态</th><th>实数</th><th>备注</th><th>操作员</th><th>来源</th></tr>\n" +
           h + "</table>\n";
}

} // namespace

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
    std::map<std::pair<std::int32_t, std::int32_t>, std::vector<PortRecord>> byPort;
    for (const PortRecord& record : records) {
        byPort[{record.controller, record.physicalPort}].push_back(record);
    }
    std::map<std::pair<std::int32_t, std::int32_t>, const PortCurrent*> currents;
    for (const PortCurrent& current : estimate.ports) {
        currents[{current.port.controller, current.port.portIndex}] = &current;
    }
    for (const PortRef& port : ListPorts(engine)) {
        ReportPort row;
        row.port = port;
        if (auto found = byPort.find({port.controller, port.physicalPort}); found != byPort.end()) {
            row.history = std::move(found->second);
            row.record = row.history.back();
            row.status = row.record->status;
        }
        if (auto found = currents.find({port.controller, port.portIndex}); found != currents.end()) {
            row.milliamps = found->second->milliamps;
            row.overLimit = found->second->overLimit;
        }
        data.ports.push_back(std::move(row));
    }
    DrawPicture(data, engine);
    return data;
}

ReportData CollectReport(const CLumagridDoc& document, const std::vector<PortRecord>& records,
                         const CurrentEstimate& estimate, const CurrentSettings& settings,
                         std::string wiringName, std::string wiringHash, std::int64_t now) {
    return CollectReport(document.engine, records, estimate, settings, std::move(wiringName),
                         std::move(wiringHash), now);
}

namespace {

std::string OneDecimal(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

std::string OptionalDecimal(const std::optional<double>& value) {
    return value ? OneDecimal(*value) : std::string();
}

// The network section: per check a line of who, when and how long, its problems, and its controllers.
std::string NetworkSection(const std::vector<NetworkCheck>& checks) {
    std::string h = "<h2>网络</h2>\n";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const NetworkCheck& check = checks[i];
        h += "<h3>网络检查 " + std::to_string(i + 1) + "</h3>\n<p class=\"network-check\" data-check=\"" +
             std::to_string(i + 1) + "\" data-problems=\"" + std::to_string(check.problems.size()) +
             "\">开始于 " + Escape(FormatTime(check.started)) + " · 监听 " + OneDecimal(check.seconds) +
             " 秒 · " + std::to_string(check.passes) + " 帧 · 监视器接收缓冲区丢弃 " +
             std::to_string(check.kernelDrops) + " 个数据报 · 操作员 " + Escape(check.operatorName) +
             " · 主机 " + Escape(check.host) + "</p>\n";
        if (check.problems.empty()) {
            h += "<p class=\"ok\">未发现问题</p>\n";
        } else {
            h += "<ul class=\"network-problems\">\n";
            for (const std::string& problem : check.problems) {
                h += "<li class=\"fault\">" + Escape(problem) + "</li>\n";
            }
            h += "</ul>\n";
        }
        h += "<table class=\"network\" data-check=\"" + std::to_string(i + 1) +
             "\">\n<tr><th>控制器</th><th>帧</th><th>不完整</th><th>缺席</th><th>帧/秒</th>"
             "<th>间隔中位 (ms)</th><th>间隔 p99 (ms)</th><th>间隔最长 (ms)</th><th>发送方</th><th>静默自 "
             "(秒)</th></tr>\n";
        for (const NetworkCheckController& c : check.controllers) {
            h += "<tr class=\"network-controller\" data-controller=\"" + std::to_string(c.controllerNumber) +
                 "\"><td class=\"num\">" + std::to_string(c.controllerNumber) + "</td><td class=\"num\">" +
                 std::to_string(c.passes) + "</td><td class=\"num\">" + std::to_string(c.incomplete) +
                 "</td><td class=\"num\">" + std::to_string(c.missing) + "</td><td class=\"num\">" +
                 OneDecimal(c.passesPerSecond) + "</td><td class=\"num\">" +
                 OptionalDecimal(c.intervalMedianMs) + "</td><td class=\"num\">" +
                 OptionalDecimal(c.intervalP99Ms) + "</td><td class=\"num\">" +
                 OptionalDecimal(c.intervalMaxMs) + "</td><td>" + Escape(c.senders) +
                 "</td><td class=\"num\">" + OptionalDecimal(c.silentSince) + "</td></tr>\n";
        }
        h += "</table>\n";
    }
    return h;
}

} // namespace

std::string HtmlReport(const ReportData& data) {
    struct Counts {
        int ports = 0, ok = 0, fault = 0, lights = 0;
    };
    std::map<std::int32_t, Counts> perController;
    Counts total;
    for (const ReportPort& row : data.ports) {
        for (Counts* counts : {&perController[row.port.controller], &total}) {
            counts->ports += 1;
            counts->lights += row.port.lightCount;
            counts->ok += row.status == PortStatus::Ok ? 1 : 0;
            counts->fault += row.status == PortStatus::Fault ? 1 : 0;
        }
    }
    std::string h;
    h.reserve(4096 + data.ports.size() * 400 + data.pictureRgb.size() * 2);
    h += "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"zh\">\n<head>\n"
         "<meta charset=\"utf-8\"/>\n<title>调试报告 · " +
         Escape(data.wiringName) +
         "</title>\n<style>\n"
         "body{font-family:sans-serif;margin:2em;color:#222}"
         "table{border-collapse:collapse;margin:0.5em 0 1.5em}"
         "th,td{border:1px solid #bbb;padding:3px 8px;text-align:left}"
         "td.num{text-align:right}th{background:#eee}"
         ".ok{color:#1c8a3a}.fault{color:#c62020;font-weight:bold}.untested{color:#777}"
         ".over{background:#fde0e0}"
         "img.picture{image-rendering:pixelated;border:1px solid #444;max-width:100%}"
         ".legend span{display:inline-block;width:1em;height:1em;margin:0 0.3em 0 1em;vertical-align:middle}"
         "\n</style>\n</head>\n<body>\n";
    h += "<h1>调试报告</h1>\n<p>布线文件: <b>" + Escape(data.wiringName) + "</b> · SHA-256 <code>" +
         Escape(data.wiringHash) + "</code> · 生成于 " + Escape(FormatTime(data.generatedAt)) + "</p>\n";

    // Totals first: what the customer looks for.
    h += "<table class=\"totals\">\n<tr><th>端口</th><th>已验证</th><th>正常</th><th>故障</th><th>未测</th>"
         "<th>灯</th></tr>\n<tr><td class=\"num\" data-total=\"ports\">" +
         std::to_string(total.ports) + "</td><td class=\"num\" data-total=\"verified\">" +
         std::to_string(total.ok + total.fault) + "</td><td class=\"num\" data-total=\"ok\">" +
         std::to_string(total.ok) + "</td><td class=\"num\" data-total=\"fault\">" +
         std::to_string(total.fault) + "</td><td class=\"num\" data-total=\"untested\">" +
         std::to_string(total.ports - total.ok - total.fault) +
         "</td><td class=\"num\" data-total=\"lights\">" + std::to_string(total.lights) +
         "</td></tr>\n</table>\n";

    if (!data.pictureRgb.empty()) {
        const std::vector<std::uint8_t> png = monitor::EncodePng(
            data.pictureWidth, data.pictureHeight, data.pictureRgb, monitor::PngCompression::Deflate);
        const int scale = std::max(1, std::min(8, 1000 / std::max(data.pictureWidth, 1)));
        h += "<h2>安装图</h2>\n<p><img class=\"picture\" alt=\"安装图\" width=\"" +
             std::to_string(data.pictureWidth * scale) + "\" src=\"data:image/png;base64," + Base64(png) +
             "\"/></p>\n<p class=\"legend\">";
        for (const PortStatus status : {PortStatus::Ok, PortStatus::Fault, PortStatus::Untested}) {
            h += "<span style=\"background:" + Hex(ColourOf(status)) + "\"></span>" + StatusText(status);
        }
        h += "</p>\n";
    }

    char fill[16];
    std::snprintf(fill, sizeof fill, "%06X", static_cast<unsigned>(data.estimateFill & 0xFFFFFFFFu));
    h += std::string("<p>电流为估算值, 不是测量值: 每个灯为 ") + fill +
         (data.estimateFill == kEstimateFill ? " (全白)" : "") + " (经布线文件的校正), 每通道满亮度 " +
         Milliamps(data.settings.milliampsPerChannel) + " mA; 这是保险丝和电源必须承受的电流。端口限值 " +
         Milliamps(data.settings.portLimitMilliamps) + " mA, 控制器限值 " +
         Milliamps(data.settings.controllerLimitMilliamps) + " mA。</p>\n";

    // Ports and controllers over their fuse.
    std::string over;
    for (const ReportPort& row : data.ports) {
        if (row.overLimit) {
            over += "<li class=\"over-port\" data-controller=\"" + std::to_string(row.port.controller + 1) +
                    "\" data-port=\"" + std::to_string(row.port.physicalPort + 1) + "\">控制器 " +
                    std::to_string(row.port.controller + 1) + " · 端口 " +
                    std::to_string(row.port.physicalPort + 1) + ": " + Milliamps(row.milliamps) +
                    " mA</li>\n";
        }
    }
    for (const ControllerCurrent& controller : data.controllers) {
        if (controller.overLimit) {
            over += "<li class=\"over-controller\" data-controller=\"" +
                    std::to_string(controller.controller + 1) + "\">控制器 " +
                    std::to_string(controller.controller + 1) + ": " + Milliamps(controller.milliamps) +
                    " mA</li>\n";
        }
    }
    if (!over.empty()) {
        h += "<h2>超过限值 (估算)</h2>\n<ul class=\"over-limit\">\n" + over + "</ul>\n";
    }

    std::int32_t shown = -1;
    for (const ReportPort& row : data.ports) {
        if (row.port.controller != shown) {
            if (shown >= 0) {
                h += "</table>\n";
            }
            shown = row.port.controller;
            const Counts& c = perController[shown];
            double amps = 0.0;
            for (const ControllerCurrent& controller : data.controllers) {
                if (controller.controller == shown) {
                    amps = controller.milliamps;
                }
            }
            h += "<h2>控制器 " + std::to_string(shown + 1) + "</h2>\n<p>已验证 " +
                 std::to_string(c.ok + c.fault) + " / " + std::to_string(c.ports) + " · 正常 " +
                 std::to_string(c.ok) + " · 故障 " + std::to_string(c.fault) + " · 电流估算 " +
                 Milliamps(amps) + " mA</p>\n<table class=\"controller\" data-controller=\"" +
                 std::to_string(shown + 1) +
                 "\">\n<tr><th>端口</th><th>灯</th><th>状态</th><th>实数</th><th>备注</th><th>时间</th>"
                 "<th>操作员</th><th>电流估算 (mA)</th></tr>\n";
        }
        const PortRecord* record = row.record ? &*row.record : nullptr;
        const std::string counted = record != nullptr && record->countedLights
                                        ? std::to_string(*record->countedLights)
                                        : std::string();
        h += std::string("<tr class=\"port") + (row.overLimit ? " over" : "") + "\" data-controller=\"" +
             std::to_string(row.port.controller + 1) + "\" data-port=\"" +
             std::to_string(row.port.physicalPort + 1) + "\" data-status=\"" + StatusKey(row.status) +
             "\" data-lights=\"" + std::to_string(row.port.lightCount) + "\" data-counted=\"" + counted +
             "\" data-milliamps=\"" + Milliamps(row.milliamps) + "\"><td class=\"num\">" +
             std::to_string(row.port.physicalPort + 1) + "</td><td class=\"num\">" +
             std::to_string(row.port.lightCount) + "</td><td class=\"" + StatusKey(row.status) + "\">" +
             StatusText(row.status) + "</td><td class=\"num\">" + counted + "</td><td class=\"note\">" +
             (record != nullptr ? Escape(record->note) : std::string()) + "</td><td>" +
             (record != nullptr ? Escape(FormatTime(record->time)) : std::string()) + "</td><td>" +
             (record != nullptr ? Escape(record->operatorName) : std::string()) + "</td><td class=\"num\">" +
             Milliamps(row.milliamps) + "</td></tr>\n";
    }
    if (shown >= 0) {
        h += "</table>\n";
    }
    h += HistorySection(data);
    if (!data.networkChecks.empty()) {
        h += NetworkSection(data.networkChecks);
    }
    h += CameraChecksHtml(data.cameraChecks);
    h += "</body>\n</html>\n";
    return h;
}

std::string CsvReport(const ReportData& data) {
    std::string csv =
        "\xEF\xBB\xBF"
        "controller,port,lights,status,counted,note,time,current_estimate_mA,operator,source,marks\r\n";
    for (const ReportPort& row : data.ports) {
        const PortRecord* record = row.record ? &*row.record : nullptr;
        csv += std::to_string(row.port.controller + 1) + "," + std::to_string(row.port.physicalPort + 1) +
               "," + std::to_string(row.port.lightCount) + "," + StatusKey(row.status) + "," +
               (record != nullptr && record->countedLights ? std::to_string(*record->countedLights) : "") +
               "," + CsvField(record != nullptr ? record->note : "") + "," +
               (record != nullptr ? FormatTime(record->time) : "") + "," + Milliamps(row.milliamps) + "," +
               CsvField(record != nullptr ? record->operatorName : "") + "," +
               (record != nullptr ? SourceKey(record->source) : "") + "," +
               std::to_string(row.history.size()) + "\r\n";
    }
    if (data.networkChecks.empty()) {
        return csv + CameraChecksCsv(data.cameraChecks);
    }
    csv += "\r\nnetwork_check,started,seconds,controller,passes,incomplete,missing,passes_per_second,"
           "interval_median_ms,interval_p99_ms,interval_max_ms,senders,silent_since,operator,host\r\n";
    for (std::size_t i = 0; i < data.networkChecks.size(); ++i) {
        const NetworkCheck& check = data.networkChecks[i];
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

bool WriteTextFile(const std::string& path, const std::string& text, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.close();
    }
    if (!out) {
        error = "cannot write " + path + ": " + engine::ErrnoText(errno);
        return false;
    }
    return true;
}

} // namespace lumagrid::commissioning

namespace lumagrid::commissioning {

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

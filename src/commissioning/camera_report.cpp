#include "commissioning/camera_report.h"

#include "commissioning/report.h"
#include "document/texts.h"

namespace lumagrid::commissioning {
namespace {

// The report's words, in the report's language (the record's texts are written as their source text, as
// the rest of the report is).
struct CameraReportTexts {
    const char* section;
    const char* check;
    const char* madeAt;
    const char* operatorName;
    const char* picture;
    const char* controller;
    const char* port;
    const char* lights;
    const char* seen;
    const char* result;
    const char* findings;
    const char* notSeen;
};

constexpr CameraReportTexts kTexts = {
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "相机核对"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "相机核对 %1"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "时间 %1"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "操作员 %1"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "相机画面, 故障已圈出"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "控制器"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "端口"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "灯"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "看到"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "结果"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "发现"),
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "未看到的灯"),
};

// "1-3, 7": lights in runs, as an installer reads a list of many.
std::string Runs(const std::vector<std::int32_t>& lights) {
    std::string out;
    for (std::size_t i = 0; i < lights.size();) {
        std::size_t j = i;
        while (j + 1 < lights.size() && lights[j + 1] == lights[j] + 1) {
            ++j;
        }
        out += (out.empty() ? "" : ", ") + std::to_string(lights[i]);
        if (j > i) {
            out += "-" + std::to_string(lights[j]);
        }
        i = j + 1;
    }
    return out;
}

std::string PortWords(const CameraPort& port) {
    std::string out;
    for (const CameraFinding& f : port.findings) {
        for (const CameraText& text : FindingTexts(port, f)) {
            out += (out.empty() ? "" : "<br/>") + std::string("<span class=\"finding\" data-kind=\"") +
                   ReportHtmlEscape(f.kind) + "\">" + ReportHtmlEscape(SourceText(text)) + "</span>";
        }
    }
    return out;
}

std::string PortRow(const CameraPort& port) {
    const char* verdict = port.ok() ? "ok" : "fault";
    const std::string notSeen = Runs(port.NotSeen());
    return "<tr class=\"camera-port\" data-controller=\"" + std::to_string(port.controller + 1) +
           "\" data-port=\"" + std::to_string(port.physicalPort + 1) + "\" data-verdict=\"" + verdict +
           "\" data-not-seen=\"" + notSeen + "\"><td class=\"num\">" + std::to_string(port.controller + 1) +
           "</td><td class=\"num\">" + std::to_string(port.physicalPort + 1) + "</td><td class=\"num\">" +
           std::to_string(port.lights) + "</td><td class=\"num\">" + std::to_string(port.seen) +
           "</td><td class=\"" + verdict + "\">" +
           ReportHtmlEscape(SourceText(VerdictText(port.ok() ? LightVerdict::Ok : LightVerdict::Fault))) +
           "</td><td>" + PortWords(port) + "</td><td>" + notSeen + "</td></tr>\n";
}

std::string CheckHtml(const CameraCheck& check, std::size_t number) {
    std::size_t faults = 0;
    for (const CameraPort& port : check.ports) {
        faults += port.ok() ? 0 : 1;
    }
    const std::string n = std::to_string(number);
    std::string h = "<h3>" + FillIn(kTexts.check, {n}) + "</h3>\n<p class=\"camera-check\" data-check=\"" +
                    n + "\" data-faults=\"" + std::to_string(faults) + "\">" +
                    ReportHtmlEscape(FillIn(kTexts.madeAt, {FormatTime(check.time)})) + " · " +
                    ReportHtmlEscape(FillIn(kTexts.operatorName, {check.operatorName})) + "</p>\n";
    if (!check.picturePng.empty()) {
        h += "<p><img class=\"camera-picture\" data-check=\"" + n + "\" alt=\"" + kTexts.picture +
             "\" style=\"max-width:100%\" src=\"data:image/png;base64," + ReportBase64(check.picturePng) +
             "\"/></p>\n";
    }
    h += "<table class=\"camera\" data-check=\"" + n + "\">\n<tr><th>" + kTexts.controller + "</th><th>" +
         kTexts.port + "</th><th>" + kTexts.lights + "</th><th>" + kTexts.seen + "</th><th>" + kTexts.result +
         "</th><th>" + kTexts.findings + "</th><th>" + kTexts.notSeen + "</th></tr>\n";
    for (const CameraPort& port : check.ports) {
        h += PortRow(port);
    }
    return h + "</table>\n";
}

} // namespace

std::string CameraChecksHtml(const std::vector<CameraCheck>& checks) {
    if (checks.empty()) {
        return {};
    }
    std::string h = std::string("<h2>") + kTexts.section + "</h2>\n";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        h += CheckHtml(checks[i], i + 1);
    }
    return h;
}

std::string CameraChecksCsv(const std::vector<CameraCheck>& checks) {
    if (checks.empty()) {
        return {};
    }
    std::string csv = "\r\ncamera_check,time,controller,port,lights,seen,verdict,finding,words,not_seen\r\n";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        const CameraCheck& check = checks[i];
        for (const CameraPort& port : check.ports) {
            const std::string head = std::to_string(i + 1) + "," + FormatTime(check.time) + "," +
                                     std::to_string(port.controller + 1) + "," +
                                     std::to_string(port.physicalPort + 1) + "," +
                                     std::to_string(port.lights) + "," + std::to_string(port.seen) + "," +
                                     (port.ok() ? "ok" : "fault") + ",";
            const std::string tail = "," + ReportCsvField(Runs(port.NotSeen())) + "\r\n";
            if (port.ok()) {
                csv += head + "," + tail;
            }
            for (const CameraFinding& f : port.findings) {
                std::string words;
                for (const CameraText& text : FindingTexts(port, f)) {
                    words += (words.empty() ? "" : "; ") + SourceText(text);
                }
                csv += head + ReportCsvField(f.kind) + "," + ReportCsvField(words) + tail;
            }
        }
    }
    return csv;
}

} // namespace lumagrid::commissioning

/*
 * Writes the camera checks of the record as a section of the HTML report and as a part of the CSV
 * report. For HTML, each check becomes a heading, a line on who and when, an optional picture and
 * a table with a row per port. Words start as Chinese source texts, are swapped for English when
 * that language is asked for, and only then get their arguments. The CSV goes through the same
 * ports and findings but keeps to the source texts. Both number the checks by their place in the
 * list, not by their record id, and show controllers and ports counted from 1.
 */
#include "commissioning/camera_report.h"

#include "commissioning/report.h"
#include "document/texts.h"

#include <string_view>
#include <utility>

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

// Filled by position, so the order here must follow the members of CameraReportTexts. Each text is
// also its own key in kEnglish: a change here needs the same change there, or the English report
// shows the Chinese.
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

// The English of every text above and of the findings' words (the window's translations hold the same;
// the report is also written where there are none, by lumagrid-cli).
constexpr std::pair<std::string_view, const char*> kEnglish[] = {
    {"第 %1 灯不亮", "light %1 dark"},
    {"从第 %1 灯起不亮", "dark from light %1 on"},
    {"端口 %1 与端口 %2 数据线对调", "data cables of port %1 and port %2 swapped"},
    {"端口 %1 与控制器 %2 端口 %3 数据线对调", "data cables of port %1 and controller %2 port %3 swapped"},
    {"灯序反向", "light order reversed"},
    {"起始偏移 %1 灯", "start offset by %1 lights"},
    {"色序为 %1", "colour order is %1"},
    {"第 %1 灯显示控制器 %2 端口 %3 第 %4 灯", "light %1 shows controller %2 port %3 light %4"},
    {"第 %1 灯亮, 但编码读不出", "light %1 lit, but its code cannot be read"},
    {"未知的结果 %1", "unknown finding %1"},
    {"正常", "OK"},
    {"故障", "fault"},
    {"未看到", "not seen"},
    {"不亮", "dark"},
    {"相机核对", "Camera checks"},
    {"相机核对 %1", "Camera check %1"},
    {"时间 %1", "Time %1"},
    {"操作员 %1", "Operator %1"},
    {"相机画面, 故障已圈出", "Camera picture, faults circled"},
    {"控制器", "Controller"},
    {"端口", "Port"},
    {"灯", "Lights"},
    {"看到", "Seen"},
    {"结果", "Result"},
    {"发现", "Findings"},
    {"未看到的灯", "Lights not seen"},
};

// `source` in the report's language; a text without English stays as it is.
std::string_view Say(std::string_view source, ReportLanguage language) {
    // The match is exact, with punctuation and "%1" included. The result points either at a
    // literal of the table or at `source` itself, so it must not outlive the text passed in.
    if (language == ReportLanguage::English) {
        for (const auto& [chinese, english] : kEnglish) {
            if (chinese == source) {
                return english;
            }
        }
    }
    return source;
}

// The translation comes before the arguments are filled in, because the table's keys hold the
// placeholders: "从第 %1 灯起不亮" is found, "从第 31 灯起不亮" would not be.
std::string Said(const CameraText& text, ReportLanguage language) {
    return SourceText(CameraText{Say(text.text, language), text.args});
}

// "1-3, 7": lights in runs, as an installer reads a list of many.
std::string Runs(const std::vector<std::int32_t>& lights) {
    // For 1, 2, 3, 7 the inner loop moves j from the first entry to the third and writes "1-3"; i
    // then jumps to the fourth, which stands alone as "7". Runs are found only between neighbours
    // in the list, so it should be ascending; a repeated number starts a new entry.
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

// A misplaced finding can give several texts, and each gets its own span with the same data-kind,
// so the number of spans can exceed the number of findings.
std::string PortWords(const CameraPort& port, ReportLanguage language) {
    std::string out;
    for (const CameraFinding& f : port.findings) {
        for (const CameraText& text : FindingTexts(port, f)) {
            // Escaping comes after the arguments are filled in, so it covers them as well as the
            // fixed words.
            out += (out.empty() ? "" : "<br/>") + std::string("<span class=\"finding\" data-kind=\"") +
                   ReportHtmlEscape(f.kind) + "\">" + ReportHtmlEscape(Said(text, language)) + "</span>";
        }
    }
    return out;
}

std::string PortRow(const CameraPort& port, ReportLanguage language) {
    // Rests on the findings alone: a port with unseen lights but no finding is "ok". The word
    // serves as attribute value and CSS class and stays the same in both languages; only the
    // cell's text is translated.
    const char* verdict = port.ok() ? "ok" : "fault";
    // Holds only digits, commas, blanks and hyphens, so it goes into the attribute and the cell
    // without escaping.
    const std::string notSeen = Runs(port.NotSeen());
    return "<tr class=\"camera-port\" data-controller=\"" + std::to_string(port.controller + 1) +
           "\" data-port=\"" + std::to_string(port.physicalPort + 1) + "\" data-verdict=\"" + verdict +
           "\" data-not-seen=\"" + notSeen + "\"><td class=\"num\">" + std::to_string(port.controller + 1) +
           "</td><td class=\"num\">" + std::to_string(port.physicalPort + 1) + "</td><td class=\"num\">" +
           std::to_string(port.lights) + "</td><td class=\"num\">" + std::to_string(port.seen) +
           "</td><td class=\"" + verdict + "\">" +
           ReportHtmlEscape(Said(VerdictText(port.ok() ? LightVerdict::Ok : LightVerdict::Fault), language)) +
           "</td><td>" + PortWords(port, language) + "</td><td>" + notSeen + "</td></tr>\n";
}

std::string CheckHtml(const CameraCheck& check, std::size_t number, ReportLanguage language) {
    const auto say = [language](const char* text) { return std::string(Say(text, language)); };
    // Counts ports with findings, not findings: three ports, one of them with two findings, give
    // data-faults="1".
    std::size_t faults = 0;
    for (const CameraPort& port : check.ports) {
        faults += port.ok() ? 0 : 1;
    }
    const std::string n = std::to_string(number);
    std::string h = "<h3>" + FillIn(say(kTexts.check), {n}) +
                    "</h3>\n<p class=\"camera-check\" data-check=\"" + n + "\" data-faults=\"" +
                    std::to_string(faults) + "\">" +
                    ReportHtmlEscape(FillIn(say(kTexts.madeAt), {FormatTime(check.time)})) + " · " +
                    ReportHtmlEscape(FillIn(say(kTexts.operatorName), {check.operatorName})) + "</p>\n";
    // The picture is embedded as base64 in the page itself, so the report needs no image file
    // beside it.
    if (!check.picturePng.empty()) {
        h += "<p><img class=\"camera-picture\" data-check=\"" + n + "\" alt=\"" + say(kTexts.picture) +
             "\" style=\"max-width:100%\" src=\"data:image/png;base64," + ReportBase64(check.picturePng) +
             "\"/></p>\n";
    }
    h += "<table class=\"camera\" data-check=\"" + n + "\">\n<tr>";
    // The seven headings must stay in the order of the cells PortRow writes.
    for (const char* head : {kTexts.controller, kTexts.port, kTexts.lights, kTexts.seen, kTexts.result,
                             kTexts.findings, kTexts.notSeen}) {
        h += "<th>" + say(head) + "</th>";
    }
    h += "</tr>\n";
    for (const CameraPort& port : check.ports) {
        h += PortRow(port, language);
    }
    return h + "</table>\n";
}

} // namespace

std::string CameraChecksHtml(const std::vector<CameraCheck>& checks, ReportLanguage language) {
    if (checks.empty()) {
        return {};
    }
    std::string h = "<h2>" + std::string(Say(kTexts.section, language)) + "</h2>\n";
    for (std::size_t i = 0; i < checks.size(); ++i) {
        h += CheckHtml(checks[i], i + 1, language);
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
            // Ends with a comma after the verdict, while `tail` begins with one. A port without
            // findings adds one more comma between them, which leaves the finding and words
            // columns empty and keeps the row at ten fields.
            const std::string head = std::to_string(i + 1) + "," + FormatTime(check.time) + "," +
                                     std::to_string(port.controller + 1) + "," +
                                     std::to_string(port.physicalPort + 1) + "," +
                                     std::to_string(port.lights) + "," + std::to_string(port.seen) + "," +
                                     (port.ok() ? "ok" : "fault") + ",";
            // Runs puts commas between its entries ("1-3, 7"), so the list has to pass through
            // ReportCsvField to stay one column.
            const std::string tail = "," + ReportCsvField(Runs(port.NotSeen())) + "\r\n";
            if (port.ok()) {
                csv += head + "," + tail;
            }
            for (const CameraFinding& f : port.findings) {
                // The texts of one finding are joined with "; ", so a misplaced finding with
                // several lights still takes one row.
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

#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

// The texts of the commissioning report, one table per language. The report is written by lumagrid-cli as
// well as by the window, so its texts cannot come from Qt's translations: both programs pick a table here.
namespace lumagrid::commissioning {

enum class ReportLanguage { Chinese, English };

// Every fixed text of the HTML report. "{0}", "{1}" … in a text stand for figures or escaped outside text
// (FillText puts them in); a text may hold markup of the report's own (<b>, <code>).
enum class ReportText : std::size_t {
    HtmlLang,   // the <html lang> value
    Title,      // the page's title and first heading
    WiringLine, // {0} wiring file, {1} SHA-256, {2} time generated
    Ports,      // table heads
    Verified,
    Lights,
    Port,
    Controller,
    Status,
    Counted,
    Note,
    Time,
    Operator,
    Source,
    CurrentEstimateMa,
    StatusOk, // status words
    StatusFault,
    StatusUntested,
    SourceDesk, // where a mark was made
    SourcePhone,
    Picture,       // the installation picture's heading and alternative text
    PictureLabels, // what the picture's labels say
    EstimateRule,  // {0} the fill colour, {1} FullWhite or nothing, {2} mA per channel, {3} and {4} limits
    FullWhite,
    OverLimit,         // heading of the ports and controllers over their limit
    OverPort,          // {0} controller, {1} port, {2} mA
    OverController,    // {0} controller, {1} mA
    ControllerHeading, // {0} controller
    ControllerSummary, // {0} verified, {1} ports, {2} ok, {3} fault, {4} mA
    History,           // heading of the marks' history
    Network,           // the network section's heading
    NetworkCheck,      // {0} the check's number
    NetworkCheckLine,  // {0} start, {1} seconds, {2} frames, {3} dropped, {4} operator, {5} host
    NoProblems,
    Frames, // the network table's heads
    Incomplete,
    Missing,
    FramesPerSecond,
    IntervalMedian,
    IntervalP99,
    IntervalMax,
    Senders,
    SilentSince,
    Count // not a text: the number of texts
};

inline constexpr std::size_t kReportTextCount = static_cast<std::size_t>(ReportText::Count);

// The text in the language (UTF-8).
std::string_view ReportTextOf(ReportLanguage language, ReportText text);
// The text with "{0}", "{1}" … replaced by `values` (already escaped where they need it). A placeholder
// without a value stays as it is.
std::string FillText(std::string_view pattern, std::initializer_list<std::string_view> values);

// The language a report is written in: `option` is a --lang value ("zh", "en" or empty). Without one the
// locale of messages decides, as for the interface: LC_ALL, else LC_MESSAGES, else LANG; English for "en",
// "en_*" and "en.*", Chinese otherwise. `known` is false for an option that names no language.
ReportLanguage ChooseReportLanguage(std::string_view option, std::string_view lcAll,
                                    std::string_view lcMessages, std::string_view lang, bool& known);

} // namespace lumagrid::commissioning

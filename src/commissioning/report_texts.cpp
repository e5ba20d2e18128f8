/*
 * Supplies the report's wording from two constant tables, one per language, and picks the language
 * to use. A ReportText value is cast straight to an index, so both tables must follow the enum's
 * order exactly. A pattern found by ReportTextOf can be passed to FillText, which puts values in
 * by position. Nothing here keeps state between calls.
 */
#include "commissioning/report_texts.h"

#include <iterator>

namespace lumagrid::commissioning {
namespace {

// In the order of ReportText; the tests compare both tables entry by entry.
constexpr std::string_view kChinese[] = {
    "zh-CN",
    "调试报告",
    "布线文件: <b>{0}</b> · SHA-256 <code>{1}</code> · 生成于 {2}",
    "端口",
    "已验证",
    "灯",
    "端口",
    "控制器",
    "状态",
    "实数",
    "备注",
    "时间",
    "操作员",
    "来源",
    "电流估算 (mA)",
    "正常",
    "故障",
    "未测",
    "调试台",
    "手机",
    "安装图",
    "标签: 控制器/端口, 位于端口的第一个灯",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one text over two lines
    "电流为估算值, 不是测量值: 每个灯为 {0}{1}, 经布线文件的校正, 每通道满亮度 {2} mA; "
    "这是保险丝和电源必须承受的电流。端口限值 {3} mA, 控制器限值 {4} mA。",
    " (全白)",
    "超过限值 (估算)",
    "控制器 {0} · 端口 {1}: {2} mA",
    "控制器 {0}: {1} mA",
    "控制器 {0}",
    "已验证 {0} / {1} · 正常 {2} · 故障 {3} · 电流估算 {4} mA",
    "标记历史",
    "网络",
    "网络检查 {0}",
    "开始于 {0} · 监听 {1} 秒 · {2} 帧 · 监视器接收缓冲区丢弃 {3} 个数据报 · 操作员 {4} · 主机 {5}",
    "未发现问题",
    "帧",
    "不完整",
    "缺席",
    "帧/秒",
    "间隔中位 (ms)",
    "间隔 p99 (ms)",
    "间隔最长 (ms)",
    "发送方",
    "静默自 (秒)",
};
// The array takes its length from its entries, so a forgotten text, or a lost comma that joins two
// texts, stops the build here. Two swapped entries keep the count and pass.
static_assert(std::size(kChinese) == kReportTextCount, "one Chinese text per ReportText");

// A placeholder's number selects the value, so a sentence may place its figures in another order
// than the Chinese one, but each number must mean the same in both.
constexpr std::string_view kEnglish[] = {
    "en",
    "Commissioning report",
    "Wiring file: <b>{0}</b> · SHA-256 <code>{1}</code> · generated {2}",
    "Ports",
    "Verified",
    "Lights",
    "Port",
    "Controller",
    "Status",
    "Counted",
    "Note",
    "Time",
    "Operator",
    "Source",
    "Current estimate (mA)",
    "OK",
    "Fault",
    "Untested",
    "Desk",
    "Phone",
    "Installation",
    "Labels: controller/port, at the port's first light",
    // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one text over three lines
    "Currents are estimates, not measurements: every light at {0}{1}, through the wiring file's "
    "corrections, {2} mA per channel at full level; this is what the fuses and supplies must hold. "
    "Port limit {3} mA, controller limit {4} mA.",
    " (full white)",
    "Over the limit (estimated)",
    "Controller {0} · port {1}: {2} mA",
    "Controller {0}: {1} mA",
    "Controller {0}",
    "Verified {0} / {1} · OK {2} · fault {3} · estimated current {4} mA",
    "Mark history",
    "Network",
    "Network check {0}",
    "Started {0} · listened {1} s · {2} frames · the monitor's receive buffer dropped {3} datagrams · "
    "operator {4} · host {5}",
    "No problems found",
    "Frames",
    "Incomplete",
    "Missing",
    "Frames/s",
    "Interval median (ms)",
    "Interval p99 (ms)",
    "Interval max (ms)",
    "Senders",
    "Silent since (s)",
};
static_assert(std::size(kEnglish) == kReportTextCount, "one English text per ReportText");

} // namespace

// The view points into string literals, so it stays valid for the whole run.
std::string_view ReportTextOf(ReportLanguage language, ReportText text) {
    const auto index = static_cast<std::size_t>(text);
    // Count itself, or a value cast from outside the enum, ends here with an empty text instead of
    // reading past a table.
    if (index >= kReportTextCount) {
        return {};
    }
    return language == ReportLanguage::English ? kEnglish[index] : kChinese[index];
}

// Makes one pass and never rescans what it inserts, so a note containing "{0}" comes out
// unchanged. "Controller {0}: {1} mA" with "3" and "1200" gives "Controller 3: 1200 mA".
std::string FillText(std::string_view pattern, std::initializer_list<std::string_view> values) {
    std::string out;
    out.reserve(pattern.size() + 16 * values.size());
    std::size_t i = 0;
    while (i < pattern.size()) {
        // Only "{digit}" is a placeholder; every other brace is text.
        if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' && pattern[i + 1] >= '0' &&
            pattern[i + 1] <= '9') {
            const auto n = static_cast<std::size_t>(pattern[i + 1] - '0');
            // Without a value for n, only the brace is copied below; the digit and closing brace
            // follow as plain text.
            if (n < values.size()) {
                out += *(values.begin() + n);
                i += 3;
                continue;
            }
        }
        out += pattern[i];
        ++i;
    }
    return out;
}

ReportLanguage ChooseReportLanguage(std::string_view option, std::string_view lcAll,
                                    std::string_view lcMessages, std::string_view lang, bool& known) {
    // An option such as "fr" or "EN" clears `known`, yet a language is still chosen from the
    // locale, so the caller must check the flag to reject it.
    known = option.empty() || option == "en" || option == "zh";
    if (option == "en") {
        return ReportLanguage::English;
    }
    if (option == "zh") {
        return ReportLanguage::Chinese;
    }
    // POSIX order: the first of these that is set names the locale of messages.
    const std::string_view locale = !lcAll.empty() ? lcAll : !lcMessages.empty() ? lcMessages : lang;
    // The third character keeps out longer codes: "en_GB.UTF-8" matches, "eng" does not. A locale
    // shorter than three characters is safe, as substr just returns what there is.
    const bool english = locale == "en" || locale.substr(0, 3) == "en_" || locale.substr(0, 3) == "en.";
    return english ? ReportLanguage::English : ReportLanguage::Chinese;
}

} // namespace lumagrid::commissioning

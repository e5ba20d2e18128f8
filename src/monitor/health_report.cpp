/*
 * Writes one health report in two forms, both built by appending to a string and sharing the
 * helpers for numbers and sender addresses. The table pads its cells into columns and marks absent
 * values with a dash. The JSON writes null for them and leaves out the level, the recent window
 * and the mark for unlisted senders. Neither form judges the figures: levels and problems are
 * taken from the report as they are.
 */
#include "health_report.h"

#include "json_text.h"

#include <cstdio>

namespace lumagrid::monitor {

namespace {

// One decimal for both forms, so 16.67 becomes 16.7. The buffer takes 31 characters, and snprintf
// cuts longer text instead of writing past the end.
std::string Fixed(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

// Never shortens: text at or over the width is returned whole and pushes the rest of its row
// along. "42" at width 7, right-aligned, gets five spaces in front.
std::string Padded(const std::string& text, std::size_t width, bool right) {
    if (text.size() >= width)
        return text;
    const std::string pad(width - text.size(), ' ');
    return right ? pad + text : text + pad;
}

std::string Senders(const ControllerHealth& c) {
    std::string out;
    for (const SenderFigures& s : c.senders)
        out += (out.empty() ? "" : " ") + SourceText(s.source);
    // Datagrams from senders that are not in the list show only as this mark, without a number.
    if (c.otherSenderDatagrams > 0)
        out += (out.empty() ? "" : " ") + std::string("+others");
    return out.empty() ? "-" : out;
}

std::string Interval(const ControllerHealth& c) {
    // No interval figures gives a dash, so that missing data is not read as an interval of zero.
    if (!c.intervalMs)
        return "-";
    return Fixed(c.intervalMs->medianMs) + " / " + Fixed(c.intervalMs->p99Ms) + " / " +
           Fixed(c.intervalMs->maxMs);
}

std::string Level(HealthLevel level) {
    switch (level) {
    case HealthLevel::kGood:
        return "good";
    case HealthLevel::kWarning:
        return "earlier";
    case HealthLevel::kFault:
        return "FAULT";
    }
    // Reached only by a value outside the cases above; a new level needs its own case or it prints
    // as a question mark.
    return "?";
}

} // namespace

std::string HealthTable(const HealthReport& report) {
    std::string out = "network health after " + Fixed(report.seconds) +
                      " s: " + std::to_string(report.passes) + " passes, " +
                      std::to_string(report.kernelDrops) +
                      " datagrams dropped by the monitor's receive buffer\n";
    struct Column {
        std::string head;
        std::size_t width;
        bool right;
    };
    // The order here must match the order of the cells passed to row() below. Senders come last
    // with width 0, because their length varies and nothing has to line up after them.
    const Column columns[] = {
        {"controller", 10, true},
        {"state", 7, false},
        {"passes", 7, true},
        {"incomplete", 10, true},
        {"missing", 7, true},
        {"passes/s", 8, true},
        {"interval ms med/p99/max", 24, true},
        {"last " + std::to_string(NetworkHealth::kRecentSeconds) + " s p/i/m", 14, true},
        {"silent since", 12, true},
        {"senders", 0, false}};
    // Serves the head and the data rows alike, so both use the same widths. Cells are matched to
    // columns by index, so a row may not have more cells than there are columns.
    auto row = [&](const std::vector<std::string>& cells) {
        std::string line;
        for (std::size_t i = 0; i < cells.size(); ++i)
            line += (i == 0 ? "" : "  ") + Padded(cells[i], columns[i].width, columns[i].right);
        out += line + "\n";
    };
    std::vector<std::string> head;
    for (const Column& column : columns)
        head.push_back(column.head);
    row(head);
    for (const ControllerHealth& c : report.controllers) {
        row({std::to_string(c.controller), Level(c.level), std::to_string(c.passes),
             std::to_string(c.incomplete), std::to_string(c.missing), Fixed(c.passesPerSecond), Interval(c),
             std::to_string(c.recent.passes) + "/" + std::to_string(c.recent.incomplete) + "/" +
                 std::to_string(c.recent.missing),
             c.silentSince ? Fixed(*c.silentSince) + " s" : "-", Senders(c)});
    }
    if (report.problems.empty()) {
        out += "no problem found\n";
        return out;
    }
    out += "problems:\n";
    for (const std::string& problem : report.problems)
        out += "  " + problem + "\n";
    return out;
}

std::string HealthJson(const HealthReport& report) {
    std::string out = "{\"seconds\": " + Fixed(report.seconds) +
                      ", \"passes\": " + std::to_string(report.passes) +
                      ", \"kernelDrops\": " + std::to_string(report.kernelDrops) + ", \"controllers\": [";
    bool first = true;
    for (const ControllerHealth& c : report.controllers) {
        // The separator goes before each element but the first, so an empty list gives [] and no
        // comma is left at the end, which JSON forbids.
        out += first ? "" : ", ";
        first = false;
        out += "{\"controller\": " + std::to_string(c.controller) +
               ", \"passes\": " + std::to_string(c.passes) +
               ", \"incomplete\": " + std::to_string(c.incomplete) +
               ", \"missing\": " + std::to_string(c.missing) +
               ", \"passesPerSecond\": " + Fixed(c.passesPerSecond) + ", \"intervalMs\": ";
        if (c.intervalMs) {
            out += "{\"median\": " + Fixed(c.intervalMs->medianMs) +
                   ", \"p99\": " + Fixed(c.intervalMs->p99Ms) + ", \"max\": " + Fixed(c.intervalMs->maxMs) +
                   "}";
        } else {
            out += "null";
        }
        out += ", \"senders\": [";
        bool firstSender = true;
        for (const SenderFigures& s : c.senders) {
            // The opening quote is part of the separator: two senders give "a", "b".
            out += (firstSender ? "\"" : ", \"") + SourceText(s.source) + "\"";
            firstSender = false;
        }
        out += "], \"silentSince\": " + (c.silentSince ? Fixed(*c.silentSince) : std::string("null")) + "}";
    }
    out += "], \"problems\": [";
    // The flag is used again for the problems; without this reset their list would begin with a
    // comma after any controller.
    first = true;
    for (const std::string& problem : report.problems) {
        // Problems are free text, so JsonString makes the quoted string instead of quotes being
        // added by hand.
        out += (first ? "" : ", ") + JsonString(problem);
        first = false;
    }
    return out + "]}";
}

} // namespace lumagrid::monitor

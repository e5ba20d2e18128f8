/*
 * Turns the monitor's health report into a NetworkCheck and keeps such checks in two tables, one
 * row per check and one per controller, tied together by the check's id. CheckFromHealth only
 * copies and flattens figures; NetworkCheckTable::Add writes them and All rebuilds the same
 * structure. The helpers at the top come in pairs, one for writing and one for reading, and each
 * pair has to agree on its format: null for an absent figure, newlines between problems.
 */
#include "commissioning/network_check.h"

#include "monitor/network_health.h"

#include <unistd.h>

namespace lumagrid::commissioning {

namespace {

// An absent figure is stored as null and not as 0, so that OptionalReal can tell "not measured"
// from a measured zero.
void BindOptional(Statement& statement, int index, const std::optional<double>& value) {
    if (value)
        statement.BindReal(index, *value);
    else
        statement.BindNull(index);
}

std::optional<double> OptionalReal(const Statement& statement, int column) {
    if (statement.IsNull(column))
        return std::nullopt;
    return statement.Real(column);
}

// Packs the problems into one text column. A line must not contain a newline itself, or SplitLines
// gives it back as two.
std::string JoinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += (out.empty() ? "" : "\n") + line;
    return out;
}

// The reverse of JoinLines: "a\nb" yields "a" from offset 0, then "b" from offset 2, where no
// further newline ends the loop. Empty text yields no lines, so a check without problems reads
// back with an empty list.
std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t from = 0;
    while (from < text.size()) {
        const std::size_t end = text.find('\n', from);
        lines.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            break;
        from = end + 1;
    }
    return lines;
}

} // namespace

NetworkCheck CheckFromHealth(const monitor::HealthReport& report, std::int64_t started,
                             std::string operatorName, std::string host) {
    NetworkCheck check;
    check.started = started;
    check.seconds = report.seconds;
    check.passes = static_cast<std::int64_t>(report.passes);
    check.kernelDrops = static_cast<std::int64_t>(report.kernelDrops);
    check.operatorName = std::move(operatorName);
    check.host = std::move(host);
    check.problems = report.problems;
    for (const monitor::ControllerHealth& h : report.controllers) {
        NetworkCheckController c;
        c.controllerNumber = h.controller;
        c.passes = static_cast<std::int64_t>(h.passes);
        c.incomplete = static_cast<std::int64_t>(h.incomplete);
        c.missing = static_cast<std::int64_t>(h.missing);
        c.passesPerSecond = h.passesPerSecond;
        // The three interval figures are copied together or all left unset, which is the rule
        // NetworkCheckController states for them.
        if (h.intervalMs) {
            c.intervalMedianMs = h.intervalMs->medianMs;
            c.intervalP99Ms = h.intervalMs->p99Ms;
            c.intervalMaxMs = h.intervalMs->maxMs;
        }
        for (const monitor::SenderFigures& sender : h.senders)
            c.senders += (c.senders.empty() ? "" : " ") + monitor::SourceText(sender.source);
        c.silentSince = h.silentSince;
        check.controllers.push_back(std::move(c));
    }
    return check;
}

std::string HostName() {
    // The buffer starts zeroed and gethostname is told of one byte less, so the text stays
    // terminated even when a long name is cut off.
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

NetworkCheckTable::NetworkCheckTable(RecordDatabase& database) : database_(database) {}

std::int64_t NetworkCheckTable::Add(const NetworkCheck& check) {
    std::int64_t id = 0;
    // The check and its controllers go in as one unit, so a failure part way leaves no check with
    // only some of its controllers. The id leaves the lambda through the captured variable.
    database_.Transaction([&] {
        Statement head = database_.Prepare(
            "INSERT INTO network_check (started, seconds, passes, kernel_drops, operator, host, problems)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        head.Bind(1, check.started)
            .BindReal(2, check.seconds)
            .Bind(3, check.passes)
            .Bind(4, check.kernelDrops)
            .Bind(5, std::string_view(check.operatorName))
            .Bind(6, std::string_view(check.host))
            .Bind(7, std::string_view(JoinLines(check.problems)));
        head.Run();
        // The id has to be read before the controller rows go in, because each of those inserts
        // changes what last_insert_rowid() returns.
        Statement last = database_.Prepare("SELECT last_insert_rowid()");
        if (!last.Step())
            throw DatabaseError("network check: no id given");
        id = last.Int(0);
        Statement row = database_.Prepare(
            "INSERT INTO network_check_controller (check_id, controller_number, passes, incomplete, missing,"
            " passes_per_second, interval_median_ms, interval_p99_ms, interval_max_ms, senders, silent_since)"
            " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)");
        // One prepared statement serves every controller. All eleven parameters are bound on each
        // round, absent figures as null, so no value of the previous controller can carry over.
        for (const NetworkCheckController& c : check.controllers) {
            row.Bind(1, id)
                .Bind(2, std::int64_t{c.controllerNumber})
                .Bind(3, c.passes)
                .Bind(4, c.incomplete)
                .Bind(5, c.missing)
                .BindReal(6, c.passesPerSecond);
            BindOptional(row, 7, c.intervalMedianMs);
            BindOptional(row, 8, c.intervalP99Ms);
            BindOptional(row, 9, c.intervalMaxMs);
            row.Bind(10, std::string_view(c.senders));
            BindOptional(row, 11, c.silentSince);
            row.Run();
        }
    });
    return id;
}

// Reads all the heads first, then runs the controller query once per check with that check's id. A
// check without controllers still appears, with an empty list, which a plain join of the two
// tables would lose.
std::vector<NetworkCheck> NetworkCheckTable::All() {
    std::vector<NetworkCheck> checks;
    Statement heads =
        database_.Prepare("SELECT id, started, seconds, passes, kernel_drops, operator, host, problems"
                          " FROM network_check ORDER BY id");
    while (heads.Step()) {
        NetworkCheck check;
        check.id = heads.Int(0);
        check.started = heads.Int(1);
        check.seconds = heads.Real(2);
        check.passes = heads.Int(3);
        check.kernelDrops = heads.Int(4);
        check.operatorName = heads.Text(5);
        check.host = heads.Text(6);
        check.problems = SplitLines(heads.Text(7));
        checks.push_back(std::move(check));
    }
    Statement rows = database_.Prepare(
        "SELECT controller_number, passes, incomplete, missing, passes_per_second, interval_median_ms,"
        " interval_p99_ms, interval_max_ms, senders, silent_since FROM network_check_controller"
        " WHERE check_id = ?1 ORDER BY controller_number");
    for (NetworkCheck& check : checks) {
        rows.Bind(1, check.id);
        while (rows.Step()) {
            NetworkCheckController c;
            c.controllerNumber = static_cast<std::int32_t>(rows.Int(0));
            c.passes = rows.Int(1);
            c.incomplete = rows.Int(2);
            c.missing = rows.Int(3);
            c.passesPerSecond = rows.Real(4);
            c.intervalMedianMs = OptionalReal(rows, 5);
            c.intervalP99Ms = OptionalReal(rows, 6);
            c.intervalMaxMs = OptionalReal(rows, 7);
            c.senders = rows.Text(8);
            c.silentSince = OptionalReal(rows, 9);
            check.controllers.push_back(std::move(c));
        }
        // Puts the statement back to its start, ready for the next check's id to be bound and its
        // rows read.
        rows.Reset();
    }
    return checks;
}

} // namespace lumagrid::commissioning

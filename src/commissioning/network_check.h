#pragma once

#include "commissioning/record_db.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumagrid::monitor {
struct HealthReport;
}

namespace lumagrid::commissioning {

// One controller's figures in a network check, as the monitor measured them.
struct NetworkCheckController {
    std::int32_t controllerNumber = 0; // on the wire, 1-based
    std::int64_t passes = 0;
    std::int64_t incomplete = 0;
    std::int64_t missing = 0;
    double passesPerSecond = 0;
    std::optional<double> intervalMedianMs; // all three set, or none (fewer than two passes)
    std::optional<double> intervalP99Ms;
    std::optional<double> intervalMaxMs;
    std::string senders;               // "address:port" separated by spaces
    std::optional<double> silentSince; // seconds from the start, when silent at the end
};

// A network check of the installation: the monitor listened for `seconds` from `started` and saw this.
struct NetworkCheck {
    std::int64_t id = 0;      // given by the record
    std::int64_t started = 0; // seconds since 1970 UTC
    double seconds = 0;
    std::int64_t passes = 0;
    std::int64_t kernelDrops = 0;
    std::string operatorName;
    std::string host;
    std::vector<std::string> problems; // empty when nothing was wrong
    std::vector<NetworkCheckController> controllers;
};

// The check the monitor's health report makes, started at `started` (seconds since 1970 UTC) by
// `operatorName` on `host`.
NetworkCheck CheckFromHealth(const monitor::HealthReport& report, std::int64_t started,
                             std::string operatorName, std::string host);
// The name of the host this program runs on, for NetworkCheck::host; empty when it has none.
std::string HostName();

// The network checks of a RecordDatabase (tables `network_check` and `network_check_controller`). A
// check is history: every check is kept, none replaces another.
//
// Threads: as its RecordDatabase, the thread that opened it.
class NetworkCheckTable {
public:
    explicit NetworkCheckTable(RecordDatabase& database);

    // Stores a check with its controllers in one transaction; returns its id. Throws DatabaseError.
    std::int64_t Add(const NetworkCheck& check);
    // Every check, oldest first, with its controllers by number.
    std::vector<NetworkCheck> All();

private:
    RecordDatabase& database_;
};

} // namespace lumagrid::commissioning

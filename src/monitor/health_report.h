#pragma once

#include "network_health.h"

#include <string>

namespace lumagrid::monitor {

// The health as a table for people: a head line, one row per controller (the whole listening time, then
// the last few seconds), and the problems, or that there is none. Ends with a newline.
std::string HealthTable(const HealthReport& report);

// The health as one JSON object on one line (no newline):
// {"seconds", "passes", "kernelDrops", "controllers": [{"controller", "passes", "incomplete", "missing",
//  "passesPerSecond", "intervalMs": {"median", "p99", "max"} or null, "senders": ["a.b.c.d:port", ...],
//  "silentSince": seconds or null}, ...], "problems": [...]}
std::string HealthJson(const HealthReport& report);

} // namespace lumagrid::monitor

#pragma once

#include <QStringList>

#include <string>
#include <vector>

namespace lumagrid {

// One network adapter as the system reports it: its name, the text of its first IPv4 address (empty when
// it has none) and whether it is the loopback adapter.
struct ReportedAdapter {
    std::string name;
    std::string ipv4;
    bool loopback = false;
};

inline constexpr int kMaxAdapters = 8;

// The addresses the address box lists: the first IPv4 address of each adapter, in the reported order with
// loopback adapters last; adapters without an address (empty, or 0.0.0.0 - any text starting with '0')
// are skipped; at most eight.
QStringList PickAdapterAddresses(const std::vector<ReportedAdapter>& adapters);

// The system's adapters, in the order getifaddrs reports them (empty when the query fails).
std::vector<ReportedAdapter> ReportAdapters();

// The local IPv4 addresses, one per adapter: PickAdapterAddresses(ReportAdapters()).
QStringList EnumerateAdapters();

} // namespace lumagrid

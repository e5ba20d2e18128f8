/*
 * Turns the system's interface list into the IPv4 texts offered for output. The system query and
 * the choice are separate steps: ReportAdapters folds the entries into one record per adapter
 * name, and PickAdapterAddresses works only on the records it is given. A failed query therefore
 * ends as an empty list, not as an error.
 */
#include "app/adapters.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <memory>

namespace lumagrid {

QStringList PickAdapterAddresses(const std::vector<ReportedAdapter>& adapters) {
    std::vector<ReportedAdapter> ordered = adapters;
    // Output normally goes to the installation, not to this machine: real adapters come first.
    std::stable_partition(ordered.begin(), ordered.end(),
                          [](const ReportedAdapter& a) { return !a.loopback; });
    QStringList addresses;
    for (const ReportedAdapter& adapter : ordered) {
        if (adapter.ipv4.empty() || adapter.ipv4.front() == '0') {
            continue;
        }
        addresses.append(QString::fromStdString(adapter.ipv4));
        // Counted after the skips, so unusable adapters take no place. With eight usable real
        // adapters and a loopback one, the loopback address is the one dropped.
        if (addresses.size() == kMaxAdapters) {
            break;
        }
    }
    return addresses;
}

std::vector<ReportedAdapter> ReportAdapters() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> owner(list, &freeifaddrs);
    // getifaddrs gives one entry per address; an adapter is known by its name, in order of first appearance.
    std::vector<ReportedAdapter> adapters;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        if (entry->ifa_name == nullptr) {
            continue;
        }
        auto found = std::find_if(adapters.begin(), adapters.end(),
                                  [entry](const ReportedAdapter& a) { return a.name == entry->ifa_name; });
        if (found == adapters.end()) {
            // Recorded whatever the entry's address family, so an adapter keeps its place even if
            // its IPv4 entry comes later.
            adapters.push_back({entry->ifa_name, {}, (entry->ifa_flags & IFF_LOOPBACK) != 0});
            // push_back may have moved the elements, so the iterator is taken again.
            found = adapters.end() - 1;
        }
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || !found->ipv4.empty()) {
            continue;
        }
        sockaddr_in address{};
        std::copy_n(reinterpret_cast<const unsigned char*>(entry->ifa_addr), sizeof address,
                    reinterpret_cast<unsigned char*>(&address));
        char text[INET_ADDRSTRLEN] = {};
        if (inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) != nullptr) {
            found->ipv4 = text;
        }
    }
    return adapters;
}

QStringList EnumerateAdapters() {
    return PickAdapterAddresses(ReportAdapters());
}

} // namespace lumagrid

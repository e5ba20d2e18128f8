/*
 * Lists the interfaces that lack the loopback flag, joined by commas; a failed query also gives a
 * non-empty text, so callers refuse.
 */
#include "netns_guard.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <set>

namespace lumagrid::testing {

std::string NonLoopbackInterfaces() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return "getifaddrs failed";
    // An interface appears once per address; the set keeps one name.
    std::set<std::string> names;
    for (ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
        if ((i->ifa_flags & IFF_LOOPBACK) == 0)
            names.insert(i->ifa_name);
    }
    freeifaddrs(list);
    std::string out;
    for (const std::string& n : names)
        out += (out.empty() ? "" : ", ") + n;
    return out;
}

} // namespace lumagrid::testing

#pragma once

#include <string>

namespace lumagrid::testing {

// Tests that put datagrams on a real socket call this first. It returns an empty string when loopback is
// the only network interface (a private namespace, see tools/netns-run); otherwise it names the
// interfaces found, and the test must refuse to send.
std::string NonLoopbackInterfaces();

} // namespace lumagrid::testing

// Fails the current test unless it runs in a loopback-only network namespace.
#define LUMAGRID_REQUIRE_LOOPBACK_ONLY()                                                                     \
    do {                                                                                                     \
        const std::string others_ = ::lumagrid::testing::NonLoopbackInterfaces();                            \
        if (!others_.empty())                                                                                \
            GTEST_FAIL() << "refusing to send: interfaces besides loopback are present (" << others_         \
                         << "); run the tests through tools/netns-run";                                      \
    } while (false)

// lumagrid-cli when the network fails under it: the local port taken, an interface that takes nothing.
#include "document/lumagrid_doc.h"
#include "document/texts.h"
#include "netns_guard.h"
#include "recording_views.h"
#include "run_process.h"
#include "wiring_builder.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lumagrid::testing {
namespace {

class CliFaults : public ::testing::Test {
protected:
    void SetUp() override {
        LUMAGRID_REQUIRE_LOOPBACK_ONLY();
        WriteWiringFile(dir.File("layout.lpx"), DemoLayout());
    }
    std::string File() const { return dir.File("layout.lpx").string(); }
    TempDir dir;
};

// Holds a UDP port on an address for as long as it lives.
class TakenPort {
public:
    TakenPort(const char* address, std::uint16_t port) : fd_(::socket(AF_INET, SOCK_DGRAM, 0)) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        bound_ = ::bind(fd_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0;
    }
    ~TakenPort() { ::close(fd_); }
    TakenPort(const TakenPort&) = delete;
    TakenPort& operator=(const TakenPort&) = delete;
    bool bound() const { return bound_; }

private:
    int fd_;
    bool bound_ = false;
};

TEST_F(CliFaults, LocalPortTakenIsRefusedWithTwo) {
    TakenPort taken("127.0.0.1", 21570);
    ASSERT_TRUE(taken.bound());
    for (std::vector<std::string> args :
         {std::vector<std::string>{"send", File(), "--address", "127.0.0.1"},
          std::vector<std::string>{"grey", "--address", "127.0.0.1", "--controllers", "1"}}) {
        args.insert(args.begin(), LUMAGRID_CLI);
        const ProcessResult r = RunProcess(args);
        EXPECT_EQ(r.exitCode, 2) << args[1];
        EXPECT_NE(r.err.find("cannot bind 127.0.0.1:21570: Address already in use"), std::string::npos)
            << r.err;
    }
}

// The application's side of a taken port: the document's real endpoint cannot bind, the operator gets
// the fixed message, and nothing streams.

TEST_F(CliFaults, TheApplicationSaysThePortIsTaken) {
    TakenPort taken("127.0.0.1", 21570);
    ASSERT_TRUE(taken.bound());
    CLumagridDoc doc; // the real UDP endpoint
    RecordingViews views;
    doc.AttachViews(&views, {true, true, true, true});
    ASSERT_TRUE(doc.LoadWiring(File()));
    EXPECT_EQ(doc.OpenNetwork("127.0.0.1"), -2);
    EXPECT_EQ(views.TakeMessages(), std::vector<std::string>{std::string(kTextNetworkError)});
    EXPECT_FALSE(doc.engine.networkOpen);
    doc.AttachViews(nullptr, {});
}

TEST_F(CliFaults, AnAddressOfNoAdapterHereIsRefusedByTheApplication) {
    CLumagridDoc doc;
    RecordingViews views;
    doc.AttachViews(&views, {true, true, true, true});
    EXPECT_EQ(doc.OpenNetwork("10.255.255.1"), -2);
    EXPECT_EQ(views.TakeMessages(), std::vector<std::string>{std::string(kTextNetworkError)});
    EXPECT_NE(doc.engine.LastEndpointError().find("Cannot assign requested address"), std::string::npos)
        << doc.engine.LastEndpointError();
    doc.AttachViews(nullptr, {});
}

// In a namespace of its own whose loopback is down, the address exists but no datagram can leave: every
// send fails, as on a machine whose cable was pulled. Nothing can reach any network from there.
ProcessResult InDeadNamespace(std::vector<std::string> args) {
    args.insert(args.begin(), LUMAGRID_CLI);
    args.insert(args.begin(), ::geteuid() == 0 ? "-n" : "-rn");
    args.insert(args.begin(), "/usr/bin/unshare");
    return RunProcess(args);
}

TEST_F(CliFaults, EveryDatagramFailingIsAFailureNotASuccess) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"send", File(), "--address", "127.0.0.1", "--passes", "3"},
          std::vector<std::string>{"grey", "--address", "127.0.0.1", "--controllers", "2", "--passes",
                                   "3"}}) {
        const ProcessResult r = InDeadNamespace(args);
        if (r.exitCode == 127 || r.err.find("unshare:") != std::string::npos)
            GTEST_SKIP() << "no private network namespace here: " << r.err;
        // The sender kept trying at its period: the three passes ran, and each of their datagrams failed.
        EXPECT_EQ(r.exitCode, 1) << args[0] << ": " << r.err;
        EXPECT_NE(r.err.find("datagrams could not be sent: Network is unreachable"), std::string::npos)
            << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace
} // namespace lumagrid::testing

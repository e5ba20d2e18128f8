// The output endpoint: a non-blocking UDP socket bound to the chosen adapter's address and port 21570,
// sending to the multicast group. No multicast option is set: a socket bound to an adapter's address
// sends its multicast from that adapter. The socket is connected to the group when the system has a
// route for it, so that the route is looked up once and not for every datagram; a pass's datagrams go
// to the system in one sendmmsg call.
#include "datagram_sink.h"
#include "errno_text.h"
#include "wire_format.h"

#include <algorithm>
#include <arpa/inet.h>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace lumagrid::engine {
namespace {

class UdpMulticastSink final : public DatagramSink {
public:
    UdpMulticastSink(int fd, sockaddr_in destination, bool connected)
        : fd_(fd), destination_(destination), connected_(connected) {}
    ~UdpMulticastSink() override { ::close(fd_); }
    UdpMulticastSink(const UdpMulticastSink&) = delete;
    UdpMulticastSink& operator=(const UdpMulticastSink&) = delete;

    long Send(std::span<const std::uint8_t> bytes) override {
        const ssize_t n = ::sendto(fd_, bytes.data(), bytes.size(), 0,
                                   reinterpret_cast<const sockaddr*>(&destination_), sizeof destination_);
        if (n > 0)
            return static_cast<long>(n);
        lastErrno_ = n < 0 ? errno : 0;
        return -1;
    }
    std::size_t SendMany(std::span<const std::span<const std::uint8_t>> datagrams) override {
        constexpr std::size_t kAtOnce = 64;
        std::array<mmsghdr, kAtOnce> messages{};
        std::array<iovec, kAtOnce> pieces{};
        const std::size_t count = std::min(datagrams.size(), kAtOnce);
        for (std::size_t i = 0; i < count; ++i) {
            // The system only reads the bytes.
            pieces[i] = {const_cast<std::uint8_t*>(datagrams[i].data()), datagrams[i].size()};
            msghdr& header = messages[i].msg_hdr;
            header.msg_iov = &pieces[i];
            header.msg_iovlen = 1;
            if (!connected_) {
                header.msg_name = &destination_;
                header.msg_namelen = sizeof destination_;
            }
        }
        const int n = ::sendmmsg(fd_, messages.data(), static_cast<unsigned>(count), 0);
        if (n > 0)
            return static_cast<std::size_t>(n);
        lastErrno_ = n < 0 ? errno : 0;
        return 0;
    }
    std::string LastError() const override {
        return lastErrno_ != 0 ? ErrnoText(lastErrno_) : std::string("nothing was sent");
    }

private:
    int fd_;
    sockaddr_in destination_;
    bool connected_;
    int lastErrno_ = 0;
};

std::unique_ptr<DatagramSink> OpenUdp(const std::string& address, std::string& error) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(wire::kLocalPort);
    if (::inet_pton(AF_INET, address.c_str(), &local.sin_addr) != 1) {
        error = "\"" + address + "\" is not an IPv4 address";
        return nullptr;
    }
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = std::string("cannot create a UDP socket: ") + ErrnoText(errno);
        return nullptr;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        error = "cannot bind " + address + ":" + std::to_string(wire::kLocalPort) + ": " + ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    // The kernel caps both at its configured maximum; a smaller buffer only means more retries.
    int size = wire::kSocketBufferBytes;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);

    sockaddr_in group{};
    group.sin_family = AF_INET;
    group.sin_port = htons(wire::kGroupPort);
    ::inet_pton(AF_INET, wire::kGroupAddress, &group.sin_addr);
    // Without a route to the group now, the socket stays unconnected and names the group in every
    // send, whose failures are then counted and said as before.
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&group), sizeof group) == 0;
    return std::make_unique<UdpMulticastSink>(fd, group, connected);
}

} // namespace

EndpointOpener UdpMulticastOpener() {
    return OpenUdp;
}

} // namespace lumagrid::engine

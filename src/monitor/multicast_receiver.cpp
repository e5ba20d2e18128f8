/*
 * Opens the UDP socket, joins the multicast group and passes datagrams to a handler on a separate
 * thread. Open does the socket setup and hands back an object that owns the descriptor; Start
 * launches Run, which sleeps in poll and then drains the socket with non-blocking reads, giving
 * the handler each datagram with its sender and read time. Two atomics link the threads:
 * `running_`, which Stop clears before it joins, and `drops_`, the kernel's drop count.
 */
#include "multicast_receiver.h"

#include "engine/errno_text.h"
#include "engine/wire_format.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace lumagrid::monitor {

namespace wire = engine::wire;

namespace {

// Reads errno, so nothing that may change errno can come between the failed call and this one.
std::string Reason(const char* what) {
    return std::string(what) + ": " + engine::ErrnoText(errno);
}

} // namespace

std::unique_ptr<MulticastReceiver> MulticastReceiver::Open(const std::string& interfaceAddress,
                                                           std::string& error) {
    in_addr local{};
    if (inet_pton(AF_INET, interfaceAddress.c_str(), &local) != 1) {
        error = "not an IPv4 address: " + interfaceAddress;
        return nullptr;
    }
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        error = Reason("socket");
        return nullptr;
    }
    // The reason is built before close, which may set errno itself.
    auto fail = [&](const char* what) {
        error = Reason(what);
        close(fd);
        return nullptr;
    };
    const int on = 1;
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0)
        return fail("SO_REUSEADDR");
    // A large frame arrives as a burst of several megabytes. As root the buffer may exceed rmem_max;
    // otherwise the kernel caps the request.
    const int wanted = wire::kSocketBufferBytes;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &wanted, sizeof wanted) != 0)
        setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &wanted, sizeof wanted);
    // Ask for the count of datagrams dropped for want of buffer with every datagram.
    setsockopt(fd, SOL_SOCKET, SO_RXQ_OVFL, &on, sizeof on);

    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_port = htons(wire::kGroupPort);
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return fail("bind 0.0.0.0:20823");
    // The membership, not the bind address, picks the interface; on Linux a socket bound to a
    // unicast address would get no group datagrams.
    ip_mreq membership{};
    inet_pton(AF_INET, wire::kGroupAddress, &membership.imr_multiaddr);
    membership.imr_interface = local;
    if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof membership) != 0)
        return fail("joining 224.1.1.1");

    int granted = 0;
    socklen_t grantedSize = sizeof granted;
    // Linux doubles the requested size for its own bookkeeping and reports the doubled value, so a
    // request of 4 MiB granted in full reads as 8 MiB.
    getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &granted, &grantedSize);
    return std::unique_ptr<MulticastReceiver>(new MulticastReceiver(fd, granted));
}

MulticastReceiver::MulticastReceiver(int fd, int receiveBufferBytes)
    : fd_(fd), receiveBufferBytes_(receiveBufferBytes) {}

// The thread must be gone before the descriptor is closed, since Run polls and reads `fd_`.
MulticastReceiver::~MulticastReceiver() {
    Stop();
    close(fd_);
}

void MulticastReceiver::Start(Handler handler) {
    Start(ArrivalHandler(
        [h = std::move(handler)](std::span<const std::uint8_t> datagram, const Arrival&) { h(datagram); }));
}

void MulticastReceiver::Start(ArrivalHandler handler) {
    if (thread_.joinable())
        return;
    // Set before the thread exists: Run would return at once if it found the flag still false.
    running_ = true;
    thread_ = std::thread([this, h = std::move(handler)]() mutable { Run(std::move(h)); });
}

void MulticastReceiver::Stop() {
    running_ = false;
    if (thread_.joinable())
        thread_.join();
}

void MulticastReceiver::Run(ArrivalHandler handler) {
    // Room for any UDP datagram over IPv4, so that an oversized one arrives whole and is reported with
    // its real length.
    std::vector<std::uint8_t> buffer(65536);
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(std::uint32_t))];
    while (running_.load()) {
        pollfd wait{fd_, POLLIN, 0};
        // A short poll period bounds how long Stop waits.
        if (poll(&wait, 1, 50) <= 0)
            continue;
        for (;;) {
            iovec io{buffer.data(), buffer.size()};
            sockaddr_in from{};
            // Rebuilt for each read, because recvmsg overwrites the name and control lengths with
            // what it filled in.
            msghdr message{};
            message.msg_name = &from;
            message.msg_namelen = sizeof from;
            message.msg_iov = &io;
            message.msg_iovlen = 1;
            message.msg_control = control;
            message.msg_controllen = sizeof control;
            const ssize_t got = recvmsg(fd_, &message, MSG_DONTWAIT);
            if (got < 0)
                break;
            for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
                if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SO_RXQ_OVFL) {
                    std::uint32_t dropped = 0;
                    std::memcpy(&dropped, CMSG_DATA(c), sizeof dropped);
                    // The kernel's figure is a running total for this socket, so it replaces the
                    // stored value instead of being added.
                    drops_.store(dropped, std::memory_order_relaxed);
                }
            }
            Arrival arrival;
            arrival.time = std::chrono::steady_clock::now();
            if (message.msg_namelen >= sizeof from && from.sin_family == AF_INET)
                arrival.source = {ntohl(from.sin_addr.s_addr), ntohs(from.sin_port)};
            const auto length = std::min(static_cast<std::size_t>(got), buffer.size());
            // The span points into `buffer`, which the next read overwrites: a handler that needs
            // the bytes later must copy them.
            handler(std::span<const std::uint8_t>(buffer.data(), length), arrival);
            // Lets Stop end a drain that a steady stream could otherwise keep going.
            if (!running_.load())
                break;
        }
    }
}

} // namespace lumagrid::monitor

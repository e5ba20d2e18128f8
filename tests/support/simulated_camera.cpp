/*
 * Plays the lights and the camera at once, on two threads. The receiver's callback decodes
 * datagrams into frames, reads the colour each plan light was sent and appends it with its arrival
 * time to a history. The server thread takes one HTTP client at a time and, for each picture,
 * looks up the colours of `latency` ago, passes them through the as-built wiring, renders them and
 * sends a JPEG. The history and the first frame, guarded by lock_, carry the data between the two.
 * Start has to succeed before url() is useful, as the port is not known earlier.
 */
#include "simulated_camera.h"

#include "engine/output_engine.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace lumagrid::camera::testing {
namespace {

bool SendAll(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // With MSG_NOSIGNAL a client that has hung up gives an error here; without it SIGPIPE
        // would end the whole test process.
        const ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        // send may accept part of the data: if 200 of 500 bytes went out, the next round offers
        // the other 300.
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool SendText(int fd, const std::string& text) {
    return SendAll(fd, text.data(), text.size());
}

} // namespace

SimulatedCamera::SimulatedCamera(const lumagrid::testing::WiringSpec& spec, AsBuilt built, View view,
                                 CameraBehaviour behaviour)
    : plan_(PlanOf(spec)), built_(std::move(built)), view_(std::move(view)), behaviour_(behaviour) {
    // The camera's rendering stays on its own thread: no OpenCV thread pool beside the check.
    cv::setNumThreads(0);
    lumagrid::testing::TempDir dir;
    lumagrid::testing::WriteWiringFile(dir.File("seen.lpx"), spec);
    engine::OutputEngine engine;
    // Declared after the engine, so the lock is released before the engine that owns it is
    // destroyed.
    std::scoped_lock guard(engine.lock);
    engine.LoadLayout(dir.File("seen.lpx").string());
    mapper_ = std::make_unique<monitor::FrameMapper>(engine.width(), engine.height(), engine.controllers());
}

SimulatedCamera::~SimulatedCamera() {
    // The flag goes first, since Serve and Stream loop on it and the join waits for both. The
    // listener is closed last, after the thread that polls it has ended. Each step checks its own
    // member, so this also works after a Start that failed halfway or was not called.
    running_ = false;
    if (server_.joinable()) {
        server_.join();
    }
    if (receiver_) {
        receiver_->Stop();
    }
    if (listener_ >= 0) {
        ::close(listener_);
    }
}

bool SimulatedCamera::Start(std::string& error) {
    receiver_ = monitor::MulticastReceiver::Open("127.0.0.1", error);
    if (!receiver_) {
        return false;
    }
    receiver_->Start([this](std::span<const std::uint8_t> datagram) { Receive(datagram); });
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in `address` is still 0, which lets the system pick a free one; getsockname then
    // reads back which it was.
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 4) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        error = std::string("cannot listen: ") + std::strerror(errno);
        return false;
    }
    port_ = ntohs(address.sin_port);
    // Set before the thread exists: Serve would otherwise find it false and return at once.
    running_ = true;
    server_ = std::thread([this] { Serve(); });
    return true;
}

std::string SimulatedCamera::url() const {
    return "http://127.0.0.1:" + std::to_string(port_) + "/video";
}

void SimulatedCamera::Receive(std::span<const std::uint8_t> datagram) {
    if (!decoder_.Feed(datagram)) {
        return;
    }
    mapper_->Map(decoder_.frame(), mapped_);
    // What each light of the file was sent, read back through the file's own channel map.
    State state{std::chrono::steady_clock::now(), std::vector<LightColor>(plan_.lights.size())};
    for (std::size_t i = 0; i < plan_.lights.size(); ++i) {
        const PlanLight& l = plan_.lights[i];
        // The image is stored row by row: in a grid 32 wide, the light at x 3, y 2 is pixel 2 * 32
        // + 3 = 67, times the bytes per pixel.
        const std::size_t at = (static_cast<std::size_t>(l.y) * static_cast<std::size_t>(mapped_.width) +
                                static_cast<std::size_t>(l.x)) *
                               pixel::kBytes;
        state.sent[i] =
            ReadPixel(std::span<const std::uint8_t, pixel::kBytes>(mapped_.image.data() + at, pixel::kBytes));
    }
    // Locked after the mapping and reading are done, so the server thread waits just for the
    // bookkeeping.
    std::scoped_lock guard(lock_);
    // Kept apart from the history, which drops its oldest entries and so loses the first frame
    // once more than 200 have come.
    if (first_.empty()) {
        first_ = state.sent;
    }
    history_.push_back(std::move(state));
    while (history_.size() > 200) {
        history_.pop_front();
    }
}

std::vector<LightColor> SimulatedCamera::SentAt(std::chrono::steady_clock::time_point when) const {
    std::scoped_lock guard(lock_);
    // Entries are in order of arrival, so the first match from the back is the newest one not
    // later than `when`: with frames at 0, 20 and 40 ms, asking for 30 gives the one at 20. If all
    // are later, or none has come, every light is dark.
    for (auto it = history_.rbegin(); it != history_.rend(); ++it) {
        if (it->at <= when) {
            return it->sent;
        }
    }
    return std::vector<LightColor>(plan_.lights.size(), 0);
}

std::vector<LightColor> SimulatedCamera::FirstSent() const {
    std::scoped_lock guard(lock_);
    return first_;
}

std::vector<LightColor> SimulatedCamera::LastSent() const {
    std::scoped_lock guard(lock_);
    return history_.empty() ? std::vector<LightColor>{} : history_.back().sent;
}

void SimulatedCamera::Serve() {
    while (running_) {
        pollfd p{listener_, POLLIN, 0};
        // The short timeout bounds how long an idle server takes to notice that running_ was
        // cleared.
        if (::poll(&p, 1, 50) != 1) {
            continue;
        }
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            continue;
        }
        Stream(client);
        ::close(client);
    }
}

void SimulatedCamera::Stream(int client) {
    // The request head: read until its empty line (or give up after a second).
    std::string request;
    char buffer[1024];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 8192) {
        pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, 1000) != 1) {
            return;
        }
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        request.append(buffer, static_cast<std::size_t>(n));
    }
    if (behaviour_.serves == CameraBehaviour::Serves::WebPage) {
        SendText(client,
                 "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n\r\n<html><body>IP camera</body></html>");
        return;
    }
    if (!SendText(client, "HTTP/1.0 200 OK\r\nContent-Type: multipart/x-mixed-replace; boundary=camframe\r\n"
                          "Cache-Control: no-cache\r\n\r\n")) {
        return;
    }
    // An integer division, so fps must not be 0; 30 gives 33333 microseconds.
    const auto period = std::chrono::microseconds(1000000 / behaviour_.fps);
    auto next = std::chrono::steady_clock::now();
    for (int picture = 1; running_; ++picture) {
        std::this_thread::sleep_until(next);
        // Counted from the planned time, not from now, so the time spent rendering does not add up
        // and slow the stream.
        next += period;
        if (behaviour_.stopAfter > 0 && picture > behaviour_.stopAfter) {
            continue; // silent, the connection left open
        }
        // Skipped pictures still use up their number: dropEvery 3 sends 1, 2, 4, 5, 7, and
        // dropEvery 5 with stopAfter 10 sends eight pictures in all.
        if (behaviour_.dropEvery > 0 && picture % behaviour_.dropEvery == 0) {
            continue;
        }
        std::vector<std::uint8_t> jpeg;
        if (behaviour_.serves == CameraBehaviour::Serves::Garbage) {
            // The part keeps correct headers and length, so the client fails at decoding the
            // picture, not at reading the stream.
            jpeg.assign(500, 0x42);
        } else {
            const auto sent = SentAt(std::chrono::steady_clock::now() - behaviour_.latency);
            const cv::Mat shot = Render(plan_, view_, built_.Glow(sent), static_cast<std::uint64_t>(picture));
            cv::imencode(".jpg", shot, jpeg, {cv::IMWRITE_JPEG_QUALITY, 90});
        }
        const std::string head =
            "--camframe\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(jpeg.size()) +
            "\r\n\r\n";
        if (!SendText(client, head) || !SendAll(client, jpeg.data(), jpeg.size()) ||
            !SendText(client, "\r\n")) {
            return;
        }
    }
}

} // namespace lumagrid::camera::testing

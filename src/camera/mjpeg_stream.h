#pragma once

#include "camera/camera_source.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::camera {

// Reads an HTTP response that carries a multipart/x-mixed-replace stream (the MJPEG of IP cameras) as
// it arrives, and hands out the parts' bodies. Bounded: a response head or part head longer than
// kMaxHeadBytes, or a part longer than kMaxPartBytes, is refused, so a hostile server cannot make it
// hold more. Parts are found by their Content-Length when they give one, else by the next boundary.
class MultipartReader {
public:
    static constexpr std::size_t kMaxHeadBytes = std::size_t{16} * 1024;
    static constexpr std::size_t kMaxPartBytes = std::size_t{16} * 1024 * 1024;

    // Takes the next received bytes. false, with the reason in error(), once the stream breaks the
    // format; everything after that is refused too.
    bool Feed(std::span<const std::uint8_t> bytes);
    // The next complete part's body, if one is ready.
    std::optional<std::vector<std::uint8_t>> TakePart();

    const std::string& error() const { return error_; }
    const std::string& boundary() const { return boundary_; }

private:
    enum class State { ResponseHead, PartHead, Body, Failed };
    bool Step();
    bool StepResponseHead();
    bool StepPartHead();
    bool StepBody();
    bool Fail(std::string reason);

    State state_ = State::ResponseHead;
    std::vector<std::uint8_t> buffer_;
    std::string boundary_; // with its leading "--"
    std::optional<std::size_t> partLength_;
    std::size_t scanned_ = 0; // bytes of a part without length already searched for the boundary
    std::vector<std::vector<std::uint8_t>> parts_;
    std::string error_;
};

// The parts of "http://HOST[:PORT]/PATH". false when the URL is not of that form.
struct HttpUrl {
    std::string host;
    std::uint16_t port = 80;
    std::string path = "/";
};
bool ParseHttpUrl(const std::string& url, HttpUrl& out, std::string& error);

// An MJPEG stream over HTTP on a plain TCP socket (IPv4).
std::unique_ptr<CameraSource> OpenMjpegStream(const std::string& url, std::string& error);

} // namespace lumagrid::camera

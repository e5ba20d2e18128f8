/*
 * Opens an MJPEG stream over plain HTTP and turns its bytes into decoded pictures. OpenMjpegStream
 * parses the URL, connects, sends the request and hands the socket to an MjpegStream, whose Next
 * alternates between taking a finished part from its MultipartReader and feeding that reader what
 * the socket delivers. The reader is a state machine: the response head once, then part head and
 * body in turn, and a failure is final. Its steps share one buffer and cut off the front of it as
 * they consume it, so whatever is left over waits there for the next step or the next read.
 */
#include "camera/mjpeg_stream.h"

#include "engine/errno_text.h"

#include <opencv2/imgcodecs.hpp>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <string_view>

namespace lumagrid::camera {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char above 127 can be. The length stays the same, so an offset found in the result also
// fits the original text.
std::string Lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

// A CR is removed at the back only: it is what remains of a CR LF line end once Lines has split at
// the LF.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Where a head (lines up to an empty line) ends in `bytes` from `from`: the index after the empty line,
// if it has arrived. Lines end with CR LF or a bare LF.
std::optional<std::size_t> HeadEnd(const std::vector<std::uint8_t>& bytes, std::size_t from) {
    // For "A\r\n\r\n" the LF at index 2 is followed by CR LF, so the result is 5. If the bytes
    // stop between the two line ends, nothing matches yet and the caller tries again when more
    // have arrived.
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') {
            continue;
        }
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            return i + 2;
        }
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') {
            return i + 3;
        }
    }
    return std::nullopt;
}

// The lines of a head, without their line ends.
std::vector<std::string_view> Lines(std::string_view head) {
    std::vector<std::string_view> lines;
    while (!head.empty()) {
        const auto end = head.find('\n');
        // The views point into the caller's bytes, so they are valid only until those bytes move.
        // The empty line that closes a head comes out as an empty entry.
        lines.push_back(Trim(head.substr(0, end)));
        if (end == std::string_view::npos) {
            break;
        }
        head.remove_prefix(end + 1);
    }
    return lines;
}

// The value of header `name` (lower case) among `lines`, if present.
std::optional<std::string_view> Header(const std::vector<std::string_view>& lines, std::string_view name) {
    for (const std::string_view line : lines) {
        const auto colon = line.find(':');
        // The split is at the first colon, so a value may contain colons itself. If a header is
        // repeated, the first one wins.
        if (colon != std::string_view::npos && Lower(Trim(line.substr(0, colon))) == name) {
            return Trim(line.substr(colon + 1));
        }
    }
    return std::nullopt;
}

// Gives the index of the first match at or after `from`, or npos. An empty `what` counts as not
// found, and a `from` past the end is clamped so that the iterator stays in range.
std::size_t Find(const std::vector<std::uint8_t>& bytes, std::string_view what, std::size_t from) {
    if (what.empty() || bytes.size() < what.size()) {
        return std::string_view::npos;
    }
    const auto it = std::search(bytes.begin() + static_cast<std::ptrdiff_t>(std::min(from, bytes.size())),
                                bytes.end(), what.begin(), what.end());
    return it == bytes.end() ? std::string_view::npos : static_cast<std::size_t>(it - bytes.begin());
}

std::string_view Text(const std::vector<std::uint8_t>& bytes, std::size_t begin, std::size_t end) {
    // A view, not a copy: it must not be used after the buffer is erased from or grown.
    return {reinterpret_cast<const char*>(bytes.data()) + begin, end - begin};
}

} // namespace

// Returns false so that a step can fail and end Feed's loop in one statement. Parts that were
// already complete stay available to TakePart.
bool MultipartReader::Fail(std::string reason) {
    state_ = State::Failed;
    error_ = std::move(reason);
    buffer_.clear();
    return false;
}

bool MultipartReader::Feed(std::span<const std::uint8_t> bytes) {
    if (state_ == State::Failed) {
        return false;
    }
    buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    // One read may complete several heads and bodies, so the steps run until one of them needs
    // more bytes or fails.
    while (Step()) {
    }
    return state_ != State::Failed;
}

// One step of the reader on what is buffered; true when it made progress and may make more.
bool MultipartReader::Step() {
    switch (state_) {
    case State::ResponseHead:
        return StepResponseHead();
    case State::PartHead:
        return StepPartHead();
    case State::Body:
        return StepBody();
    case State::Failed:
        return false;
    }
    return false;
}

// The response head: a 200 answer that serves a multipart stream, and the boundary between its parts.
bool MultipartReader::StepResponseHead() {
    const auto end = HeadEnd(buffer_, 0);
    if (!end) {
        // An incomplete head is no error until it passes the limit; false then just means that
        // more bytes are needed.
        return buffer_.size() > kMaxHeadBytes ? Fail("the camera's response head is too long") : false;
    }
    // The limit is checked again because a long head can arrive whole in one Feed, without ever
    // having been seen incomplete.
    if (*end > kMaxHeadBytes) {
        return Fail("the camera's response head is too long");
    }
    const auto lines = Lines(Text(buffer_, 0, *end));
    const std::string_view status = lines.empty() ? std::string_view{} : lines[0];
    const auto space = status.find(' ');
    // In "HTTP/1.0 200 OK" the first space is at 8, so the status code is compared from index 9.
    if (!status.starts_with("HTTP/1.") || space == std::string_view::npos ||
        !status.substr(space + 1).starts_with("200")) {
        return Fail("the camera answered \"" + std::string(status.substr(0, 80)) + "\", not 200 OK");
    }
    const std::string type = Lower(Header(lines, "content-type").value_or(""));
    if (!type.starts_with("multipart/x-mixed-replace")) {
        return Fail("the camera serves \"" + type.substr(0, 80) +
                    "\", not an MJPEG stream (multipart/x-mixed-replace)");
    }
    // The type was lowered to compare it, but a boundary is case sensitive, so its text is taken
    // from the unlowered header. The offset found in `type` holds for both, and 9 is the length of
    // "boundary=".
    const std::string original(Header(lines, "content-type").value_or(""));
    const auto at = type.find("boundary=");
    if (at == std::string::npos) {
        return Fail("the camera's stream names no boundary");
    }
    std::string_view boundary = std::string_view(original).substr(at + 9);
    // Further parameters after a semicolon are cut off before the quotes are removed: `"frame";
    // x=1` gives `frame`.
    boundary = Trim(boundary.substr(0, boundary.find(';')));
    if (boundary.size() >= 2 && boundary.front() == '"' && boundary.back() == '"') {
        boundary = boundary.substr(1, boundary.size() - 2);
    }
    // An empty boundary could never be found by Find, and the stream would stall without an error.
    if (boundary.empty() || boundary.size() > 200) {
        return Fail("the camera's stream names no usable boundary");
    }
    // Servers differ in whether the lines carry "--" before the declared boundary; looking for the
    // declared text alone finds both.
    boundary_ = std::string(boundary);
    // Bytes after the head already belong to the first part and must stay. `lines` and `boundary`
    // may be views into what is erased or moved here, so boundary_ had to be copied before.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*end));
    state_ = State::PartHead;
    return true;
}

// A part head: a JPEG picture follows, of the length given if any.
bool MultipartReader::StepPartHead() {
    const std::size_t at = Find(buffer_, boundary_, 0);
    if (at == std::string_view::npos) {
        // Whatever precedes a boundary is preamble: keep only what could be the start of one.
        if (buffer_.size() > kMaxHeadBytes) {
            // The last bytes are kept, as many as the boundary is long, because a boundary may
            // have arrived in part.
            buffer_.erase(buffer_.begin(), buffer_.end() - static_cast<std::ptrdiff_t>(boundary_.size()));
        }
        return false;
    }
    // The search starts at the boundary, so an empty line in the bytes before it, such as the CR
    // LF that follows a body, is not taken for the end of this head.
    const auto end = HeadEnd(buffer_, at);
    if (!end) {
        return buffer_.size() - at > kMaxHeadBytes ? Fail("a part head of the camera's stream is too long")
                                                   : false;
    }
    if (*end - at > kMaxHeadBytes) {
        return Fail("a part head of the camera's stream is too long");
    }
    const auto lines = Lines(Text(buffer_, at, *end));
    // A part that names no type is accepted as JPEG; whether it is one shows when Next decodes it.
    const std::string type = Lower(Header(lines, "content-type").value_or("image/jpeg"));
    if (!type.starts_with("image/jpeg") && !type.starts_with("image/jpg")) {
        return Fail("the camera sends \"" + type.substr(0, 80) + "\" pictures, not JPEG");
    }
    // Cleared first, so that the length of the previous part is not applied to one that gives
    // none.
    partLength_.reset();
    if (const auto length = Header(lines, "content-length")) {
        std::size_t n = 0;
        const auto [ptr, ec] = std::from_chars(length->data(), length->data() + length->size(), n);
        // The whole value must be a number: "12x" stops before its end and an empty value does not
        // parse, and both are refused.
        if (ec != std::errc{} || ptr != length->data() + length->size()) {
            return Fail("a part of the camera's stream has a bad length");
        }
        // Refused here, before the body is waited for, because StepBody buffers up to this length
        // without checking it again.
        if (n > kMaxPartBytes) {
            return Fail("a picture of the camera's stream is larger than 16 MiB");
        }
        partLength_ = n;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(*end));
    state_ = State::Body;
    return true;
}

// A part's body: the picture, up to its length or to the next boundary.
bool MultipartReader::StepBody() {
    std::size_t length = 0;
    if (partLength_) {
        if (buffer_.size() < *partLength_) {
            return false;
        }
        length = *partLength_;
    } else {
        // Search only what arrived since the last search (and a boundary's length before it), so
        // that a large picture arriving in small pieces costs its length, not its square.
        const std::size_t from = scanned_ > boundary_.size() ? scanned_ - boundary_.size() : 0;
        const std::size_t next = Find(buffer_, boundary_, from);
        if (next == std::string_view::npos) {
            // With a boundary of 5 bytes and 1000 bytes searched, the next search starts at 995,
            // so a boundary split between two reads is still found.
            scanned_ = buffer_.size();
            return buffer_.size() > kMaxPartBytes
                       ? Fail("a picture of the camera's stream is larger than 16 MiB")
                       : false;
        }
        // The count refers to positions in this part's buffer, so the next part has to start from
        // zero.
        scanned_ = 0;
        // The body ends before the line that carries the boundary (CR LF and any "--" of it). A JPEG
        // ends with FF D9, so none of those bytes belong to it.
        length = next;
        // For a picture followed by "\r\n--frame", `next` points at the "f"; the loop steps back
        // over the dashes, LF and CR and stops right after the D9.
        while (length > 0 &&
               (buffer_[length - 1] == '-' || buffer_[length - 1] == '\n' || buffer_[length - 1] == '\r')) {
            --length;
        }
    }
    parts_.emplace_back(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(length));
    // With a length, just the body goes; the line end after it is skipped by StepPartHead as bytes
    // before the boundary.
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(partLength_ ? length : 0));
    // Without a length the boundary stays in the buffer for the next part head.
    if (!partLength_) {
        // This finds the same place as the search above, since nothing has been erased in between.
        // Erasing up to it drops the picture with its trailing line end and dashes and puts the
        // boundary at the front.
        const std::size_t next = Find(buffer_, boundary_, 0);
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(next));
    }
    // Only the newest pictures matter; a reader that falls behind keeps a few.
    if (parts_.size() > 4) {
        // The oldest goes first, so the remaining four are still in order of arrival.
        parts_.erase(parts_.begin());
    }
    state_ = State::PartHead;
    return true;
}

// Hands out the oldest waiting part and gives up ownership of its bytes.
std::optional<std::vector<std::uint8_t>> MultipartReader::TakePart() {
    if (parts_.empty()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> part = std::move(parts_.front());
    parts_.erase(parts_.begin());
    return part;
}

bool ParseHttpUrl(const std::string& url, HttpUrl& out, std::string& error) {
    std::string_view rest(url);
    if (!rest.starts_with("http://")) {
        error = "camera \"" + url + "\" is neither http://HOST:PORT/PATH nor /dev/videoN";
        return false;
    }
    rest.remove_prefix(7);
    const auto slash = rest.find('/');
    const std::string_view authority = rest.substr(0, slash);
    out.path = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    const auto colon = authority.rfind(':');
    out.host = std::string(authority.substr(0, colon));
    out.port = 80;
    if (colon != std::string_view::npos) {
        const std::string_view port = authority.substr(colon + 1);
        unsigned value = 0;
        const auto [ptr, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The whole text after the colon must be a number, so "cam:" and "cam:80x" are refused as
        // well as 0 and 65536.
        if (ec != std::errc{} || ptr != port.data() + port.size() || value < 1 || value > 65535) {
            error = "camera \"" + url + "\" has a bad port";
            return false;
        }
        out.port = static_cast<std::uint16_t>(value);
    }
    // Host and path are pasted into the request text, where a space or line break would change its
    // structure. Refusing "@" rules out URLs with a user name.
    if (out.host.empty() || out.host.find_first_of(" @\r\n") != std::string::npos ||
        out.path.find_first_of(" \r\n") != std::string::npos) {
        error = "camera \"" + url + "\" has no usable host or path";
        return false;
    }
    return true;
}

namespace {

// The socket of one stream; closed with the object.
class MjpegStream : public CameraSource {
public:
    // Takes over `fd`; copying is deleted because two objects would close the same descriptor.
    MjpegStream(int fd, std::string url) : fd_(fd), url_(std::move(url)) {}
    ~MjpegStream() override { ::close(fd_); }
    MjpegStream(const MjpegStream&) = delete;
    MjpegStream& operator=(const MjpegStream&) = delete;

    // Waiting parts are handed out before the clock is checked or the socket is read, so a picture
    // that is ready is returned even with a zero timeout. The deadline is fixed once per call:
    // bytes that trickle in do not extend it. An unfinished part stays in reader_ for the next
    // call.
    bool Next(CameraFrame& frame, std::chrono::milliseconds timeout, std::string& error) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            if (auto part = reader_.TakePart()) {
                // Taken when the part leaves the reader and before decoding, so decoding time is
                // not included, but time spent waiting in the reader is.
                frame.arrived = std::chrono::steady_clock::now();
                frame.picture = cv::imdecode(*part, cv::IMREAD_COLOR);
                if (frame.picture.empty()) {
                    error = "the camera at " + url_ + " sent a picture that is not a JPEG";
                    return false;
                }
                return true;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                error = "the camera at " + url_ + " sent no picture for " + std::to_string(timeout.count()) +
                        " ms";
                return false;
            }
            pollfd p{fd_, POLLIN, 0};
            const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) {
                error = "reading the camera at " + url_ + ": " + engine::ErrnoText(errno);
                return false;
            }
            // A timeout or an interrupted wait goes round again, where the deadline decides
            // whether to give up.
            if (ready <= 0) {
                continue;
            }
            const ssize_t n = ::recv(fd_, chunk_.data(), chunk_.size(), 0);
            if (n == 0) {
                error = "the camera at " + url_ + " closed the stream";
                return false;
            }
            if (n < 0) {
                // The socket is non-blocking, so a read can find nothing even after poll reported
                // it ready; that is no error.
                if (errno == EINTR || errno == EAGAIN) {
                    continue;
                }
                error = "reading the camera at " + url_ + ": " + engine::ErrnoText(errno);
                return false;
            }
            if (!reader_.Feed(std::span(chunk_.data(), static_cast<std::size_t>(n)))) {
                error = reader_.error() + " (" + url_ + ")";
                return false;
            }
        }
    }

private:
    int fd_;
    std::string url_;
    MultipartReader reader_;
    // One receive buffer of 64 KiB, kept for the life of the stream instead of being allocated for
    // every read.
    std::vector<std::uint8_t> chunk_ = std::vector<std::uint8_t>(std::size_t{64} * 1024);
};

// Limits the wait for the connection, and also each single wait in SendAll.
constexpr int kConnectTimeoutMs = 3000;

// Returns a connected, non-blocking socket that the caller must close, or -1 with `error` set.
// Only the first address found is tried.
int Connect(const HttpUrl& url, std::string& error) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string port = std::to_string(url.port);
    if (const int rc = ::getaddrinfo(url.host.c_str(), port.c_str(), &hints, &found); rc != 0) {
        error = "cannot find camera host " + url.host + ": " + ::gai_strerror(rc);
        return -1;
    }
    sockaddr_in address{};
    // Copied out so that the list can be freed at once; the AF_INET hint makes the entry a
    // sockaddr_in.
    std::copy_n(reinterpret_cast<const std::uint8_t*>(found->ai_addr), sizeof address,
                reinterpret_cast<std::uint8_t*>(&address));
    ::freeaddrinfo(found);
    // Non-blocking, so that connect returns at once and poll can bound the wait.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "cannot make a socket: " + engine::ErrnoText(errno);
        return -1;
    }
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    if (rc != 0 && errno == EINPROGRESS) {
        pollfd p{fd, POLLOUT, 0};
        rc = ::poll(&p, 1, kConnectTimeoutMs);
        // Stays in place when poll runs out of time, so that case is reported as a timeout. A
        // writable socket only means the attempt has ended; SO_ERROR tells whether it succeeded.
        int soError = ETIMEDOUT;
        socklen_t length = sizeof soError;
        if (rc == 1) {
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &soError, &length);
        }
        // Puts the result where a direct failure of connect leaves it, so one message below serves
        // both.
        errno = soError;
        rc = soError == 0 ? 0 : -1;
    }
    if (rc != 0) {
        error = "cannot reach the camera at " + url.host + ":" + port + ": " + engine::ErrnoText(errno);
        ::close(fd);
        return -1;
    }
    return fd;
}

bool SendAll(int fd, std::string_view text) {
    while (!text.empty()) {
        pollfd p{fd, POLLOUT, 0};
        if (::poll(&p, 1, kConnectTimeoutMs) != 1) {
            return false;
        }
        // MSG_NOSIGNAL turns writing to a closed connection into an error return; otherwise
        // SIGPIPE could end the process.
        const ssize_t n = ::send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (n < 0 && errno != EINTR && errno != EAGAIN) {
            return false;
        }
        // send may accept just a part of the text; the rest goes out in the next round, and after
        // an interruption nothing is removed.
        text.remove_prefix(n > 0 ? static_cast<std::size_t>(n) : 0);
    }
    return true;
}

} // namespace

// Returns null with `error` set when the stream cannot be opened. The answer is not read here, so
// a refusal such as a 404 shows up in the first call of Next.
std::unique_ptr<CameraSource> OpenMjpegStream(const std::string& url, std::string& error) {
    HttpUrl parts;
    if (!ParseHttpUrl(url, parts, error)) {
        return nullptr;
    }
    const int fd = Connect(parts, error);
    if (fd < 0) {
        return nullptr;
    }
    // HTTP/1.0: the answer comes without chunked transfer coding, the stream as it is.
    const std::string request = "GET " + parts.path + " HTTP/1.0\r\nHost: " + parts.host + ":" +
                                std::to_string(parts.port) + "\r\nAccept: multipart/x-mixed-replace\r\n\r\n";
    if (!SendAll(fd, request)) {
        error = "cannot send the request to the camera at " + url + ": " + engine::ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    // From here on the stream owns the socket and closes it.
    return std::make_unique<MjpegStream>(fd, url);
}

} // namespace lumagrid::camera

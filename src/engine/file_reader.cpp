#include "file_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumagrid::engine {
namespace {

// Closes the descriptor when the read ends, however it ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

const char* KindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "a directory";
    if (S_ISFIFO(mode))
        return "a named pipe";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Reads up to `count` bytes at the descriptor's position into `out`; the count read, or -1.
long ReadSome(int fd, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::read(fd, out + done, count - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return static_cast<long>(done);
}

} // namespace

FileReadResult ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::size_t head,
                               FileHeadCheck check) {
    FileReadResult result;
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer forever. The kind is checked
    // on the open descriptor, so nothing can swap the file between the check and the read.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        result.error = "cannot open " + path + ": " + std::strerror(errno);
        return result;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        result.error = "cannot read " + path + ": " + std::strerror(errno);
        return result;
    }
    if (!S_ISREG(info.st_mode)) {
        result.error = path + " is " + KindOf(info.st_mode) + ", not a file";
        return result;
    }
    const auto size = static_cast<std::uint64_t>(info.st_size);
    const std::size_t headBytes = static_cast<std::size_t>(std::min<std::uint64_t>(head, size));
    std::vector<std::uint8_t> bytes(headBytes);
    const long headRead = ReadSome(fd.get(), bytes.data(), headBytes);
    if (headRead < 0) {
        result.error = "cannot read " + path + ": " + std::strerror(errno);
        return result;
    }
    bytes.resize(static_cast<std::size_t>(headRead));
    if (check != nullptr) {
        result.error = check(bytes, size);
        if (!result.error.empty())
            return result;
    }
    if (size > maxBytes) {
        result.error = path + " holds " + std::to_string(size) + " bytes, more than the " +
                       std::to_string(maxBytes) + " such a file can have";
        return result;
    }
    // The size may change while we read: read what is there, never past maxBytes.
    bytes.resize(static_cast<std::size_t>(size));
    const long rest = ReadSome(fd.get(), bytes.data() + headRead, bytes.size() - static_cast<std::size_t>(headRead));
    if (rest < 0) {
        result.error = "cannot read " + path + ": " + std::strerror(errno);
        return result;
    }
    bytes.resize(static_cast<std::size_t>(headRead + rest));
    result.ok = true;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace lumagrid::engine

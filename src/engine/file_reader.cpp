/*
 * Opens a path for reading, refuses whatever is not a regular file or is too large, and reads it
 * by position. Open passes the descriptor from a local guard to the RegularFile once its kind is
 * known, so every early return closes it. ReadAt then serves the head check, callers that read in
 * windows, and ReadRegularFile, which opens and reads in one call. Failures come back as text in
 * `error` with an empty result.
 */
#include "file_reader.h"

#include "errno_text.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace lumagrid::engine {
namespace {

// Closes a descriptor that has not yet been handed to a RegularFile, however the open ends.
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
    // Leaves -1 behind, so the destructor does not close a descriptor that now has another owner.
    int release() { return std::exchange(fd_, -1); }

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

std::string CannotRead(const std::string& path, int error) {
    return "cannot read " + path + ": " + ErrnoText(error);
}

} // namespace

std::optional<RegularFile> RegularFile::Open(const std::string& path, std::uint64_t maxBytes,
                                             std::string& error, std::size_t head, FileHeadCheck check) {
    // O_NONBLOCK: opening a named pipe would otherwise wait for a writer forever. The kind is checked
    // on the open descriptor, so nothing can swap the file between the check and the read.
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) {
        error = "cannot open " + path + ": " + ErrnoText(errno);
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) {
        error = CannotRead(path, errno);
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode)) {
        error = path + " is " + KindOf(info.st_mode) + ", not a file";
        return std::nullopt;
    }
    // From here `file` owns the descriptor, and its destructor closes it on the refusals below.
    RegularFile file(fd.release(), path, static_cast<std::uint64_t>(info.st_size));
    if (check != nullptr) {
        // The minimum is taken in 64 bits before narrowing: a head of 512 on a 100-byte file gives
        // a 100-byte buffer.
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min<std::uint64_t>(head, file.size_)));
        const auto got = file.ReadAt(0, bytes, error);
        if (!got)
            return std::nullopt;
        // The file may have shrunk since fstat, so the check sees only bytes that were really
        // read.
        bytes.resize(*got);
        error = check(bytes, file.size_);
        if (!error.empty())
            return std::nullopt;
    }
    // Tested after the head check, whose reason therefore wins when both would refuse. A size
    // equal to maxBytes passes.
    if (file.size_ > maxBytes) {
        error = path + " holds " + std::to_string(file.size_) + " bytes, more than the " +
                std::to_string(maxBytes) + " such a file can have";
        return std::nullopt;
    }
    return file;
}

RegularFile::~RegularFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

// The source is left with -1, so the descriptor is closed once, by the new owner.
RegularFile::RegularFile(RegularFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)), size_(other.size_) {}

std::optional<std::size_t> RegularFile::ReadAt(std::uint64_t pos, std::span<std::uint8_t> out,
                                               std::string& error) const {
    std::size_t done = 0;
    while (done < out.size()) {
        // pread may return fewer bytes than asked: for 10 bytes, a first read of 4 makes the next
        // ask for 6 at pos + 4.
        const ssize_t n = ::pread(fd_, out.data() + done, out.size() - done, static_cast<off_t>(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            error = CannotRead(path_, errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    return done;
}

FileReadResult ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::size_t head,
                               FileHeadCheck check) {
    FileReadResult result;
    std::optional<RegularFile> file = RegularFile::Open(path, maxBytes, result.error, head, check);
    if (!file)
        return result;
    // The size may change while we read: read what is there, never past maxBytes.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file->size()));
    const auto got = file->ReadAt(0, bytes, result.error);
    if (!got)
        return result;
    // Drops the zero-filled tail if the file shrank; bytes appended since the open are not read.
    bytes.resize(*got);
    result.ok = true;
    result.bytes = std::move(bytes);
    return result;
}

} // namespace lumagrid::engine

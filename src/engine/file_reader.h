#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lumagrid::engine {

// What a whole-file read gives: the bytes, or why there are none.
struct FileReadResult {
    bool ok = false;
    std::vector<std::uint8_t> bytes;
    std::string error; // for people: what the path is and why it cannot be read
};

// Checks the first bytes of a file and its size before the rest is read, so that a file that is plainly
// not what was asked for costs no more than its head. Returns an empty text to go on, or the reason.
using FileHeadCheck = std::string (*)(std::span<const std::uint8_t> head, std::uint64_t fileSize);

// A regular file opened for reading and checked: what is not a regular file (a directory, a named
// pipe, a device) is refused without waiting on it, a file larger than maxBytes is refused before it is
// read, and `head` bytes (or the whole file when shorter) go to `check` first. A reader that walks a
// large file from front to back reads it through ReadAt a window at a time, so the whole file is
// never held; everyone else reads it whole with ReadRegularFile. Owns its descriptor; one thread at a
// time.
class RegularFile {
public:
    static std::optional<RegularFile> Open(const std::string& path, std::uint64_t maxBytes,
                                           std::string& error, std::size_t head = 0,
                                           FileHeadCheck check = nullptr);
    ~RegularFile();
    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&&) = delete;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    const std::string& path() const { return path_; }
    // The size the file had when it was opened; it may change while it is read.
    std::uint64_t size() const { return size_; }
    // Reads up to out.size() bytes at `pos`: the count read (short only at the file's end), or nullopt
    // with `error` saying why the file cannot be read.
    std::optional<std::size_t> ReadAt(std::uint64_t pos, std::span<std::uint8_t> out,
                                      std::string& error) const;

private:
    RegularFile(int fd, std::string path, std::uint64_t size)
        : fd_(fd), path_(std::move(path)), size_(size) {}

    int fd_ = -1;
    std::string path_;
    std::uint64_t size_ = 0;
};

// The one way files are read whole: frame images, grey-level buffers, anything a tool loads at once.
// The same checks as RegularFile::Open. Safe on any thread.
FileReadResult ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::size_t head = 0,
                               FileHeadCheck check = nullptr);

} // namespace lumagrid::engine

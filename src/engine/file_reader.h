#pragma once

#include <cstdint>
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

// The one way files are read whole: wiring files, frame images, grey-level buffers. Refuses what is not
// a regular file (a directory, a named pipe, a device) without waiting on it, and refuses a file larger
// than maxBytes before reading it. `head` bytes (or the whole file when shorter) go to `check` first.
// Safe on any thread.
FileReadResult ReadRegularFile(const std::string& path, std::uint64_t maxBytes, std::size_t head = 0,
                               FileHeadCheck check = nullptr);

} // namespace lumagrid::engine

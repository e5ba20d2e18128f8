#include "errno_text.h"

#include <cstring>

namespace lumagrid::engine {
namespace {

// strerror_r comes in two forms, and the C library chooses which one a program sees: the GNU one returns
// the text (which may lie outside the buffer), the POSIX one fills the buffer and returns 0 or an error.
[[maybe_unused]] const char* TextOf(const char* returned, const char* /*buffer*/) {
    return returned;
}
[[maybe_unused]] const char* TextOf(int returned, const char* buffer) {
    return returned == 0 ? buffer : nullptr;
}

} // namespace

std::string ErrnoText(int error) {
    char buffer[256] = {};
    const char* text = TextOf(strerror_r(error, buffer, sizeof buffer), buffer);
    return text != nullptr ? std::string(text) : "Unknown error " + std::to_string(error);
}

} // namespace lumagrid::engine

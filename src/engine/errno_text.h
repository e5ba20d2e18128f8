#pragma once

#include <string>

namespace lumagrid::engine {

// The system's text for an errno value ("Address already in use"). It keeps no shared buffer, unlike
// strerror, so any thread may call it: the sender thread, the monitor's receiver and the windows all
// report system errors.
std::string ErrnoText(int error);

} // namespace lumagrid::engine

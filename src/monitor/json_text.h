#pragma once

#include <cstdio>
#include <string>

namespace lumagrid::monitor {

// `text` as a JSON string literal, quotes included: the monitor's JSON carries messages and problems
// that may hold any byte a datagram or a file name brought.
inline std::string JsonString(const std::string& text) {
    std::string out = "\"";
    for (char ch : text) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(ch));
                out += escaped;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

} // namespace lumagrid::monitor

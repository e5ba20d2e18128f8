/*
 * Formats a datagram's sender as dotted IPv4 text with its port.
 */
#include "datagram_source.h"

namespace lumagrid::monitor {

std::string SourceText(const DatagramSource& source) {
    if (!source.known())
        return "unknown";
    // Highest byte first: 0x0A000001 starts with 10; the 32-bit address needs no mask after >> 24.
    return std::to_string(source.address >> 24) + "." + std::to_string((source.address >> 16) & 0xFF) + "." +
           std::to_string((source.address >> 8) & 0xFF) + "." + std::to_string(source.address & 0xFF) + ":" +
           std::to_string(source.port);
}

} // namespace lumagrid::monitor

/*
 * Filters the --remote option out of the command line and parses its value. TakeRemoteOption moves
 * the other arguments together and hands each value to ParseRemoteEndpoint, which writes error
 * only on failure.
 */
#include "remote/remote_option.h"

#include <charconv>
#include <cstring>

namespace lumagrid::remote {

std::optional<RemoteEndpoint> ParseRemoteEndpoint(const std::string& text, std::string& error) {
    RemoteEndpoint endpoint;
    std::string portText = text;
    // Without a colon the whole text is the port and the address stays null: "8020" is enough.
    if (const auto colon = text.rfind(':'); colon != std::string::npos) {
        const QString address = QString::fromStdString(text.substr(0, colon));
        // Four dotted numbers: the system's parser would also take "1.2.3" or "1" as an address.
        if (address.count(u'.') != 3 || !endpoint.address.setAddress(address) ||
            endpoint.address.protocol() != QAbstractSocket::IPv4Protocol) {
            error = "--remote: '" + text.substr(0, colon) + "' is not an IPv4 address";
            return std::nullopt;
        }
        portText = text.substr(colon + 1);
    }
    unsigned port = 0;
    const char* end = portText.data() + portText.size();
    const auto [rest, code] = std::from_chars(portText.data(), end, port);
    // from_chars stops at the first character that is no digit, so rest != end refuses "80x"; a
    // leading space or plus sign fails too.
    if (portText.empty() || code != std::errc() || rest != end || port < 1 || port > 65535) {
        error = "--remote: '" + portText + "' is not a port number (1-65535)";
        return std::nullopt;
    }
    endpoint.port = static_cast<quint16>(port);
    return endpoint;
}

std::optional<RemoteEndpoint> TakeRemoteOption(int& argc, char** argv, bool& found, std::string& error) {
    found = false;
    std::optional<RemoteEndpoint> endpoint;
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const char* argument = argv[i];
        std::string value;
        if (std::strcmp(argument, "--remote") == 0) {
            found = true;
            if (i + 1 >= argc) {
                error = "--remote needs [ADDR:]PORT";
                continue;
            }
            value = argv[++i];
        } else if (std::strncmp(argument, "--remote=", 9) == 0) {
            found = true;
            value = argument + 9;
        } else {
            // kept never passes i, so no unread argument is overwritten.
            argv[kept++] = argv[i];
            continue;
        }
        endpoint = ParseRemoteEndpoint(value, error);
    }
    argc = kept;
    // Keeps the array null-terminated at its new, possibly shorter length.
    argv[argc] = nullptr;
    // The last value wins, but one bad value spoils them all. The caller must pass error in empty.
    return error.empty() ? endpoint : std::nullopt;
}

} // namespace lumagrid::remote

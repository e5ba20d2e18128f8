#pragma once

#include <QHostAddress>
#include <QString>

#include <optional>
#include <string>

namespace lumagrid::remote {

// Where `lumagrid --remote [ADDR:]PORT` asks the server to listen.
struct RemoteEndpoint {
    QHostAddress address; // null: the output adapter's address
    quint16 port = 0;
};

// Reads "[ADDR:]PORT" (ADDR an IPv4 address, PORT 1 … 65535). nullopt, with `error` saying why, for
// anything else.
std::optional<RemoteEndpoint> ParseRemoteEndpoint(const std::string& text, std::string& error);

// Takes "--remote VALUE" or "--remote=VALUE" out of the command line, so that the rest goes on to the
// program's other options. `found` tells whether it was given; `error` is set for a bad or missing
// value. argc and argv are rewritten in place.
std::optional<RemoteEndpoint> TakeRemoteOption(int& argc, char** argv, bool& found, std::string& error);

} // namespace lumagrid::remote

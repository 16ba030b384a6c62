#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly::order::net {

// A server as configured: "host" or "host:port".
struct ServerAddress {
    std::string host;
    std::uint16_t port = 0;
};

// Parses "host[:port]"; throws std::invalid_argument with a readable text for an empty host, a bad port or
// control characters.
[[nodiscard]] ServerAddress parseServerAddress(std::string_view text, std::uint16_t defaultPort);

// TESSALY_WEB_SERVER / TESSALY_FTP_SERVER, else the build-time defaults; ports 80 and 21 unless given.
[[nodiscard]] ServerAddress webServerAddress();
[[nodiscard]] ServerAddress ftpServerAddress();

}  // namespace tessaly::order::net

/*
 * Parses server addresses and picks the web and FTP servers from environment variables or
 * build-time defaults. parseServerAddress rejects control characters and URL-like characters
 * before it splits host from port, accepts bracketed IPv6 literals, and keeps the default port
 * when none is written.
 */
#include "order/net/service_address.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace tessaly::order::net {

namespace {

bool hasControlCharacter(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // Bytes below 0x20 and DEL count as control characters; bytes of 0x80 and above pass.
        if (byte < 0x20 || byte == 0x7f) {
            return true;
        }
    }
    return false;
}

std::uint16_t parsePort(std::string_view portText, std::string_view whole) {
    unsigned value = 0;
    const char* first = portText.data();
    const char* last = portText.data() + portText.size();
    const auto [end, error] = std::from_chars(first, last, value);
    // from_chars refuses a sign or a leading space, and the end check refuses trailing text, so
    // "host:" and "host:+21" fail while "host:080" gives 80.
    if (portText.empty() || error != std::errc{} || end != last || value == 0 || value > 65535) {
        throw std::invalid_argument("Invalid port in server address \"" + std::string(whole) + "\"");
    }
    return static_cast<std::uint16_t>(value);
}

ServerAddress addressFromEnvironment(const char* variable, const char* buildDefault, std::uint16_t defaultPort) {
    const char* configured = std::getenv(variable);
    // A variable that is set but empty counts as unset, and a build default that does not parse
    // throws just as a configured value would.
    if (configured != nullptr && *configured != '\0') {
        return parseServerAddress(configured, defaultPort);
    }
    return parseServerAddress(buildDefault, defaultPort);
}

}  // namespace

ServerAddress parseServerAddress(std::string_view text, std::uint16_t defaultPort) {
    if (hasControlCharacter(text)) {
        throw std::invalid_argument("Server address contains a control character");
    }
    if (text.find_first_of(" /\\?#@") != std::string_view::npos) {
        throw std::invalid_argument("Invalid server address \"" + std::string(text) + "\"");
    }
    ServerAddress address;
    address.port = defaultPort;
    std::string_view rest;
    if (!text.empty() && text.front() == '[') {
        // Bracketed IPv6 literal: "[::1]" or "[::1]:8080".
        const auto close = text.find(']');
        if (close == std::string_view::npos) {
            throw std::invalid_argument("Invalid server address \"" + std::string(text) + "\"");
        }
        // The bracket contents are not checked as IPv6 here; "[]" gives an empty host and is
        // refused below.
        address.host = std::string(text.substr(1, close - 1));
        rest = text.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            throw std::invalid_argument("Invalid server address \"" + std::string(text) + "\"");
        }
    } else {
        // Without brackets the first colon splits the text, so "::1" gives an empty host and
        // "a:b:c" gives the port text "b:c", which is refused.
        const auto colon = text.find(':');
        address.host = std::string(text.substr(0, colon));
        if (colon != std::string_view::npos) {
            rest = text.substr(colon);
        }
    }
    if (address.host.empty()) {
        throw std::invalid_argument("Server address \"" + std::string(text) + "\" names no host");
    }
    if (!rest.empty()) {
        // `rest` starts with ':', which substr(1) drops before parsing.
        address.port = parsePort(rest.substr(1), text);
    }
    return address;
}

ServerAddress webServerAddress() {
    return addressFromEnvironment("TESSALY_WEB_SERVER", TESSALY_DEFAULT_WEB_SERVER, 80);
}

ServerAddress ftpServerAddress() {
    return addressFromEnvironment("TESSALY_FTP_SERVER", TESSALY_DEFAULT_FTP_SERVER, 21);
}

}  // namespace tessaly::order::net

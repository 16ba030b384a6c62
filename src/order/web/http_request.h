#pragma once

#include <string>
#include <string_view>

#include "order/net/service_address.h"

namespace tessaly::order::web {

// Request-side protocol text of the web client, kept apart from the transport.

// The target as it goes on the wire: every "\" becomes "/", and the first "#" and all after it are dropped.
// Nothing is percent-encoded here: query values come encoded already (percentEncode), so neither is in them.
[[nodiscard]] std::string normalizeRequestTarget(std::string_view target);

// True when the text holds a CR, LF or NUL, which must never reach a request line or a header.
[[nodiscard]] bool hasUnsafeRequestCharacter(std::string_view text);

// The Host header value: the host, followed by ":port" only when the port is not 80.
[[nodiscard]] std::string hostHeaderValue(const net::ServerAddress& server);

// The whole GET request: request line, then Content-Type, Host, Accept and User-Agent in that order, then a
// Cookie header when cookieHeader is not empty, then the blank line. The target must already be normalized and
// start with "/". Throws UnsafeRequestError when the target or a header value holds a CR, LF or NUL.
[[nodiscard]] std::string formatGetRequest(const net::ServerAddress& server,
                                           std::string_view target,
                                           std::string_view cookieHeader);

}  // namespace tessaly::order::web

/*
 * Builds the text of a GET request apart from the transport. The target is cut at "#" and its
 * backslashes become slashes. The target, Host value and Cookie value are checked for CR, LF and
 * NUL, and the request is assembled with a fixed header set. formatGetRequest checks for unsafe
 * characters before the leading-slash rule, so a target that fails both raises UnsafeRequestError.
 */
#include "order/web/http_request.h"

#include "order/web/http_error.h"

namespace tessaly::order::web {

std::string normalizeRequestTarget(std::string_view target) {
    // With no "#", find gives npos and substr keeps the whole target.
    std::string result(target.substr(0, target.find('#')));
    for (char& c : result) {
        if (c == '\\') {
            c = '/';
        }
    }
    return result;
}

bool hasUnsafeRequestCharacter(std::string_view text) {
    // The length 3 is given explicitly so that the NUL is part of the set; a plain literal would
    // end just before it.
    return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

std::string hostHeaderValue(const net::ServerAddress& server) {
    // An IPv6 literal needs its brackets back in the Host header.
    std::string host = server.host.find(':') != std::string::npos ? "[" + server.host + "]" : server.host;
    if (server.port != 80) {
        host += ':' + std::to_string(server.port);
    }
    return host;
}

std::string formatGetRequest(const net::ServerAddress& server, std::string_view target, std::string_view cookieHeader) {
    if (hasUnsafeRequestCharacter(target)) {
        throw UnsafeRequestError("요청 주소에 줄바꿈이나 NUL 문자가 있어 보낼 수 없습니다");
    }
    // An empty target or one like "page" without a leading "/" is refused.
    if (target.empty() || target.front() != '/') {
        throw HttpError("요청 주소가 올바르지 않습니다: \"" + std::string(target) + "\"");
    }
    const std::string host = hostHeaderValue(server);
    if (hasUnsafeRequestCharacter(host) || hasUnsafeRequestCharacter(cookieHeader)) {
        throw UnsafeRequestError("요청 머리글에 줄바꿈이나 NUL 문자가 있어 보낼 수 없습니다");
    }
    std::string request;
    // The fixed headers fit within about 160 bytes, so the request usually needs no further
    // allocation.
    request.reserve(160 + target.size() + cookieHeader.size());
    request.append("GET ").append(target).append(" HTTP/1.1\r\n");
    request.append("Content-Type: text/html\r\n");
    request.append("Host: ").append(host).append("\r\n");
    request.append("Accept: text/html, */*\r\n");
    request.append("User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n");
    if (!cookieHeader.empty()) {
        request.append("Cookie: ").append(cookieHeader).append("\r\n");
    }
    request.append("\r\n");
    return request;
}

}  // namespace tessaly::order::web

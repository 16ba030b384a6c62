#pragma once

#include <stdexcept>
#include <string>

namespace tessaly::order::web {

// A web request that brought no usable answer: a transport failure, a time-out, a reply that was too large or
// malformed, or a status other than 2xx. The text is meant for the user ("Connection refused",
// "HTTP/1.1 500 Internal Server Error").
class HttpError : public std::runtime_error {
   public:
    explicit HttpError(const std::string& text) : std::runtime_error(text) {}
};

// A request that was refused before anything was sent, because its target or a header value holds a CR, LF or
// NUL that would let it break out of its line on the wire.
class UnsafeRequestError : public HttpError {
   public:
    explicit UnsafeRequestError(const std::string& text) : HttpError(text) {}
};

}  // namespace tessaly::order::web

/*
 * Percent-encodes every byte except the RFC 3986 unreserved ones, one byte at a time.
 */
#include "order/web/percent_encoding.h"

namespace tessaly::order::web {

namespace {

bool isUnreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

}  // namespace

std::string percentEncode(std::string_view value) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(value.size());
    for (char c : value) {
        // The unsigned cast keeps bytes above 0x7f in range for the shifts and the table lookup.
        const auto byte = static_cast<unsigned char>(c);
        if (isUnreserved(byte)) {
            encoded.push_back(c);
        } else {
            encoded.push_back('%');
            // High nibble first, then low: a space (0x20) becomes "%20".
            encoded.push_back(kHex[byte >> 4]);
            encoded.push_back(kHex[byte & 0x0f]);
        }
    }
    return encoded;
}

}  // namespace tessaly::order::web

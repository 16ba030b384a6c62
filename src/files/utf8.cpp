#include "files/utf8.h"

#include <cstddef>

namespace tessaly::files {

namespace {

constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD in UTF-8

// The well-formed UTF-8 sequence starting at bytes[at], or, when there is none, its longest start that could
// still have become one (at least one byte).
struct Utf8Scan {
    std::size_t length;
    bool valid;
};

Utf8Scan scanUtf8(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    if (lead < 0x80) {
        return {1, true};
    }
    std::size_t length = 0;
    // The allowed range of the second byte; the later ones are always 80..BF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;   // no overlong forms
        high = lead == 0xED ? 0x9F : 0xBF;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;   // no overlong forms
        high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    } else {
        return {1, false};
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (at + k >= bytes.size()) {
            return {k, false};
        }
        const auto c = static_cast<unsigned char>(bytes[at + k]);
        if (k == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) {
            return {k, false};
        }
    }
    return {length, true};
}

}  // namespace

bool isUtf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Scan scan = scanUtf8(bytes, at);
        if (!scan.valid) {
            return false;
        }
        at += scan.length;
    }
    return true;
}

std::string utf8WithReplacements(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size() + 8);
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Scan scan = scanUtf8(bytes, at);
        if (scan.valid) {
            text.append(bytes.substr(at, scan.length));
        } else {
            text += kReplacement;
        }
        at += scan.length;
    }
    return text;
}

}  // namespace tessaly::files

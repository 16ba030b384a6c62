/*
 * Keeps arbitrary bytes in JSON. jsonText stores valid UTF-8 as a JSON string, and anything else
 * as a one-member object whose bytes member holds lower-case hex. bytesOfJsonText reverses either
 * form and throws invalid_argument for any other shape.
 */
#include "files/json_text.h"

#include <stdexcept>

#include "files/utf8.h"

namespace tessaly::files {

namespace {

constexpr char kBytesKey[] = "bytes";

int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    // Upper-case digits are refused, matching the lower-case kHex that jsonText writes.
    return -1;
}

}  // namespace

nlohmann::json jsonText(std::string_view bytes) {
    if (isUtf8(bytes)) {
        return std::string(bytes);
    }
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        hex += kHex[byte >> 4];
        hex += kHex[byte & 0x0F];
    }
    return nlohmann::json{{kBytesKey, std::move(hex)}};
}

std::string bytesOfJsonText(const nlohmann::json& value) {
    if (value.is_string()) {
        return value.get<std::string>();
    }
    // Only an object of exactly one member, named bytes, counts; an extra member makes the value
    // not a text.
    const auto hexValue = value.is_object() && value.size() == 1 ? value.find(kBytesKey) : value.end();
    if (hexValue == value.end() || !hexValue->is_string()) {
        throw std::invalid_argument("is not a text");
    }
    const std::string& hex = hexValue->get_ref<const std::string&>();
    if (hex.size() % 2 != 0) {
        throw std::invalid_argument("has an odd number of hex digits");
    }
    std::string bytes;
    bytes.reserve(hex.size() / 2);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = hexDigit(hex[i]);
        const int low = hexDigit(hex[i + 1]);
        if (high < 0 || low < 0) {
            throw std::invalid_argument("holds a character that is not a lower-case hex digit");
        }
        // For example, the pair '9','f' gives 9 * 16 + 15 = 159.
        bytes += static_cast<char>(high * 16 + low);
    }
    return bytes;
}

}  // namespace tessaly::files

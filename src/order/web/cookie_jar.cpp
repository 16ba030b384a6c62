/*
 * Keeps the cookies a server sets, as an ordered list of name and value pairs, and writes them
 * back as one Cookie header. storeFromSetCookie takes only the first name=value pair of a
 * Set-Cookie value and trims blanks around it. It rejects the pair when either side holds a
 * control byte or ";". It reads the attributes only to find a Max-Age of zero or less, which
 * erases the cookie. Otherwise it replaces the value in place or appends a new pair, so
 * cookieHeader keeps the order in which the cookies were first set.
 */
#include "order/web/cookie_jar.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace tessaly::order::web {

namespace {

// Only spaces and tabs are trimmed; any other byte at either end stays part of the text.
std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

bool isCookieSafe(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        // A ";" would split the pair into two in the Cookie header, and control bytes or DEL would
        // break the header line.
        return byte < 0x20 || byte == 0x7f || c == ';';
    });
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// True when the attributes after the first ";" carry Max-Age with a value of zero or less.
bool expiresNow(std::string_view attributes) {
    while (!attributes.empty()) {
        // Each pass takes the text up to the next ";" as one attribute; when no ";" is left, the
        // whole rest is the last attribute and the loop ends after it.
        const auto end = attributes.find(';');
        const std::string_view attribute = trimBlanks(attributes.substr(0, end));
        attributes = end == std::string_view::npos ? std::string_view{} : attributes.substr(end + 1);
        const auto equals = attribute.find('=');
        if (equals == std::string_view::npos ||
            !equalsIgnoringCase(trimBlanks(attribute.substr(0, equals)), "max-age")) {
            continue;
        }
        const std::string_view value = trimBlanks(attribute.substr(equals + 1));
        long long seconds = 0;
        const auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
        // The number must fill the whole value, so "0" and "-1" remove the cookie while "0abc", ""
        // or a number too large for long long keep it.
        if (error == std::errc{} && ptr == value.data() + value.size() && seconds <= 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

void CookieJar::storeFromSetCookie(std::string_view headerValue) {
    const auto semicolon = headerValue.find(';');
    const std::string_view pair = headerValue.substr(0, semicolon);
    const auto equals = pair.find('=');
    if (equals == std::string_view::npos) {
        return;
    }
    const std::string_view name = trimBlanks(pair.substr(0, equals));
    const std::string_view value = trimBlanks(pair.substr(equals + 1));
    if (name.empty() || !isCookieSafe(name) || !isCookieSafe(value) || name.find('=') != std::string_view::npos) {
        return;
    }
    // Names are compared byte for byte, so "SID" and "sid" are kept as two cookies.
    const auto found = std::find_if(mCookies.begin(), mCookies.end(), [&](const auto& c) { return c.first == name; });
    // A value with no ";" has no attributes, and the cookie is stored.
    const bool remove = semicolon != std::string_view::npos && expiresNow(headerValue.substr(semicolon + 1));
    if (remove) {
        if (found != mCookies.end()) {
            mCookies.erase(found);
        }
    } else if (found != mCookies.end()) {
        // Updating in place keeps the cookie's first position in the header.
        found->second = std::string(value);
    } else {
        mCookies.emplace_back(std::string(name), std::string(value));
    }
}

std::string CookieJar::cookieHeader() const {
    std::string header;
    for (const auto& [name, value] : mCookies) {
        // The separator goes only between pairs, so one cookie gives "a=1" and an empty jar gives
        // an empty string.
        if (!header.empty()) {
            header += "; ";
        }
        header += name;
        header += '=';
        header += value;
    }
    return header;
}

}  // namespace tessaly::order::web

#include "file_uri.h"

#include <optional>
#include <string>
#include <vector>

namespace tessaly::browse {

namespace {

// Letters and digits are tested by plain ASCII ranges, which depend on no locale. Bytes at or
// above 0x80 fall through to the list lookup, which holds only ASCII, so they are always escaped.
bool staysInPath(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // GLib's table for paths: the unreserved marks and the sub-delimiters it allows, but not ';'.
    static constexpr std::string_view kKept = "!$&'()*+,-./:=@_~";
    // c goes back to char for the lookup: 0xC3 matches nothing in kKept and gives false, while '~'
    // is found and stays.
    return kKept.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string fileUri(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    // Three bytes per input byte covers the worst case, where every byte becomes %XX.
    uri.reserve(uri.size() + absolutePath.size() * 3);
    for (char ch : absolutePath) {
        const auto c = static_cast<unsigned char>(ch);
        if (staysInPath(c)) {
            uri += ch;
        } else {
            uri += '%';
            // High nibble first, then low: a space (0x20) gives "%20" and byte 0xE9 gives "%E9".
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri;
}

std::string canonicalFilePath(std::string_view path, std::string_view currentFolder) {
    std::string joined;
    // Only a leading '/' marks the path as absolute. Anything else, the empty path included, goes
    // after currentFolder and a '/', so "" against "/home" resolves to "/home".
    if (!path.empty() && path.front() == '/') {
        joined = path;
    } else {
        joined.reserve(currentFolder.size() + 1 + path.size());
        joined += currentFolder;
        joined += '/';
        joined += path;
    }
    // Holds for "//x" and "//" but not for "///x", which collapses to one slash like any other run
    // of separators.
    const bool twoSlashes =
        joined.size() >= 2 && joined[0] == '/' && joined[1] == '/' && (joined.size() == 2 || joined[2] != '/');
    std::vector<std::string_view> parts;
    const std::string_view all(joined);
    std::size_t start = 0;
    // Using <= lets the loop see the empty piece after a trailing '/', which is then dropped.
    // "/a/./b/../c" splits into "", "a", ".", "b", "..", "c" and leaves parts {a, c}.
    while (start <= all.size()) {
        std::size_t end = all.find('/', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view part = all.substr(start, end - start);
        if (part == "..") {
            // A ".." with nothing before it is dropped, so "/../x" gives "/x".
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    // The parts are views into joined, which lives until the function returns.
    std::string result = twoSlashes ? "/" : "";
    for (const std::string_view part : parts) {
        result += '/';
        result += part;
    }
    // Nothing left means the root: "/a/.." gives "/", and "//a/.." keeps its two slashes as "//".
    if (result.empty() || result == "/") {
        result = twoSlashes ? "//" : "/";
    }
    return result;
}

namespace {

// Accepts both letter cases. -1 marks a non-hex character, which callers test with >= 0.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The path of one file URI, or nothing.
std::optional<std::string> pathOfFileUri(std::string_view uri) {
    constexpr std::string_view kScheme = "file://";
    if (uri.size() < kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) {
        return std::nullopt;
    }
    uri.remove_prefix(kScheme.size());
    const std::size_t slash = uri.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view host = uri.substr(0, slash);
    // The comparison is exact, so "LOCALHOST" counts as another machine.
    if (!host.empty() && host != "localhost") {
        return std::nullopt;  // another machine's file
    }
    const std::string_view encoded = uri.substr(slash);
    std::string path;
    path.reserve(encoded.size());
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        // i + 2 < size makes sure both hex digits exist. A "%4" at the end, or "%zz", falls to the
        // next branch and rejects the whole URI.
        if (encoded[i] == '%' && i + 2 < encoded.size() && hexValue(encoded[i + 1]) >= 0 &&
            hexValue(encoded[i + 2]) >= 0) {
            path.push_back(static_cast<char>(hexValue(encoded[i + 1]) * 16 + hexValue(encoded[i + 2])));
            i += 2;
        } else if (encoded[i] == '%' || encoded[i] == '?' || encoded[i] == '#') {
            return std::nullopt;  // a broken escape, or a query or fragment no file has
        } else {
            path.push_back(encoded[i]);
        }
    }
    // A decoded %00 would end the path early wherever it is used as a C string, so such a URI
    // gives nothing.
    if (path.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return path;
}

}  // namespace

std::vector<std::string> pathsFromUriList(std::string_view uriList) {
    std::vector<std::string> paths;
    while (!uriList.empty()) {
        // Lines are split on LF alone. A final line without a newline is still read, because the
        // rest then becomes empty and ends the loop.
        const std::size_t end = uriList.find('\n');
        std::string_view line = uriList.substr(0, end);
        uriList = end == std::string_view::npos ? std::string_view() : uriList.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // Blank and '#' lines are skipped before decoding. Leading blanks are not trimmed, so "
        // #x" goes on as a URI and is refused for lacking the scheme.
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // URIs that do not decode are dropped without a trace. The paths that remain keep the
        // list's order.
        if (std::optional<std::string> path = pathOfFileUri(line)) {
            paths.push_back(std::move(*path));
        }
    }
    return paths;
}

}  // namespace tessaly::browse

#include "file_uri.h"

#include <vector>

namespace tessaly::browse {

namespace {

bool staysInPath(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    // GLib's table for paths: the unreserved marks and the sub-delimiters it allows, but not ';'.
    static constexpr std::string_view kKept = "!$&'()*+,-./:=@_~";
    return kKept.find(static_cast<char>(c)) != std::string_view::npos;
}

}  // namespace

std::string fileUri(std::string_view absolutePath) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    uri.reserve(uri.size() + absolutePath.size() * 3);
    for (char ch : absolutePath) {
        const auto c = static_cast<unsigned char>(ch);
        if (staysInPath(c)) {
            uri += ch;
        } else {
            uri += '%';
            uri += kHex[c >> 4];
            uri += kHex[c & 0x0F];
        }
    }
    return uri;
}

std::string canonicalFilePath(std::string_view path, std::string_view currentFolder) {
    std::string joined;
    if (!path.empty() && path.front() == '/') {
        joined = path;
    } else {
        joined.reserve(currentFolder.size() + 1 + path.size());
        joined += currentFolder;
        joined += '/';
        joined += path;
    }
    const bool twoSlashes =
        joined.size() >= 2 && joined[0] == '/' && joined[1] == '/' && (joined.size() == 2 || joined[2] != '/');
    std::vector<std::string_view> parts;
    const std::string_view all(joined);
    std::size_t start = 0;
    while (start <= all.size()) {
        std::size_t end = all.find('/', start);
        if (end == std::string_view::npos) {
            end = all.size();
        }
        const std::string_view part = all.substr(start, end - start);
        if (part == "..") {
            if (!parts.empty()) {
                parts.pop_back();
            }
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string result = twoSlashes ? "/" : "";
    for (const std::string_view part : parts) {
        result += '/';
        result += part;
    }
    if (result.empty() || result == "/") {
        result = twoSlashes ? "//" : "/";
    }
    return result;
}

}  // namespace tessaly::browse

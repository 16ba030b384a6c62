#include "order/ftp/remote_path.h"

#include <algorithm>

#include "order/ftp/ftp_client.h"
#include "order/ftp/ftp_command.h"
#include "order/ftp/ftp_error.h"
#include "order/ftp/ftp_listing.h"

namespace tessaly::order::ftp {
namespace {

// Codes 1 to 32 separate like "/". Bytes from 0x80 up (multi-byte characters) are ordinary name bytes, so a
// multi-byte character is never split.
bool isSeparatorChar(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code >= 1 && code <= 32;
}

bool isBlankOnly(std::string_view text) {
    return std::all_of(text.begin(), text.end(), isSeparatorChar);
}

// A component that starts with a double quote: up to the next quote that is not doubled, "" standing for one.
// Without a closing quote it runs to the end. `pos` is at the opening quote and is left after the closing one.
std::string quotedComponent(std::string_view path, std::size_t& pos) {
    std::string name;
    ++pos;
    while (pos < path.size()) {
        const char c = path[pos++];
        if (c != '"') {
            name += c;
        } else if (pos < path.size() && path[pos] == '"') {
            name += '"';
            ++pos;
        } else {
            break;
        }
    }
    return name;
}

}  // namespace

std::vector<std::string> splitRemotePath(std::string_view path) {
    std::vector<std::string> components;
    std::size_t pos = 0;
    auto skipSeparatorChars = [&] {
        while (pos < path.size() && isSeparatorChar(path[pos])) {
            ++pos;
        }
    };
    skipSeparatorChars();
    while (pos < path.size()) {
        if (path[pos] == '"') {
            components.push_back(quotedComponent(path, pos));
        } else {
            const std::size_t begin = pos;
            while (pos < path.size() && path[pos] != '/' && !isSeparatorChar(path[pos])) {
                ++pos;
            }
            components.emplace_back(path.substr(begin, pos - begin));
        }
        skipSeparatorChars();
        if (pos < path.size() && path[pos] == '/') {
            if (pos + 1 == path.size()) {
                components.emplace_back();  // a "/" as the very last character
            }
            ++pos;
            skipSeparatorChars();
        }
    }
    return components;
}

void ensureRemotePath(FtpClient& ftp, std::string_view path) {
    if (path.find('\0') != std::string_view::npos) {
        throw FtpUnsafeArgument("FTP 폴더 경로에 NUL 문자가 있습니다");
    }
    std::vector<std::string> components = splitRemotePath(path);
    // Quoted components keep CR and LF; refuse them before the first command rather than halfway down.
    for (const auto& component : components) {
        if (hasUnsafeFtpCharacter(component)) {
            throw FtpUnsafeArgument("FTP 폴더 이름에 줄바꿈(CR, LF) 문자가 있습니다");
        }
    }
    std::size_t first = 0;
    if (!components.empty() && components.front().empty()) {
        ftp.changeDirectory("/");
        first = 1;
    }
    for (std::size_t i = first; i < components.size(); ++i) {
        const std::string& component = components[i];
        if (isBlankOnly(component)) {
            continue;  // empty, or blanks only (possible when quoted)
        }
        const std::vector<std::string> names = parseListingNames(ftp.list());
        if (std::find(names.begin(), names.end(), component) == names.end()) {
            ftp.makeDirectory(component);
        }
        ftp.changeDirectory(component);
    }
}

}  // namespace tessaly::order::ftp

/*
 * Works out which folder a photo chooser opens in, using the file system's raw bytes throughout.
 * homeFolder takes HOME, else the password database entry for the current user, else "/".
 * startFolder reads user-dirs.dirs from XDG_CONFIG_HOME or ~/.config and passes its text to
 * desktopFolderFromUserDirs, which keeps the last usable XDG_DESKTOP_DIR line; a desktop that is
 * missing or not a folder gives way to home. startFolderAfter puts a remembered folder ahead of
 * all of this, but only while it still exists as a folder.
 */
#include "user_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace tessaly::browse {

namespace {

// An empty path is turned away before stat is called. stat follows symbolic links, so a link that
// points to a folder counts as a folder.
bool isFolder(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// An unset variable and an empty one both come back as "", and every caller treats them the same
// way.
std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// A value as the shell would read it: quotes taken off, backslash escapes undone.
std::string unquote(std::string_view value) {
    std::string text;
    bool quoted = false;
    // Example: "$HOME/My Pics" # desk gives $HOME/My Pics. The quotes switch quoting on and off,
    // the space inside them is kept, and the space after them ends the value. A backslash that is
    // the last character is kept as it is.
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '"') {
            quoted = !quoted;
        } else if (c == '\\' && i + 1 < value.size()) {
            text += value[++i];
        } else if (!quoted && (c == ' ' || c == '\t' || c == '#')) {
            break;  // the end of the value, or a comment after it
        } else {
            text += c;
        }
    }
    return text;
}

}  // namespace

std::string homeFolder() {
    if (std::string home = environment("HOME"); !home.empty()) {
        return home;
    }
    // sysconf returns -1 when the system sets no limit, and 16384 bytes is used in that case.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(static_cast<std::size_t>(size > 0 ? size : 16384));
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] != '\0') {
        return found->pw_dir;
    }
    return "/";
}

std::string desktopFolderFromUserDirs(std::string_view userDirsText, const std::string& home) {
    constexpr std::string_view kKey = "XDG_DESKTOP_DIR=";
    std::string folder;
    std::size_t lineStart = 0;
    // The <= lets the last line be read even when no newline follows it. Empty text still makes
    // one pass, over an empty line.
    while (lineStart <= userDirsText.size()) {
        std::size_t lineEnd = userDirsText.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) {
            lineEnd = userDirsText.size();
        }
        std::string_view line = userDirsText.substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
            line.remove_prefix(1);
        }
        if (!line.starts_with(kKey)) {
            continue;
        }
        const std::string value = unquote(line.substr(kKey.size()));
        constexpr std::string_view kHome = "$HOME";
        // With home "/home/a", "$HOME/Desktop" becomes "/home/a/Desktop" and a bare "$HOME"
        // becomes "/home/a". "$HOMEX/..." is skipped because '/' does not follow $HOME.
        if (value.starts_with(kHome) && (value.size() == kHome.size() || value[kHome.size()] == '/')) {
            folder = home + value.substr(kHome.size());
        } else if (value.starts_with('/')) {
            folder = value;
        } else {
            continue;  // anything else is not a path the file allows
        }
        // The last entry counts, as the shell that sources the file would have it.
    }
    return folder;
}

std::string startFolder() {
    const std::string home = homeFolder();
    std::string configHome = environment("XDG_CONFIG_HOME");
    // An unset variable is empty, so it fails this test and falls back to ~/.config just as a
    // relative value does.
    if (!configHome.starts_with('/')) {
        configHome = home + "/.config";  // a relative value is no value
    }
    std::ifstream file(configHome + "/user-dirs.dirs", std::ios::binary);
    std::ostringstream text;
    if (file) {
        text << file.rdbuf();
    }
    std::string desktop = desktopFolderFromUserDirs(text.str(), home);
    if (desktop.empty()) {
        desktop = home + "/Desktop";
    }
    // The desktop is used only when it exists as a folder, so a stale user-dirs.dirs entry still
    // ends at home.
    return isFolder(desktop) ? desktop : home;
}

std::string startFolderAfter(const std::string& lastChosen, const std::string& firstRun) {
    // An empty lastChosen fails isFolder, so a first run with nothing remembered moves straight on
    // to firstRun.
    if (isFolder(lastChosen)) {
        return lastChosen;
    }
    return firstRun.empty() ? startFolder() : firstRun;
}

}  // namespace tessaly::browse

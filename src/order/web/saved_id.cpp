/*
 * Reads and writes the saved login id in a small name=value file and decides where that file
 * lives. savedIdFileOfProgram classifies the program folder by write access and by a match with
 * the installed bin folders. It reads XDG_CONFIG_HOME and HOME and passes everything to
 * savedIdFileLocation. Loading splits the text into lines and takes the first UserID value. Saving
 * reads the existing text, replaces or appends the UserID line, makes the parent folders and
 * replaces the file atomically.
 */
#include "order/web/saved_id.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "files/durable_write.h"
#include "files/file_bytes.h"
#include "files/private_folders.h"

namespace tessaly::order::web {

namespace {

constexpr std::string_view kUserIdName = "UserID";

// Folding is ASCII only, so the match does not depend on the locale.
char asciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// An error while checking, such as a denied permission, throws instead of being taken as a missing
// file.
bool fileExists(const std::filesystem::path& path) {
    std::error_code error;
    const bool exists = std::filesystem::exists(path, error);
    if (error) {
        throw std::runtime_error("파일 \"" + path.string() + "\"에 접근할 수 없습니다: " + error.message());
    }
    return exists;
}

std::string readText(const std::filesystem::path& path) {
    const std::vector<std::uint8_t> bytes = files::readFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

bool isAbsoluteFolder(const std::optional<std::string>& folder) {
    // An empty value is a relative path, so it counts the same as an unset variable.
    return folder && std::filesystem::path(*folder).is_absolute();
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// Whether the folder is one an installed program runs from, with symbolic links resolved (/bin is /usr/bin on a
// merged system).
bool isInstalledProgramFolder(const std::filesystem::path& folder) {
    std::error_code error;
    // A folder that cannot be resolved is taken as not installed.
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, error);
    if (error) {
        return false;
    }
    for (const std::filesystem::path& installed : installedProgramFolders()) {
        // The error is tested after the comparison, so a bin folder that cannot be resolved simply
        // does not match.
        if (std::filesystem::weakly_canonical(installed, error) == resolved && !error) {
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::string_view> splitConfigLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
        // CR LF is taken as one line end, so "a\r\n\r\nb" gives "a", "", "b" and not an extra
        // empty line.
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') {
            ++start;
        }
    }
    return lines;
}

bool isUserIdLine(std::string_view line) {
    const std::size_t equals = line.find('=');
    // The "=" must come right after the six name characters: "UserID =x" has it at 7 and fails,
    // and a line without "=" gives npos and fails.
    if (equals != kUserIdName.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kUserIdName.size(); ++i) {
        if (asciiLower(line[i]) != asciiLower(kUserIdName[i])) {
            return false;
        }
    }
    return true;
}

std::string savedIdFromText(std::string_view text) {
    for (std::string_view line : splitConfigLines(text)) {
        if (isUserIdLine(line)) {
            // Everything after the "=", including blanks and any further "=", is the id.
            return std::string(line.substr(kUserIdName.size() + 1));
        }
    }
    return {};
}

std::string textWithSavedId(const std::optional<std::string_view>& existing, std::string_view id) {
    // The explicit length 3 includes the NUL in the set.
    if (id.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        throw std::invalid_argument("The id holds a line break or NUL character and cannot be saved");
    }
    const std::string idLine = std::string(kUserIdName) + "=" + std::string(id);
    std::string text;
    bool replaced = false;
    if (existing) {
        text.reserve(existing->size() + idLine.size() + 2);
        for (std::string_view line : splitConfigLines(*existing)) {
            // Only the first UserID line is replaced; any later ones are kept as they were.
            if (!replaced && isUserIdLine(line)) {
                text.append(idLine);
                replaced = true;
            } else {
                text.append(line);
            }
            // Every kept line is rewritten with CR LF, whatever line end it had before.
            text.append("\r\n");
        }
    }
    if (!replaced) {
        text.append(idLine).append("\r\n");
    }
    return text;
}

std::string loadSavedId(const std::filesystem::path& savedIdFile) {
    if (savedIdFile.empty() || !fileExists(savedIdFile)) {
        return {};
    }
    return savedIdFromText(readText(savedIdFile));
}

std::filesystem::path savedIdFileLocation(const std::filesystem::path& programFolder,
                                          ProgramPlace place,
                                          const ConfigEnvironment& environment) {
    // A writable folder is used before the environment is looked at.
    if (place == ProgramPlace::WritableFolder) {
        return programFolder / kSavedIdFileName;
    }
    if (isAbsoluteFolder(environment.xdgConfigHome)) {
        return std::filesystem::path(*environment.xdgConfigHome) / kConfigFolderName / kSavedIdFileName;
    }
    if (isAbsoluteFolder(environment.home)) {
        return std::filesystem::path(*environment.home) / ".config" / kConfigFolderName / kSavedIdFileName;
    }
    // An installed program with neither variable absolute gets an empty path, while a read-only
    // copy falls back to its own folder.
    if (place == ProgramPlace::Installed) {
        return {};
    }
    return programFolder / kSavedIdFileName;
}

std::vector<std::filesystem::path> installedProgramFolders() {
    // Both folders come from the build configuration.
    return {TESSALY_INSTALL_BINDIR, TESSALY_PACKAGE_BINDIR};
}

std::filesystem::path savedIdFileOfProgram(const std::filesystem::path& programFolder) {
    // access checks the real user's permission; a match with an installed folder overrides either
    // result.
    ProgramPlace place =
        ::access(programFolder.c_str(), W_OK) == 0 ? ProgramPlace::WritableFolder : ProgramPlace::ReadOnlyFolder;
    if (isInstalledProgramFolder(programFolder)) {
        place = ProgramPlace::Installed;
    }
    return savedIdFileLocation(
        programFolder, place, ConfigEnvironment{environmentVariable("XDG_CONFIG_HOME"), environmentVariable("HOME")});
}

void saveId(const std::filesystem::path& savedIdFile, std::string_view id) {
    if (savedIdFile.empty()) {
        throw std::runtime_error(
            "아이디를 저장할 폴더가 없습니다: HOME도 XDG_CONFIG_HOME도 절대 경로로 정해져 있지 않습니다");
    }
    std::optional<std::string> existing;
    // The existing text is read first so that its other lines survive the rewrite.
    if (fileExists(savedIdFile)) {
        existing = readText(savedIdFile);
    }
    const std::string text = textWithSavedId(existing ? std::optional<std::string_view>(*existing) : std::nullopt, id);
    // makePrivateFolders returns an errno value, which strerror turns into the system's reason.
    if (const int error = files::makePrivateFolders(savedIdFile.parent_path()); error != 0) {
        throw std::runtime_error("폴더 \"" + savedIdFile.parent_path().string() +
                                 "\"을(를) 만들 수 없습니다: " + std::strerror(error));
    }
    files::writeFileAtomically(savedIdFile, text.data(), text.size());
}

}  // namespace tessaly::order::web

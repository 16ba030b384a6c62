#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::order::web {

// The saved-id file: lines of name=value in the system code page, taken as bytes without any conversion.
inline constexpr char kSavedIdFileName[] = "Tessaly.cfg";
// The folder of our own under the user's configuration folder, for a program whose folder is not writable.
inline constexpr char kConfigFolderName[] = "tessaly";

// The environment variables that decide the user's configuration folder; nullopt for an unset one.
struct ConfigEnvironment {
    std::optional<std::string> xdgConfigHome;  // XDG_CONFIG_HOME
    std::optional<std::string> home;           // HOME
};

// Where the program runs from, as far as the saved-id file cares.
enum class ProgramPlace {
    Installed,       // the bin folder the install rules or the Debian package put it in: a system folder
    WritableFolder,  // anywhere else, in a folder it may write to (a build or an unpacked copy)
    ReadOnlyFolder,  // anywhere else, in a folder it may not write to
};

// Where the saved-id file of a program in programFolder lives. An installed program keeps it in the user's
// configuration folder, $XDG_CONFIG_HOME/tessaly, or $HOME/.config/tessaly when XDG_CONFIG_HOME is unset, empty or
// relative (the XDG base directory rules ignore a relative one), also when it runs as root and could write beside
// itself: a system folder holds only what the package put there, so removing the package leaves nothing behind.
// With no absolute HOME either it has no saved-id file (an empty path). A program elsewhere keeps it beside itself
// when its folder is writable (a copy run from its build folder), otherwise in the configuration folder as above,
// or beside itself after all when there is none (reading works there, and saving fails with the system's reason).
[[nodiscard]] std::filesystem::path savedIdFileLocation(const std::filesystem::path& programFolder,
                                                        ProgramPlace place,
                                                        const ConfigEnvironment& environment);

// The bin folders an installed program runs from: the install prefix's and the Debian package's, as the build
// configured them.
[[nodiscard]] std::vector<std::filesystem::path> installedProgramFolders();

// savedIdFileLocation for this process: installed when the folder is one of installedProgramFolders() (compared
// with symbolic links resolved), writable when access(W_OK) says so; the environment is the process's.
[[nodiscard]] std::filesystem::path savedIdFileOfProgram(const std::filesystem::path& programFolder);

// Splits into lines; a line ends at CR, at LF or at CR LF. A line end at the very end adds no empty line, and an
// empty text has no lines.
[[nodiscard]] std::vector<std::string_view> splitConfigLines(std::string_view text);

// True when the text before the line's first "=" is "UserID" in any letter case (no trimming; a line without
// "=" has no name).
[[nodiscard]] bool isUserIdLine(std::string_view line);

// The value of the first "UserID" line (everything after its first "=", untrimmed), or empty text.
[[nodiscard]] std::string savedIdFromText(std::string_view text);

// The file's new text: the existing lines with the first "UserID" line replaced by "UserID=" + id, or that line
// appended when there is none; without an existing file just that line. Every line ends with CR LF.
// Throws std::invalid_argument for an id holding CR, LF or NUL, which would turn into extra lines.
[[nodiscard]] std::string textWithSavedId(const std::optional<std::string_view>& existing, std::string_view id);

// The saved id of the file, or empty text when the file does not exist or the path is empty (no saved-id file).
// Throws std::runtime_error when the file exists but cannot be read.
[[nodiscard]] std::string loadSavedId(const std::filesystem::path& savedIdFile);

// Writes the id into the file, keeping its other lines. The file is replaced atomically, so a failure leaves the
// old file whole. Missing folders on the way to it are made first, readable by the user only (0700), as the XDG
// base directory rules ask for a configuration folder. Throws std::runtime_error (std::invalid_argument for an unsafe
// id) when it cannot, also for an empty path (no saved-id file).
void saveId(const std::filesystem::path& savedIdFile, std::string_view id);

}  // namespace tessaly::order::web

#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::order {

// The saved-id file: lines of name=value in the system code page, taken as bytes without any conversion.
inline constexpr char kSavedIdFileName[] = "Tessaly.cfg";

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

// The saved id of the file, or empty text when the file does not exist. Throws std::runtime_error when the file
// exists but cannot be read.
[[nodiscard]] std::string LoadSavedID(const std::filesystem::path& savedIdFile);

// Writes the id into the file, keeping its other lines. The file is replaced atomically, so a failure leaves the
// old file whole. Throws std::runtime_error (std::invalid_argument for an unsafe id) when it cannot.
void SaveID(const std::filesystem::path& savedIdFile, std::string_view id);

}  // namespace tessaly::order

#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tessaly::files {

// Texts in our JSON files are bytes (a file name from Windows media in CP949, a user id from the command line), and a
// JSON string carries UTF-8 alone. So a text is one JSON value either way: a string when the bytes are UTF-8, and
// otherwise {"bytes": "<hex>"}, two lower-case hex digits a byte. Any field of any of our files can hold one.

// The JSON value of the bytes.
[[nodiscard]] nlohmann::json jsonText(std::string_view bytes);

// The bytes a text value holds. Throws std::invalid_argument with the reason, worded to follow the field's name
// ("is not a text", "has an odd number of hex digits", "holds a character that is not a lower-case hex digit"), for
// any other value.
[[nodiscard]] std::string bytesOfJsonText(const nlohmann::json& value);

}  // namespace tessaly::files

#pragma once

#include <string>
#include <string_view>

namespace tessaly::order::web {

// A query value as RFC 3986 lets it travel: letters, digits and "-._~" stay as they are, every other byte becomes
// "%" and two upper-case hex digits. So "+", "%", "&", "#", "=", blanks and non-ASCII bytes reach the server as
// the value they are, and a value of letters and digits is sent exactly as typed.
[[nodiscard]] std::string percentEncode(std::string_view value);

}  // namespace tessaly::order::web

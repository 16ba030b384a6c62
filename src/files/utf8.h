#pragma once

#include <string>
#include <string_view>

namespace tessaly::files {

// Names and ids are bytes (a file name from Windows media is CP949, an id from the command line anything); these
// tell UTF-8 from the rest as Unicode defines it, for showing such bytes and for JSON, which carries UTF-8 alone.

// True when the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF, no sequence
// cut short.
[[nodiscard]] bool isUtf8(std::string_view bytes);

// The bytes as UTF-8 text: well-formed sequences as they are, each ill-formed part (the longest start of a sequence
// that could still have become one, or a single byte) replaced by one U+FFFD, as Unicode recommends.
[[nodiscard]] std::string utf8WithReplacements(std::string_view bytes);

}  // namespace tessaly::files

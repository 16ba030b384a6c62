#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tessaly::browse {

// MD5 (RFC 1321). Only for naming shared thumbnail files, as every desktop does; not for anything secret.
[[nodiscard]] std::array<std::uint8_t, 16> md5(std::span<const std::uint8_t> bytes);

// The digest of the bytes of text as 32 lower-case hex digits.
[[nodiscard]] std::string md5Hex(std::string_view text);

}  // namespace tessaly::browse

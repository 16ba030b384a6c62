#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::order::ftp {

enum class ListingLayout { Unknown, Unix, MsDos };

// The layout as recognised from the first non-blank line: "total ..." or a ten-character mode field is the
// Unix long layout, a month-day-year date the MS-DOS layout; anything else is Unknown.
[[nodiscard]] ListingLayout detectListingLayout(std::string_view listing);

// The entry names of a LIST reply, in order. Blank lines and lines that do not fit the recognised layout are
// ignored; for a Unix symbolic link only the part before " -> " is the name; MS-DOS names lose trailing
// blanks. A listing of an unknown layout yields no names.
[[nodiscard]] std::vector<std::string> parseListingNames(std::string_view listing);

}  // namespace tessaly::order::ftp

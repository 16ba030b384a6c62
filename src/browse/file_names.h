#pragma once

#include <algorithm>
#include <compare>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::browse {

// File and folder names are bytes on Linux: whatever the program that wrote them used. Photos come from Windows
// media with names in CP949 and from old cameras in Latin-1, so these functions never assume UTF-8; they turn
// the bytes into text only for showing and ordering, and the bytes themselves stay the name.

// The character set of the user's locale as the environment sets it (LC_ALL, LC_CTYPE, LANG), as
// nl_langinfo(CODESET) names it: "UTF-8", "EUC-KR", "ISO-8859-1", or "ANSI_X3.4-1968" for the C locale and for a
// locale that is not installed. Read without setlocale, so it is safe on any thread.
[[nodiscard]] std::string environmentCharset();

// The text (UTF-8) shown for a name held as bytes: valid UTF-8 as it is; otherwise the bytes decoded from
// localeCharset when that is not UTF-8 and decodes them; otherwise decoded as CP949 when they are valid CP949
// (Korean names from Windows media); otherwise UTF-8 with each ill-formed part replaced by U+FFFD.
[[nodiscard]] std::string displayFileName(std::string_view bytes, std::string_view localeCharset);
// The same in the environment's locale, read once.
[[nodiscard]] std::string displayFileName(std::string_view bytes);

// The natural order of names, as desktop file managers sort: runs of digits compare by their value
// (IMG_2 before IMG_10, leading zeros not counting), letters with their case ignored (p1, p2, UPPER), other
// bytes by their value. Names equal that way are ordered by their bytes, so the order is total and the same
// on every listing.
[[nodiscard]] std::strong_ordering compareFileNames(std::string_view a, std::string_view b);

// Sorts listed entries (anything with the members caption, the display text, and name, the bytes) in the order
// they are shown: by their display text, then by their bytes where two names show the same text.
template <typename Entry>
void sortByShownName(std::vector<Entry>& entries) {
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const std::strong_ordering shown = compareFileNames(a.caption, b.caption);
        return shown != 0 ? shown < 0 : a.name < b.name;
    });
}

}  // namespace tessaly::browse

/*
 * Extracts entry names from the text of an FTP LIST reply. The layout is chosen once from the
 * first non-blank line, Unix long format or MS-DOS, and every line is then read by that layout's
 * parser; lines it cannot match are dropped. Both parsers split a line into blank-separated tokens
 * kept as offsets, recognise the fields before the name by their shape, and take the name as the
 * raw rest of the line so blanks inside names survive.
 */
#include "order/ftp/ftp_listing.h"

#include <algorithm>
#include <array>
#include <optional>

namespace tessaly::order::ftp {
namespace {

bool isBlankChar(char c) {
    return c == ' ' || c == '\t';
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
char lower(char c) {
    // ASCII-only folding; bytes of multi-byte characters pass unchanged.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool allDigits(std::string_view text) {
    // An empty text is not all digits, so an empty field never counts as a number.
    return !text.empty() && std::all_of(text.begin(), text.end(), isDigit);
}

bool isBlankLine(std::string_view line) {
    return std::all_of(line.begin(), line.end(), isBlankChar);
}

// Lines without their CR, blank ones left out.
std::vector<std::string_view> contentLines(std::string_view listing) {
    std::vector<std::string_view> lines;
    while (!listing.empty()) {
        const auto end = listing.find('\n');
        std::string_view line = listing.substr(0, end);
        // Without a final newline the remainder is the last line.
        listing.remove_prefix(end == std::string_view::npos ? listing.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!isBlankLine(line)) {
            lines.push_back(line);
        }
    }
    return lines;
}

// "drwxr-xr-x", optionally followed by an ACL or security-context mark, then a blank.
bool startsWithModeField(std::string_view line) {
    constexpr std::string_view kTypes = "-bcdlpsD";
    constexpr std::string_view kPermissions = "-rwxsStTlL";
    // Column 0 must be a type letter and columns 1 to 9 permission letters; "drwxr-xr-x+ 2" passes
    // with the mark skipped, "drwxr-xr-xy" fails because its eleventh character is neither a mark
    // nor a blank.
    if (line.size() < 10 || kTypes.find(line[0]) == std::string_view::npos) {
        return false;
    }
    for (std::size_t i = 1; i < 10; ++i) {
        if (kPermissions.find(line[i]) == std::string_view::npos) {
            return false;
        }
    }
    std::size_t next = 10;
    if (next < line.size() && (line[next] == '+' || line[next] == '@' || line[next] == '.')) {
        ++next;
    }
    return next == line.size() || isBlankChar(line[next]);
}

bool startsWithTotal(std::string_view line) {
    constexpr std::string_view kTotal = "total";
    if (line.size() < kTotal.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kTotal.size(); ++i) {
        if (lower(line[i]) != kTotal[i]) {
            return false;
        }
    }
    // "total 42" and "TOTAL" match, "totals" does not.
    return line.size() == kTotal.size() || isBlankChar(line[kTotal.size()]);
}

struct Token {
    std::size_t begin;
    std::size_t end;
};

// Offsets rather than copies, so a parser can take the exact rest of the line after any token.
std::vector<Token> tokens(std::string_view line) {
    std::vector<Token> result;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && isBlankChar(line[i])) {
            ++i;
        }
        const std::size_t begin = i;
        while (i < line.size() && !isBlankChar(line[i])) {
            ++i;
        }
        // Trailing blanks leave begin equal to i, so no empty token is added.
        if (i > begin) {
            result.push_back({begin, i});
        }
    }
    return result;
}

bool isMonth(std::string_view text) {
    static constexpr std::array<std::string_view, 12> kMonths = {
        "jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3) {
        return false;
    }
    const std::array<char, 3> folded = {lower(text[0]), lower(text[1]), lower(text[2])};
    return std::any_of(
        kMonths.begin(), kMonths.end(), [&](std::string_view m) { return m == std::string_view(folded.data(), 3); });
}

bool isDay(std::string_view text) {
    return (text.size() == 1 || text.size() == 2) && allDigits(text);
}

// "14:55", "9:05", "14:55:07" or a year "2025".
bool isTimeOrYear(std::string_view text) {
    // "2025" passes as a year, "9:05" and "14:55:07" as times; "123:45" fails because its colon
    // lies past position 2.
    if (text.size() == 4 && allDigits(text)) {
        return true;
    }
    const auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 2) {
        return false;
    }
    const auto rest = text.substr(colon + 1);
    return allDigits(text.substr(0, colon)) &&
           ((rest.size() == 2 && allDigits(rest)) ||
            (rest.size() == 5 && allDigits(rest.substr(0, 2)) && rest[2] == ':' && allDigits(rest.substr(3))));
}

std::optional<std::string> unixName(std::string_view line) {
    if (!startsWithModeField(line)) {
        return std::nullopt;  // "total" and other lines that are no entries
    }
    const auto parts = tokens(line);
    // mode, links, owner, [group,] size, then the date: "Dec 11 14:55" (or "11 Dec 14:55"), then the name.
    for (std::size_t i = 2; i + 2 < parts.size(); ++i) {
        auto text = [&](std::size_t k) { return line.substr(parts[k].begin, parts[k].end - parts[k].begin); };
        const bool monthDay = isMonth(text(i)) && isDay(text(i + 1));
        const bool dayMonth = isDay(text(i)) && isMonth(text(i + 1));
        if (!(monthDay || dayMonth) || !isTimeOrYear(text(i + 2)) || !allDigits(text(i - 1))) {
            continue;
        }
        // Exactly one blank separates the time from the name; further blanks belong to the name.
        const std::size_t nameBegin = parts[i + 2].end + 1;
        // A line that ends right after the time has no name.
        if (nameBegin >= line.size()) {
            return std::nullopt;
        }
        std::string_view name = line.substr(nameBegin);
        if (line[0] == 'l') {
            // Without " -> " find gives npos and the whole name is kept.
            name = name.substr(0, name.find(" -> "));
        }
        if (name.empty()) {
            return std::nullopt;
        }
        return std::string(name);
    }
    return std::nullopt;
}

// "12-11-26" or "12-11-2026" (also with "/").
bool isDosDate(std::string_view text) {
    // "12-11-26" and "12/11/2026" pass; "12-11/26" fails because both separators must be the same.
    if (text.size() != 8 && text.size() != 10) {
        return false;
    }
    const char separator = text[2];
    if ((separator != '-' && separator != '/') || text[5] != separator) {
        return false;
    }
    return allDigits(text.substr(0, 2)) && allDigits(text.substr(3, 2)) && allDigits(text.substr(6));
}

// "02:55PM", "14:55", "2:55 PM" is read as two tokens, so the AM/PM mark may stand alone.
bool isDosTime(std::string_view text) {
    // "02:55PM" loses its mark and "02:55" is checked; "2:55" is checked as it is.
    if (text.size() >= 2) {
        const auto mark = text.substr(text.size() - 2);
        if (lower(mark[0]) == 'a' || lower(mark[0]) == 'p') {
            if (lower(mark[1]) == 'm') {
                text.remove_suffix(2);
            }
        }
    }
    // The colon is required so a bare year such as "2026", which isTimeOrYear accepts, is not a
    // time.
    return isTimeOrYear(text) && text.find(':') != std::string_view::npos;
}

bool isAmPm(std::string_view text) {
    return text.size() == 2 && (lower(text[0]) == 'a' || lower(text[0]) == 'p') && lower(text[1]) == 'm';
}

bool isDosSize(std::string_view text) {
    if (text == "<DIR>") {
        return true;
    }
    return !text.empty() && isDigit(text[0]) &&
           std::all_of(text.begin(), text.end(), [](char c) { return isDigit(c) || c == ',' || c == '.'; });
}

bool startsWithDosDate(std::string_view line) {
    const auto parts = tokens(line);
    return !parts.empty() && parts[0].begin == 0 && isDosDate(line.substr(0, parts[0].end));
}

std::optional<std::string> dosName(std::string_view line) {
    const auto parts = tokens(line);
    auto text = [&](std::size_t k) { return line.substr(parts[k].begin, parts[k].end - parts[k].begin); };
    // The date must start at column 0, and date, time, size and name need at least four tokens.
    if (parts.size() < 4 || parts[0].begin != 0 || !isDosDate(text(0)) || !isDosTime(text(1))) {
        return std::nullopt;
    }
    std::size_t sizeIndex = 2;
    // When "2:55 PM" splits in two, the mark is token 2 and the size moves to token 3.
    if (isAmPm(text(2))) {
        ++sizeIndex;
    }
    if (sizeIndex + 1 >= parts.size() || !isDosSize(text(sizeIndex))) {
        return std::nullopt;
    }
    // The name runs from its first token to the end, so inner blanks stay: "12-11-26 02:55PM <DIR>
    // My Folder " gives "My Folder".
    std::string_view name = line.substr(parts[sizeIndex + 1].begin);
    while (!name.empty() && isBlankChar(name.back())) {
        name.remove_suffix(1);
    }
    return std::string(name);
}

}  // namespace

ListingLayout detectListingLayout(std::string_view listing) {
    const auto lines = contentLines(listing);
    if (lines.empty()) {
        return ListingLayout::Unknown;
    }
    const std::string_view first = lines.front();
    // Only the first content line decides; a listing that opens with any other line is Unknown
    // even when later lines are entries.
    if (startsWithTotal(first) || startsWithModeField(first)) {
        return ListingLayout::Unix;
    }
    if (startsWithDosDate(first)) {
        return ListingLayout::MsDos;
    }
    return ListingLayout::Unknown;
}

std::vector<std::string> parseListingNames(std::string_view listing) {
    std::vector<std::string> names;
    const ListingLayout layout = detectListingLayout(listing);
    if (layout == ListingLayout::Unknown) {
        return names;
    }
    for (std::string_view line : contentLines(listing)) {
        // In a Unix listing the "total" line fails the mode check in unixName and gives no name.
        auto name = layout == ListingLayout::Unix ? unixName(line) : dosName(line);
        if (name) {
            names.push_back(std::move(*name));
        }
    }
    return names;
}

}  // namespace tessaly::order::ftp

/*
 * Builds every name an order needs from the server time and user id: its folders, image and record
 * file names, its cart record and its cart page address. The check functions throw OrderInputError
 * before any of these values are used. parseQuantity turns the typed quantity into a number and
 * returns 0 for any text it cannot use. The builders only join and copy text; the cart page
 * address is the only place values are percent-encoded.
 */
#include "order_naming.h"

#include <charconv>
#include <limits>

#include "order/web/percent_encoding.h"

namespace tessaly::order {

namespace {

// Joins the parts in order into one string; an empty list gives an empty string.
std::string concat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (std::string_view p : parts) {
        out.append(p);
    }
    return out;
}

// Only the first match is replaced. Text without the placeholder is returned as it came in.
void replaceFirst(std::string& text, std::string_view placeholder, std::string_view value) {
    const std::size_t at = text.find(placeholder);
    if (at != std::string::npos) {
        text.replace(at, placeholder.size(), value);
    }
}

}  // namespace

// Stops at the first CR, LF or NUL it finds; an empty value passes.
void refuseLineBreaks(std::string_view what, std::string_view value) {
    for (char c : value) {
        if (c == '\r' || c == '\n' || c == '\0') {
            throw OrderInputError(std::string(what) + "에 줄바꿈이나 NUL 문자가 있어 주문에 쓸 수 없습니다");
        }
    }
}

// Turns the thrown refusal into its text. Exceptions of any other type still propagate.
std::optional<std::string> userIdRefusal(std::string_view userId) {
    try {
        refuseUnusableUserId(userId);
    } catch (const OrderInputError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// Emptiness is checked first and CR, LF and NUL next, so those bytes get the line-break message
// rather than the character message.
void refuseUnusableUserId(std::string_view userId) {
    if (userId.empty()) {
        throw OrderInputError(kNoUserIdMessage);
    }
    refuseLineBreaks(kUserIdName, userId);
    for (char c : userId) {
        // The byte is read as unsigned, so bytes of 0x80 and above (such as UTF-8 Korean) are not
        // below 0x20 and pass.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || byte < 0x20 || byte == 0x7f) {
            throw OrderInputError(kUserIdCharacterMessage);
        }
    }
    // The folder walk would take these for the folder itself or the one above it.
    if (userId == "." || userId == "..") {
        throw OrderInputError(kUserIdDotsMessage);
    }
}

std::string serverTimeFromClockPage(std::string_view body) {
    // Only CR and LF at the very end are removed, in any mix and any count. For example
    // "123\r\n\n" becomes "123".
    while (!body.empty() && (body.back() == '\r' || body.back() == '\n')) {
        body.remove_suffix(1);
    }
    refuseLineBreaks(kServerTimeName, body);
    if (body.find('/') != std::string_view::npos) {
        throw OrderInputError(kServerTimeSlashMessage);
    }
    return std::string(body);
}

// Traced examples: "-007" gives 7 and then -7, "+" gives 0, "12a" gives 0, and "2147483648" gives
// 0. "-2147483648" also gives 0, because the digits alone exceed the int maximum.
long long parseQuantity(std::string_view text) {
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return 0;
    }
    for (char c : digits) {
        if (c < '0' || c > '9') {
            return 0;
        }
    }
    long long value = 0;
    // The text holds only digits here, so from_chars fails only when the value does not fit in a
    // long long.
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (error != std::errc() || end != digits.data() + digits.size() || value > std::numeric_limits<int>::max()) {
        return 0;  // a 32-bit whole number, as the quantity box holds
    }
    return negative ? -value : value;
}

std::string dateFolder(std::string_view serverTime) {
    // substr clamps the length to what is there, so "12345678901234" gives "12345678" and "123"
    // gives "123".
    return std::string(serverTime.substr(0, 8));
}

std::string thumbnailFolder(std::string_view dateFolder, std::string_view userId) {
    return concat({kThumbnailRoot, dateFolder, "/", userId});
}

std::string imageFolder(std::string_view dateFolder, std::string_view userId) {
    return concat({kImageRoot, dateFolder, "/", userId});
}

// For example ("T", "u", "Collect") gives "T_u_Collect.jpg".
std::string imageFileName(std::string_view serverTime, std::string_view userId, std::string_view fileNameKind) {
    return concat({serverTime, "_", userId, "_", fileNameKind, ".jpg"});
}

std::string thumbnailPath(std::string_view folder, std::string_view name) {
    return concat({folder, "/", name});
}

std::string blanksToUnderscores(std::string_view path) {
    std::string out(path);
    for (char& c : out) {
        if (c == ' ') {
            c = '_';
        }
    }
    return out;
}

// For example ("u", "T") gives "u[T]_CartInfo.txt".
std::string cartRecordFile(std::string_view userId, std::string_view serverTime) {
    return concat({userId, "[", serverTime, "]_CartInfo.txt"});
}

std::string cartTemplate(std::string_view cartTemplateCode) {
    // An unknown code gives an empty template, so cartRecord then returns an empty record.
    if (cartTemplateCode == "6") {
        return "[FILENAME]:0:0:0:0:0:[QTY]:0:0:0:0:Y:N:N:Y:N:N:N";
    }
    if (cartTemplateCode == "7") {
        return "[FILENAME]:0:0:0:0:0:0:[QTY]:0:0:0:Y:N:N:Y:N:N:N";
    }
    return {};
}

std::string cartRecord(std::string_view templateText, std::string_view name, std::string_view quantityText) {
    std::string record(templateText);
    replaceFirst(record, "[FILENAME]", name);
    replaceFirst(record, "[QTY]", quantityText);
    return record;
}

std::string cartPageAddress(const net::ServerAddress& webServer,
                            std::string_view recordFile,
                            std::string_view dateFolder,
                            std::string_view userId,
                            std::string_view appCode) {
    std::string host = webServer.host;
    // Port 0 and port 80 are left out of the address; port 8080 gives "host:8080". The host itself
    // is used without encoding.
    if (webServer.port != 0 && webServer.port != 80) {
        host += ":" + std::to_string(webServer.port);
    }
    return concat({"http://",
                   host,
                   kCartPagePath,
                   "?cartinfo=",
                   web::percentEncode(recordFile),
                   "&dir=",
                   web::percentEncode(dateFolder),
                   "&id=",
                   web::percentEncode(userId),
                   "&httpapp=",
                   web::percentEncode(appCode)});
}

}  // namespace tessaly::order

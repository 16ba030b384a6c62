#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "order/net/service_address.h"

namespace tessaly::order {

// The order's names, folders, cart record and cart page address. File and folder names take the clock and the user
// id as they are, so the service sees exactly what they say; the cart page address carries them percent-encoded,
// so a browser hands the page the same values.

// A value the order cannot carry: a CR, LF or NUL that would end an FTP command or an address early, or a user id
// or clock text that would name another folder on the server.
class OrderInputError : public std::invalid_argument {
   public:
    using std::invalid_argument::invalid_argument;
};

inline constexpr char kClockPath[] = "/OneClick/NowDateTime.html";
inline constexpr char kCartPagePath[] = "/mymenu/newp_bsprocess_test.html";
inline constexpr char kThumbnailRoot[] = "/images/thumbs/";
inline constexpr char kImageRoot[] = "/test_images/";

// What refuseLineBreaks names in its message.
inline constexpr char kServerTimeName[] = "서버 시각";
inline constexpr char kUserIdName[] = "사용자 아이디";
// The messages for a user id the order cannot use; nothing is sent for it.
inline constexpr char kNoUserIdMessage[] = "사용자 아이디가 없어 주문할 수 없습니다";
inline constexpr char kUserIdCharacterMessage[] = "사용자 아이디에 /, \\, 제어 문자가 있어 주문할 수 없습니다";
inline constexpr char kUserIdDotsMessage[] = "사용자 아이디가 \".\"이나 \"..\"이면 주문할 수 없습니다";
inline constexpr char kServerTimeSlashMessage[] = "서버 시각에 / 문자가 있어 주문에 쓸 수 없습니다";

// Throws OrderInputError naming `what` (kServerTimeName, kUserIdName) when the value holds CR, LF or NUL.
void refuseLineBreaks(std::string_view what, std::string_view value);
// Throws OrderInputError when the user id cannot name the order's folders and files: empty, holding CR, LF or NUL
// (which would end an FTP command), "/", "\\" or another control character, or being "." or "..", all of which
// would put the order into another folder on the server. Checked before anything is sent: the order, the command
// line and the login all ask here.
void refuseUnusableUserId(std::string_view userId);
// The text of the refusal refuseUnusableUserId throws, or nothing for a usable id.
[[nodiscard]] std::optional<std::string> userIdRefusal(std::string_view userId);

// The server time from the clock page's body: the body as received, less the line break(s) at its very end
// that web servers and editors add ("20261211153012\r\n"). Nothing else is trimmed: blanks stay. Throws
// OrderInputError when a CR, LF or NUL is still inside, since the text goes into FTP commands, file names and
// the cart page address, and when it holds a "/", which would name a folder on the server.
[[nodiscard]] std::string serverTimeFromClockPage(std::string_view body);

// The quantity box's text as a whole number: optional sign and digits only, else 0 (also on overflow).
[[nodiscard]] long long parseQuantity(std::string_view text);

// The first 8 characters of the server time, or all of it when shorter.
[[nodiscard]] std::string dateFolder(std::string_view serverTime);
[[nodiscard]] std::string thumbnailFolder(std::string_view dateFolder, std::string_view userId);
[[nodiscard]] std::string imageFolder(std::string_view dateFolder, std::string_view userId);
// "%s_%s_%s.jpg" with the server time, the user id and the file-name kind.
[[nodiscard]] std::string imageFileName(std::string_view serverTime,
                                        std::string_view userId,
                                        std::string_view fileNameKind);
// Folder + "/" + name: the path the thumbnail is formed from (blanks still in it).
[[nodiscard]] std::string thumbnailPath(std::string_view thumbnailFolder, std::string_view imageFileName);
// Every blank of the path turned into "_": the path the thumbnail is stored under.
[[nodiscard]] std::string blanksToUnderscores(std::string_view path);
// "%s[%s]_CartInfo.txt" with the user id and the server time.
[[nodiscard]] std::string cartRecordFile(std::string_view userId, std::string_view serverTime);
// The template for "6" or "7"; any other code gives the empty template.
[[nodiscard]] std::string cartTemplate(std::string_view cartTemplateCode);
// The first "[FILENAME]" replaced by the file name, then the first "[QTY]" by the quantity text unchanged.
[[nodiscard]] std::string cartRecord(std::string_view cartTemplate,
                                     std::string_view imageFileName,
                                     std::string_view quantityText);
// "http://" + the web server + the cart page path + "?cartinfo=%s&dir=%s&id=%s&httpapp=%s", each value
// percent-encoded (a "[" of the record file's name becomes "%5B").
[[nodiscard]] std::string cartPageAddress(const net::ServerAddress& webServer,
                                          std::string_view cartRecordFile,
                                          std::string_view dateFolder,
                                          std::string_view userId,
                                          std::string_view appCode);

}  // namespace tessaly::order

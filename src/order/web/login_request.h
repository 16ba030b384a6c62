#pragma once

#include <string>
#include <string_view>

namespace tessaly::order::web {

class HttpClient;

// The login page's path and query keys, fixed by the service.
inline constexpr std::string_view kLoginPath = "/app_login.php";

// Removes leading and trailing blanks and control characters (every byte up to and including the blank), as the
// login dialog does with what was typed. Bytes inside the text are kept.
[[nodiscard]] std::string trimLoginText(std::string_view text);

// "/app_login.php?userid=<id>&pass=<password>", the id and password percent-encoded (percentEncode), so any
// password reaches the server as typed; ids and passwords of letters and digits go out unchanged.
[[nodiscard]] std::string loginTarget(std::string_view id, std::string_view password);

// The server accepts a login exactly when the body is the two bytes "OK".
[[nodiscard]] bool isLoginAccepted(std::string_view body);

// Sends the login request and tells whether the server accepted it. Transport failures and non-2xx replies throw
// HttpError.
[[nodiscard]] bool checkLogin(HttpClient& client, std::string_view id, std::string_view password);

}  // namespace tessaly::order::web

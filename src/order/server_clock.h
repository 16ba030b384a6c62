#pragma once

#include <string>
#include <string_view>

namespace tessaly::order {

class OrderWebClient;

// The server time from the clock page's body: the body as received, less the line break(s) at its very end
// that web servers and editors add ("20261211153012\r\n"). Nothing else is trimmed: blanks stay. Throws
// OrderInputError when a CR, LF or NUL is still inside, since the text goes into FTP commands, file names and
// the cart page address.
[[nodiscard]] std::string serverTimeFromClockPage(std::string_view body);

// Asks the web server's clock page and returns its server time. Throws HttpError for a transport failure or a
// status other than 2xx, OrderInputError for a text the order cannot carry.
[[nodiscard]] std::string fetchServerTime(OrderWebClient& web);

}  // namespace tessaly::order

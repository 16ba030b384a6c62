#pragma once

#include <string>
#include <string_view>

namespace tessaly::order {

class HttpClient;

inline constexpr std::string_view kServerClockPath = "/OneClick/NowDateTime.html";

// The server clock text: the whole body of the clock page, as received (not trimmed). Throws HttpError for a
// transport failure or a status other than 2xx.
[[nodiscard]] std::string fetchServerTime(HttpClient& client);

}  // namespace tessaly::order

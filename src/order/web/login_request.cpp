/*
 * Forms the login query from a typed id and password, sends it through the client and accepts the
 * login only on an exact "OK" body.
 */
#include "order/web/login_request.h"

#include "order/web/http_client.h"
#include "order/web/percent_encoding.h"

namespace tessaly::order::web {

std::string trimLoginText(std::string_view text) {
    // The comparison is on unsigned bytes, so bytes of 0x80 and above, such as UTF-8 letters, are
    // never trimmed.
    const auto isBlankOrControl = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && isBlankOrControl(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlankOrControl(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

std::string loginTarget(std::string_view id, std::string_view password) {
    std::string target(kLoginPath);
    target.append("?userid=").append(percentEncode(id)).append("&").append("pass=").append(percentEncode(password));
    return target;
}

bool isLoginAccepted(std::string_view body) {
    // The comparison is exact and untrimmed, so "OK\r\n" or "ok" counts as a refusal.
    return body == "OK";
}

bool checkLogin(HttpClient& client, std::string_view id, std::string_view password) {
    return isLoginAccepted(client.get(loginTarget(id, password)));
}

}  // namespace tessaly::order::web

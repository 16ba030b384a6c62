#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tessaly::order::web {

// The cookies one web client has been given by its server, sent back on every later request. The client talks
// to one server only, so domain and path attributes do not narrow anything; Max-Age=0 (or negative) removes a
// cookie, as servers do to log a session out.
class CookieJar {
   public:
    // Takes one Set-Cookie header value ("name=value; Path=/; ..."). Values that are malformed or hold a
    // character that may not go back into a header are ignored.
    void storeFromSetCookie(std::string_view headerValue);

    // "a=1; b=2" in the order the cookies were first set; empty when there are none.
    [[nodiscard]] std::string cookieHeader() const;

    [[nodiscard]] bool empty() const { return mCookies.empty(); }

   private:
    std::vector<std::pair<std::string, std::string>> mCookies;
};

}  // namespace tessaly::order::web

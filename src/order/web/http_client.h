#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "order/net/service_address.h"
#include "order/web/cookie_jar.h"
#include "order/web/http_error.h"

namespace tessaly::order::web {

// Plain-HTTP GET client for the service's small pages (login, server clock). One connection per request;
// redirections are not followed; cookies set by earlier replies go back with later requests.
//
// A request blocks its thread (a worker's, in the client: the window keeps running meanwhile). Every wait is
// bounded by an inactivity time-out, and the reply body by a size cap. One request at a time per client.
class HttpClient {
   public:
    static constexpr std::chrono::milliseconds kDefaultInactivityTimeout{std::chrono::seconds(60)};
    static constexpr std::size_t kBodyLimit = 1024 * 1024;

    explicit HttpClient(net::ServerAddress server);

    // The longest time any single step (resolving, connecting, sending, each read) may go without progress.
    void setInactivityTimeout(std::chrono::milliseconds timeout) { mInactivityTimeout = timeout; }

    [[nodiscard]] const net::ServerAddress& server() const { return mServer; }

    // GETs the target ("/path?query"; "\" becomes "/", a "#" and what follows are dropped) and returns the whole
    // body of a 2xx reply, as received. Throws UnsafeRequestError, before connecting, for a target holding CR,
    // LF or NUL; HttpError for everything else that brings no 2xx reply.
    [[nodiscard]] std::string get(std::string_view target);

   private:
    net::ServerAddress mServer;
    std::chrono::milliseconds mInactivityTimeout = kDefaultInactivityTimeout;
    CookieJar mCookies;
};

}  // namespace tessaly::order::web

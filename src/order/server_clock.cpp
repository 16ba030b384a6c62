#include "order/server_clock.h"

#include "order/http_client.h"

namespace tessaly::order {

std::string fetchServerTime(HttpClient& client) {
    return client.get(kServerClockPath);
}

}  // namespace tessaly::order

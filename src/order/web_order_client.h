#pragma once

#include <string>

#include "order/upload_order.h"
#include "order/web/http_client.h"

namespace tessaly::order {

// The order's web requests on the real HTTP client.
class WebOrderClient : public OrderWebClient {
   public:
    explicit WebOrderClient(web::HttpClient& client) : mClient(client) {}
    [[nodiscard]] std::string get(const std::string& path) override { return mClient.get(path); }

   private:
    web::HttpClient& mClient;
};

}  // namespace tessaly::order

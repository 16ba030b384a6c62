/*
 * Owns the real FTP and HTTP clients for one order and exposes them through the OrderNetwork
 * interface as order-level adapters. OrderSessionOptions supplies both server addresses, the FTP
 * progress callback and a single inactivity timeout shared by both clients. Copying is deleted
 * because the adapters hold on to the clients owned by the same object.
 */
#pragma once

#include <chrono>

#include "order/ftp/ftp_client.h"
#include "order/ftp_order_connection.h"
#include "order/net/service_address.h"
#include "order/upload_order.h"
#include "order/web/http_client.h"
#include "order/web_order_client.h"

namespace tessaly::order {

// The inactivity timeout used when the options do not set one: 60 seconds.
inline constexpr std::chrono::milliseconds kDefaultInactivityTimeout{std::chrono::seconds(60)};

struct OrderSessionOptions {
    net::ServerAddress webServer;
    net::ServerAddress ftpServer;
    ftp::FtpProgress progress;  // every FTP data transfer, listings included
    std::chrono::milliseconds inactivityTimeout = kDefaultInactivityTimeout;
};

// The real network side of one order: the FTP and HTTP clients with their settings.
class OrderSession : public OrderNetwork {
   public:
    explicit OrderSession(const OrderSessionOptions& options);
    OrderSession(const OrderSession&) = delete;
    OrderSession& operator=(const OrderSession&) = delete;

    [[nodiscard]] OrderFtpConnection& ftp() override { return mFtp; }
    [[nodiscard]] OrderWebClient& web() override { return mWeb; }
    [[nodiscard]] net::ServerAddress webServer() const override { return mWebServer; }

   private:
    // Members are built in the order declared here. Both clients must come before mFtp and mWeb,
    // which are constructed around them; reordering these lines would hand the adapters clients
    // that do not exist yet.
    net::ServerAddress mWebServer;
    ftp::FtpClient mFtpClient;
    web::HttpClient mHttpClient;
    FtpOrderConnection mFtp;
    WebOrderClient mWeb;
};

}  // namespace tessaly::order

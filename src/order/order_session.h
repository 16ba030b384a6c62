#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "order/ftp_client.h"
#include "order/ftp_order_connection.h"
#include "order/http_client.h"
#include "order/pump_hook.h"
#include "order/service_address.h"
#include "order/upload_order.h"
#include "order/web_order_client.h"

namespace tessaly::order {

struct OrderSessionOptions {
    ServerAddress webServer;
    ServerAddress ftpServer;
    PumpHook pump;         // runs while any network call waits
    FtpProgress progress;  // every FTP data transfer, listings included
    std::chrono::milliseconds inactivityTimeout{std::chrono::seconds(60)};
};

// The network side of one order: the FTP and HTTP clients with their settings, and the services UploadOrder
// takes. Destroying it closes an FTP connection a failure left open.
class OrderSession {
public:
    explicit OrderSession(const OrderSessionOptions& options);
    OrderSession(const OrderSession&) = delete;
    OrderSession& operator=(const OrderSession&) = delete;

    [[nodiscard]] UploadServices services(CartPageBrowserFactory browser,
                                          std::function<void(const std::string&)> status);
    [[nodiscard]] bool ftpConnected() const { return mFtpClient.connected(); }
    // Closes the socket without QUIT; nothing happens when it is already closed.
    void disconnect() { mFtpClient.disconnect(); }

private:
    ServerAddress mWebServer;
    FtpClient mFtpClient;
    HttpClient mHttpClient;
    FtpOrderConnection mFtp;
    WebOrderClient mWeb;
};

}  // namespace tessaly::order

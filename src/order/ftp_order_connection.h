#pragma once

#include <utility>

#include "order/ftp/ftp_client.h"
#include "order/net/service_address.h"
#include "order/upload_order.h"

namespace tessaly::order {

inline constexpr char kFtpUser[] = "tessaly_ftp";
inline constexpr char kFtpPassword[] = "mwzqpb~";

// The order's FTP connection on the real client: the service's FTP server with the fixed account.
class FtpOrderConnection : public OrderFtpConnection {
   public:
    FtpOrderConnection(ftp::FtpClient& client, net::ServerAddress server)
        : mClient(client), mServer(std::move(server)) {}

    void connectAndLogin() override;
    [[nodiscard]] bool connected() const override;
    void ensureRemotePath(const std::string& path) override;
    void store(std::span<const std::uint8_t> bytes, const std::string& name) override;
    void disconnect() override;

   private:
    ftp::FtpClient& mClient;
    net::ServerAddress mServer;
};

}  // namespace tessaly::order

#include "ftp_order_connection.h"

#include "order/ftp/remote_path.h"

namespace tessaly::order {

void FtpOrderConnection::connectAndLogin() {
    mClient.connectAndLogin(mServer.host, mServer.port, kFtpUser, kFtpPassword);
}

bool FtpOrderConnection::Connected() const {
    return mClient.connected();
}

void FtpOrderConnection::EnsureRemotePath(const std::string& path) {
    order::EnsureRemotePath(mClient, path);
}

void FtpOrderConnection::store(std::span<const std::uint8_t> bytes, const std::string& name) {
    mClient.store(name, bytes);
}

void FtpOrderConnection::disconnect() {
    mClient.disconnect();
}

}  // namespace tessaly::order

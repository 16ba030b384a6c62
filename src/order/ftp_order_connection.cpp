/*
 * Adapts the order's FTP connection interface to the shared FTP client: each method forwards to
 * the client, and logging in uses the configured server with the fixed account.
 */
#include "ftp_order_connection.h"

#include "order/ftp/remote_path.h"

namespace tessaly::order {

void FtpOrderConnection::connectAndLogin() {
    mClient.connectAndLogin(mServer.host, mServer.port, kFtpUser, kFtpPassword);
}

bool FtpOrderConnection::connected() const {
    return mClient.connected();
}

void FtpOrderConnection::ensureRemotePath(const std::string& path) {
    ftp::ensureRemotePath(mClient, path);
}

void FtpOrderConnection::store(std::span<const std::uint8_t> bytes, const std::string& name) {
    mClient.store(name, bytes);
}

void FtpOrderConnection::disconnect() {
    mClient.disconnect();
}

}  // namespace tessaly::order

#include "order_session.h"

namespace tessaly::order {

namespace {

FtpClientOptions ftpOptions(const OrderSessionOptions& options) {
    FtpClientOptions ftp;
    ftp.inactivityTimeout = options.inactivityTimeout;
    ftp.progress = options.progress;
    return ftp;
}

}  // namespace

OrderSession::OrderSession(const OrderSessionOptions& options)
    : mWebServer(options.webServer),
      mFtpClient(ftpOptions(options)),
      mHttpClient(options.webServer),
      mFtp(mFtpClient, options.ftpServer),
      mWeb(mHttpClient) {
    mHttpClient.setInactivityTimeout(options.inactivityTimeout);
}

}  // namespace tessaly::order

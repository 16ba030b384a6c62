#include "order_session.h"

#include <utility>

namespace tessaly::order {

namespace {

FtpClientOptions ftpOptions(const OrderSessionOptions& options) {
    FtpClientOptions ftp;
    ftp.inactivityTimeout = options.inactivityTimeout;
    ftp.pump = options.pump;
    ftp.progress = options.progress;
    return ftp;
}

}  // namespace

OrderSession::OrderSession(const OrderSessionOptions& options)
    : mWebServer(options.webServer),
      mFtpClient(ftpOptions(options)),
      mHttpClient(options.webServer, options.pump),
      mFtp(mFtpClient, options.ftpServer),
      mWeb(mHttpClient) {
    mHttpClient.setInactivityTimeout(options.inactivityTimeout);
}

UploadServices OrderSession::services(CartPageBrowserFactory browser, std::function<void(const std::string&)> status) {
    UploadServices services;
    services.ftp = &mFtp;
    services.web = &mWeb;
    services.browser = std::move(browser);
    services.webServer = mWebServer;
    services.status = std::move(status);
    return services;
}

}  // namespace tessaly::order

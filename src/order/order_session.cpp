/*
 * Builds one order's network side. The shared inactivity timeout and the progress callback are
 * passed to the FTP client, the HTTP client is pointed at the web server, and the order adapters
 * are wrapped around both clients.
 */
#include "order_session.h"

namespace tessaly::order {

namespace {

// Copies only the timeout and the progress callback; every other FTP option keeps its default.
ftp::FtpClientOptions ftpOptions(const OrderSessionOptions& options) {
    ftp::FtpClientOptions result;
    result.inactivityTimeout = options.inactivityTimeout;
    result.progress = options.progress;
    return result;
}

}  // namespace

OrderSession::OrderSession(const OrderSessionOptions& options)
    : mWebServer(options.webServer),
      mFtpClient(ftpOptions(options)),
      mHttpClient(options.webServer),
      mFtp(mFtpClient, options.ftpServer),
      mWeb(mHttpClient) {
    // The HTTP client takes only the server at construction, so its timeout is set here, after all
    // members exist.
    mHttpClient.setInactivityTimeout(options.inactivityTimeout);
}

}  // namespace tessaly::order

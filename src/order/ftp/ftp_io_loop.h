#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "order/net/deadline_loop.h"

namespace tessaly::order::ftp {

// The one io_context of an FTP client, run on the caller's thread (a worker's, in the client: the window keeps
// running meanwhile). A wait fails when no activity has been noted for the inactivity time-out.
class FtpIoLoop {
   public:
    FtpIoLoop();

    [[nodiscard]] boost::asio::io_context& context() { return mContext; }

    void setInactivityTimeout(std::chrono::milliseconds timeout) { mTimeout = timeout; }
    [[nodiscard]] std::chrono::milliseconds inactivityTimeout() const { return mTimeout; }

    // Runs completion handlers until done() holds. Throws FtpError naming `what` when nothing moved for the
    // inactivity time-out; exceptions of the handlers (progress reports among them) pass through.
    void waitUntil(const std::function<bool()>& done, std::string_view what);
    // Bytes moved or a connection was made: the inactivity clock starts again.
    void noteActivity() { mLastActivity = std::chrono::steady_clock::now(); }
    // Runs the handlers that are ready now (aborted operations after a close), without waiting.
    void drain();

   private:
    boost::asio::io_context mContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork;
    net::DeadlineLoop mLoop;
    std::chrono::milliseconds mTimeout{std::chrono::seconds(60)};
    std::chrono::steady_clock::time_point mLastActivity;
};

}  // namespace tessaly::order::ftp

#pragma once

#include <chrono>
#include <functional>
#include <string_view>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>

#include "order/pump_hook.h"

namespace tessaly::order {

// The one io_context of an FTP client, run in small steps on the caller's thread. Between steps the pump hook
// runs; a wait fails when no activity has been noted for the inactivity time-out.
class FtpIoLoop {
public:
    FtpIoLoop();

    [[nodiscard]] boost::asio::io_context& context() { return mContext; }

    void setPumpHook(PumpHook pump) { mPump = std::move(pump); }
    void setInactivityTimeout(std::chrono::milliseconds timeout) { mTimeout = timeout; }
    [[nodiscard]] std::chrono::milliseconds inactivityTimeout() const { return mTimeout; }

    // Runs completion handlers until done() holds. Throws FtpError naming `what` when nothing moved for the
    // inactivity time-out; exceptions of the pump hook pass through.
    void waitUntil(const std::function<bool()>& done, std::string_view what);
    // Bytes moved or a connection was made: the inactivity clock starts again.
    void noteActivity() { mLastActivity = std::chrono::steady_clock::now(); }
    // Runs the handlers that are ready now (aborted operations after a close), without waiting or pumping.
    void drain();

private:
    boost::asio::io_context mContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork;
    PumpHook mPump;
    std::chrono::milliseconds mTimeout{std::chrono::seconds(60)};
    std::chrono::steady_clock::time_point mLastActivity;
};

}  // namespace tessaly::order

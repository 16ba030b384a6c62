/*
 * Blocks the calling thread on asynchronous FTP operations by running the io_context through a
 * DeadlineLoop whose deadline trails the last noted activity by the inactivity time-out.
 */
#include "order/ftp/ftp_io_loop.h"

#include <string>

#include "order/ftp/ftp_error.h"

namespace tessaly::order::ftp {
namespace {

// 60000 ms reads as 60 seconds, 1500 ms stays 1500 ms.
std::string secondsText(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    if (ms % 1000 == 0) {
        return std::to_string(ms / 1000) + "초";
    }
    return std::to_string(ms) + "ms";
}

}  // namespace

FtpIoLoop::FtpIoLoop() : mWork(boost::asio::make_work_guard(mContext)), mLoop(mContext) {}

void FtpIoLoop::waitUntil(const std::function<bool()>& done, std::string_view what) {
    noteActivity();
    // An inactivity limit: the deadline moves with every byte or connection noted.
    const auto outcome = mLoop.runUntil(done, [this] { return mLastActivity + mTimeout; });
    if (outcome == net::DeadlineLoop::Outcome::TimedOut) {
        throw FtpError("FTP 서버가 " + secondsText(mTimeout) + " 동안 응답하지 않습니다 (" + std::string(what) + ")");
    }
}

void FtpIoLoop::drain() {
    mLoop.drain();
}

}  // namespace tessaly::order::ftp

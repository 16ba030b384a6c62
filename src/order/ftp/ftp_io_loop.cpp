#include "order/ftp/ftp_io_loop.h"

#include <string>

#include "order/ftp/ftp_error.h"

namespace tessaly::order::ftp {
namespace {

std::string secondsText(std::chrono::milliseconds timeout) {
    const auto ms = timeout.count();
    if (ms % 1000 == 0) {
        return std::to_string(ms / 1000) + "초";
    }
    return std::to_string(ms) + "ms";
}

}  // namespace

FtpIoLoop::FtpIoLoop() : mWork(boost::asio::make_work_guard(mContext)) {}

void FtpIoLoop::waitUntil(const std::function<bool()>& done, std::string_view what) {
    using Clock = std::chrono::steady_clock;
    noteActivity();
    while (!done()) {
        if (mContext.stopped()) {
            mContext.restart();
        }
        const Clock::duration left = mLastActivity + mTimeout - Clock::now();
        if (left <= Clock::duration::zero()) {
            // A handler (a progress report) may have held the thread for a long time: take in what arrived
            // meanwhile before calling the server silent.
            drain();
            if (done() || Clock::now() - mLastActivity <= mTimeout) {
                continue;
            }
            throw FtpError("FTP 서버가 " + secondsText(mTimeout) + " 동안 응답하지 않습니다 (" + std::string(what) +
                           ")");
        }
        mContext.run_one_for(left);
    }
}

void FtpIoLoop::drain() {
    if (mContext.stopped()) {
        mContext.restart();
    }
    mContext.poll();
}

}  // namespace tessaly::order::ftp

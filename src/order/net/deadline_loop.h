#pragma once

#include <chrono>
#include <functional>

#include <boost/asio/io_context.hpp>

namespace tessaly::order::net {

// Runs an io_context's completion handlers on the caller's thread until a step is done or its deadline passes:
// the one waiting loop of the FTP and the HTTP client. The deadline is asked for again after every handler, so a
// fixed one is a limit per step and one that moves with the last activity is an inactivity limit.
class DeadlineLoop {
   public:
    using Clock = std::chrono::steady_clock;
    enum class Outcome { Done, TimedOut };

    explicit DeadlineLoop(boost::asio::io_context& context) : mContext(context) {}

    // Runs handlers until done() holds (Done) or the deadline has passed (TimedOut). At the deadline the handlers
    // already ready run first (one may have held the thread long), and only a deadline still past after them
    // counts. Exceptions of the handlers pass through.
    [[nodiscard]] Outcome runUntil(const std::function<bool()>& done,
                                   const std::function<Clock::time_point()>& deadline);
    // Runs the handlers that are ready now (aborted operations after a close), without waiting.
    void drain();

   private:
    boost::asio::io_context& mContext;
};

}  // namespace tessaly::order::net

/*
 * Implements the waiting loop over a borrowed io_context. runUntil runs one handler at a time,
 * bounded by the time left, and once the deadline is reached it polls the ready handlers before
 * deciding whether the step timed out.
 */
#include "order/net/deadline_loop.h"

namespace tessaly::order::net {

DeadlineLoop::Outcome DeadlineLoop::runUntil(const std::function<bool()>& done,
                                             const std::function<Clock::time_point()>& deadline) {
    while (!done()) {
        // A context that ran out of work stays stopped, and run_one_for and poll then return at
        // once, so it is restarted first.
        if (mContext.stopped()) {
            mContext.restart();
        }
        const Clock::duration left = deadline() - Clock::now();
        if (left <= Clock::duration::zero()) {
            drain();
            if (done()) {
                return Outcome::Done;
            }
            if (deadline() <= Clock::now()) {
                return Outcome::TimedOut;
            }
            continue;
        }
        mContext.run_one_for(left);
    }
    return Outcome::Done;
}

void DeadlineLoop::drain() {
    if (mContext.stopped()) {
        mContext.restart();
    }
    mContext.poll();
}

}  // namespace tessaly::order::net

#include "order/net/deadline_loop.h"

#include <chrono>
#include <functional>
#include <stdexcept>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <gtest/gtest.h>

namespace tessaly::order::net {
namespace {

using Clock = DeadlineLoop::Clock;
using Outcome = DeadlineLoop::Outcome;
using namespace std::chrono_literals;

// An io_context kept busy by a work guard, as the clients keep theirs: run_one_for alone never returns early.
class DeadlineLoopTest : public ::testing::Test {
   protected:
    boost::asio::io_context mContext;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> mWork{
        boost::asio::make_work_guard(mContext)};
    DeadlineLoop mLoop{mContext};
};

TEST_F(DeadlineLoopTest, StepDoneBeforeItsDeadline) {
    bool done = false;
    boost::asio::steady_timer timer(mContext, 20ms);
    timer.async_wait([&](const boost::system::error_code&) { done = true; });
    const Clock::time_point deadline = Clock::now() + 60s;
    EXPECT_EQ(mLoop.runUntil([&] { return done; }, [&] { return deadline; }), Outcome::Done);
    EXPECT_TRUE(done);
}

TEST_F(DeadlineLoopTest, SilentStepTimesOut) {
    const Clock::time_point deadline = Clock::now() + 50ms;
    EXPECT_EQ(mLoop.runUntil([] { return false; }, [&] { return deadline; }), Outcome::TimedOut);
}

// A handler that was ready when the deadline passed (the thread was held elsewhere) still counts.
TEST_F(DeadlineLoopTest, ReadyHandlerAtThePassedDeadlineStillCounts) {
    bool done = false;
    boost::asio::post(mContext, [&] { done = true; });
    const Clock::time_point passed = Clock::now() - 1s;
    EXPECT_EQ(mLoop.runUntil([&] { return done; }, [&] { return passed; }), Outcome::Done);
}

// An inactivity limit: every tick moves the deadline, so a step longer than the limit but never silent for it ends
// as done. Ticks come at 300 ms against a 2 s limit; the whole step takes 2.4 s.
TEST_F(DeadlineLoopTest, DeadlineAskedAgainAfterEveryHandler) {
    Clock::time_point lastActivity = Clock::now();
    int ticks = 0;
    bool done = false;
    boost::asio::steady_timer timer(mContext);
    std::function<void(const boost::system::error_code&)> tick = [&](const boost::system::error_code&) {
        lastActivity = Clock::now();
        if (++ticks == 8) {
            done = true;
            return;
        }
        timer.expires_after(300ms);
        timer.async_wait(tick);
    };
    timer.expires_after(300ms);
    timer.async_wait(tick);
    EXPECT_EQ(mLoop.runUntil([&] { return done; }, [&] { return lastActivity + 2s; }), Outcome::Done);
    EXPECT_EQ(ticks, 8);
}

// A stopped context (a handler called stop()) is started again rather than spun on.
TEST_F(DeadlineLoopTest, StoppedContextRunsAgain) {
    bool done = false;
    mContext.stop();
    boost::asio::post(mContext, [&] { done = true; });
    EXPECT_EQ(mLoop.runUntil([&] { return done; }, [] { return Clock::now() + 60s; }), Outcome::Done);
}

TEST_F(DeadlineLoopTest, HandlerExceptionsPassThrough) {
    boost::asio::post(mContext, [] { throw std::runtime_error("report failed"); });
    EXPECT_THROW((void)mLoop.runUntil([] { return false; }, [] { return Clock::now() + 60s; }), std::runtime_error);
}

}  // namespace
}  // namespace tessaly::order::net

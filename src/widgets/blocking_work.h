#pragma once

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "widgets/wait_indicator.h"

namespace tessaly::widgets {

// Whether work the user waits for is running now (runWhileWaiting is between its begin and end).
[[nodiscard]] bool isWaitingForWork();

namespace detail {
// Shows the indication and runs the event loop until the work is done: windows keep painting, timers and
// queued signals run, and user input to the application's windows is ignored, as a modal dialog ignores input
// to the windows behind it. Close requests reach the windows, which refuse them while isWaitingForWork().
void waitForWork(WaitIndicator& indication, QFuture<void> work);
}  // namespace detail

// The one way to wait: runs work (a core function, everything it needs captured by value) on a worker thread
// while the UI thread shows the indication, and returns its result here, or rethrows its exception here, where
// the handler's guarded call takes it to the error box. Not reentrant: nothing the user can do starts a second
// wait meanwhile.
template <typename Work>
std::invoke_result_t<Work> runWhileWaiting(WaitIndicator& indication, Work work) {
    using Result = std::invoke_result_t<Work>;
    struct Outcome {
        std::conditional_t<std::is_void_v<Result>, bool, std::optional<Result>> value{};
        std::exception_ptr failure;
    };
    auto outcome = std::make_shared<Outcome>();
    QFuture<void> done = QtConcurrent::run([outcome, work = std::move(work)]() mutable {
        try {
            if constexpr (std::is_void_v<Result>) {
                work();
            } else {
                outcome->value.emplace(work());
            }
        } catch (...) {
            outcome->failure = std::current_exception();
        }
    });
    detail::waitForWork(indication, done);
    if (outcome->failure) {
        std::rethrow_exception(outcome->failure);
    }
    if constexpr (!std::is_void_v<Result>) {
        return std::move(*outcome->value);
    }
}

}  // namespace tessaly::widgets

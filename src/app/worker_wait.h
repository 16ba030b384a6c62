#pragma once

#include <QEventLoop>
#include <QFuture>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <type_traits>
#include <utility>

namespace tessaly::app {

// Runs work on a worker thread and returns its result. Meanwhile the window keeps painting and its timers run,
// but user input waits until the work is done, as the work is one step for the user. The work must not throw:
// it carries its failures in its result.
template <typename Work>
std::invoke_result_t<Work> runOnWorkerAndWait(Work work) {
    using Result = std::invoke_result_t<Work>;
    QFuture<Result> future = QtConcurrent::run(std::move(work));
    if (!future.isFinished()) {
        QFutureWatcher<Result> watcher;
        QEventLoop loop;
        QObject::connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
        watcher.setFuture(future);
        if (!future.isFinished()) {
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        }
    }
    return future.takeResult();
}

}  // namespace tessaly::app

/*
 * Runs a callable in a forked child, then reports the child's peak resident memory and whether it
 * exited with status 0, using the resource usage wait4 returns.
 */
#include "support/child_peak.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace tessaly::testing {

ChildCost costInChild(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child < 0) {
        throw std::runtime_error("cannot fork");
    }
    if (child == 0) {
        // An exception becomes exit code 1; _exit skips the destructors and atexit handlers
        // inherited from the parent.
        int code = 0;
        try {
            work();
        } catch (...) {
            code = 1;
        }
        ::_exit(code);
    }
    int status = 0;
    rusage usage{};
    // Retries when a signal interrupts the wait.
    while (::wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    // ru_maxrss is in kilobytes on Linux.
    return {static_cast<std::uint64_t>(usage.ru_maxrss) * 1024, WIFEXITED(status) && WEXITSTATUS(status) == 0};
}

}  // namespace tessaly::testing

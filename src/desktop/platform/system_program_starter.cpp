#include "desktop/platform/system_program_starter.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace tessaly::desktop::platform {

namespace {

constexpr std::size_t kMaxOutputBytes = 64 * 1024;

// argv and envp as exec wants them, made before the fork: after it, in a process with other threads, only
// async-signal-safe calls are allowed, and allocating is not one.
class ExecArguments {
   public:
    ExecArguments(const std::vector<std::string>& argv, const std::vector<std::string>& environment)
        : mArgv(argv), mEnvironment(environment) {
        for (std::string& argument : mArgv) {
            mArgvPointers.push_back(argument.data());
        }
        mArgvPointers.push_back(nullptr);
        for (std::string& variable : mEnvironment) {
            mEnvironmentPointers.push_back(variable.data());
        }
        mEnvironmentPointers.push_back(nullptr);
    }
    [[nodiscard]] const char* program() const { return mArgvPointers.front(); }
    [[nodiscard]] char* const* argv() const { return mArgvPointers.data(); }
    [[nodiscard]] char* const* envp() const { return mEnvironmentPointers.data(); }

   private:
    std::vector<std::string> mArgv;
    std::vector<std::string> mEnvironment;
    std::vector<char*> mArgvPointers;
    std::vector<char*> mEnvironmentPointers;
};

// Owns a descriptor of the parent's.
class Descriptor {
   public:
    explicit Descriptor(int fd = -1) : mFd(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    [[nodiscard]] int get() const { return mFd; }
    void adopt(int fd) {
        reset();
        mFd = fd;
    }
    void reset() {
        if (mFd >= 0) {
            ::close(mFd);
        }
        mFd = -1;
    }

   private:
    int mFd;
};

struct Pipe {
    Descriptor read;
    Descriptor write;
};

bool openPipe(Pipe& pipe) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        return false;
    }
    pipe.read.adopt(ends[0]);
    pipe.write.adopt(ends[1]);
    return true;
}

// The highest descriptor number a process may hold, read before the fork.
unsigned highestDescriptor() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 1u << 20) {
        return 1u << 20;
    }
    return static_cast<unsigned>(limit.rlim_cur);
}

// In the child, before exec (async-signal-safe only). Every descriptor above 2 closes at the exec, sockets and
// files other threads opened without close-on-exec included; the error pipe does too, which is how the parent
// learns that the exec went through. Signals the client blocks or ignores are given back their defaults.
void prepareChild(unsigned highest) {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
        for (unsigned fd = 3; fd < highest; ++fd) {
            const int flags = ::fcntl(static_cast<int>(fd), F_GETFD);
            if (flags >= 0) {
                ::fcntl(static_cast<int>(fd), F_SETFD, flags | FD_CLOEXEC);
            }
        }
    }
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal) {
        ::sigaction(signal, &byDefault, nullptr);
    }
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
}

[[noreturn]] void execOrReport(const ExecArguments& exec, int errorPipe) {
    ::execve(exec.program(), exec.argv(), exec.envp());
    const int error = errno;
    [[maybe_unused]] const ssize_t written = ::write(errorPipe, &error, sizeof error);
    ::_exit(127);
}

// Whether the exec went through: the error pipe closes at the exec without a word, or carries errno.
bool execSucceeded(Pipe& errors) {
    errors.write.reset();
    int error = 0;
    ssize_t got = 0;
    do {
        got = ::read(errors.read.get(), &error, sizeof error);
    } while (got < 0 && errno == EINTR);
    return got == 0;
}

void waitFor(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
}

}  // namespace

std::vector<std::string> environmentForPrograms(const char* const* environment) {
    std::vector<std::string> kept;
    for (const char* const* variable = environment; variable != nullptr && *variable != nullptr; ++variable) {
        const std::string_view text(*variable);
        if (text.rfind("QTWEBENGINE", 0) != 0) {
            kept.emplace_back(text);
        }
    }
    return kept;
}

SystemProgramStarter::SystemProgramStarter(std::chrono::milliseconds outputTimeLimit)
    : mOutputTimeLimit(outputTimeLimit) {}

bool SystemProgramStarter::startDetached(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
        return false;
    }
    const ExecArguments exec(argv, environmentForPrograms(environ));
    const unsigned highest = highestDescriptor();
    Pipe errors;
    if (!openPipe(errors)) {
        return false;
    }
    const Descriptor devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const pid_t child = ::fork();
    if (child < 0) {
        return false;
    }
    if (child == 0) {
        // The child starts its own session and leaves at once; the grandchild, adopted by init, runs the
        // program, so nothing is left for us to wait for.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild != 0) {
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        if (devNull.get() >= 0) {
            ::dup2(devNull.get(), STDIN_FILENO);
            ::dup2(devNull.get(), STDOUT_FILENO);
        }
        prepareChild(highest);
        execOrReport(exec, errors.write.get());
    }
    int status = 0;
    errors.write.reset();
    waitFor(child, &status);
    const bool started = execSucceeded(errors);
    return started && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::optional<std::string> SystemProgramStarter::outputOf(const std::vector<std::string>& argv) {
    if (argv.empty() || argv.front().empty() || argv.front().front() != '/') {
        return std::nullopt;
    }
    const ExecArguments exec(argv, environmentForPrograms(environ));
    const unsigned highest = highestDescriptor();
    Pipe output;
    if (!openPipe(output)) {
        return std::nullopt;
    }
    const Descriptor devNull(::open("/dev/null", O_RDWR | O_CLOEXEC));
    const pid_t child = ::fork();
    if (child < 0) {
        return std::nullopt;
    }
    if (child == 0) {
        // Its own process group, so whatever it starts in turn can be ended with it.
        ::setpgid(0, 0);
        if (devNull.get() >= 0) {
            ::dup2(devNull.get(), STDIN_FILENO);
        }
        ::dup2(output.write.get(), STDOUT_FILENO);
        prepareChild(highest);
        ::execve(exec.program(), exec.argv(), exec.envp());
        ::_exit(127);
    }
    output.write.reset();
    std::string text;
    bool overran = false;
    const auto deadline = std::chrono::steady_clock::now() + mOutputTimeLimit;
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            overran = true;
            break;
        }
        pollfd ready{output.read.get(), POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        if (polled <= 0) {
            overran = true;
            break;
        }
        char buffer[4096];
        const ssize_t got = ::read(output.read.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kMaxOutputBytes) {
            overran = true;
            break;
        }
    }
    // A program that closed its output but goes on running is given until the time limit to end.
    int status = 0;
    while (!overran) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) {
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            overran = true;
            break;
        }
        ::usleep(10'000);
    }
    if (overran) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);
        waitFor(child, &status);
    }
    if (overran || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        return std::nullopt;
    }
    return text;
}

}  // namespace tessaly::desktop::platform

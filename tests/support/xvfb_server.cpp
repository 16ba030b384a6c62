/*
 * Runs a private Xvfb server for tests and stops it on destruction. The constructor forks; the
 * child execs Xvfb with its -displayfd set to the pipe's write end, copied to descriptor 3, while
 * the parent reads the display number from the read end. On success mDisplay becomes ":N";
 * otherwise the parent kills and reaps the child and throws. The destructor sends SIGTERM and
 * waits for the child.
 */
#include "support/xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly::testing {

XvfbServer::XvfbServer() {
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of Xvfb; the dup2 copy on descriptor 3 does not carry the
    // flag, so Xvfb inherits only that end.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("Xvfb: cannot create a pipe");
    }
    mPid = ::fork();
    if (mPid < 0) {
        throw std::runtime_error("Xvfb: cannot fork");
    }
    if (mPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        // -displayfd picks a free display and writes its number to the descriptor once the server is ready.
        ::dup2(pipeFds[1], 3);
        const int devNull = ::open("/dev/null", O_RDWR);
        ::dup2(devNull, STDOUT_FILENO);
        ::dup2(devNull, STDERR_FILENO);
        std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1280x1024x24"};
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string number;
    pollfd pfd{pipeFds[0], POLLIN, 0};
    // Each poll waits up to 20 seconds. Reading stops at a newline, end of file, a read error or a
    // timeout.
    while (number.find('\n') == std::string::npos && ::poll(&pfd, 1, 20000) > 0) {
        char buffer[64];
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        number.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    while (!number.empty() && (number.back() == '\n' || number.back() == '\r')) {
        number.pop_back();
    }
    // "1\n" is trimmed to "1" and gives ":1"; empty or non-digit output counts as a failed start.
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
        mPid = -1;
        throw std::runtime_error("Xvfb did not start (package xvfb needed)");
    }
    mDisplay = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
    }
}

}  // namespace tessaly::testing

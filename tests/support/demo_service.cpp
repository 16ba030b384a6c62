/*
 * Starts the Python demo service as a child process and learns its ports from the first line it
 * prints. The constructor builds the arguments, forks with the child's stdout sent into a pipe,
 * and reads until a newline. If the line does not parse as READY web=N ftp=M, or gives a needed
 * port of zero, the child is killed and reaped and the constructor throws. The destructor sends
 * SIGTERM and reaps the child. requestLines reads the service's request log from the temporary
 * folder.
 */
#include "demo_service.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tessaly::testing {

DemoService::DemoService() : DemoService(Options{}) {}

DemoService::DemoService(const Options& options) {
    std::filesystem::create_directories(ftpRoot());
    std::vector<std::string> args = {
        "python3", TESSALY_DEMO_SERVICE, "--request-log", (mFolder.path() / "requests.log").string()};
    if (options.withFtp) {
        args.push_back("--ftp-root");
        args.push_back(ftpRoot().string());
    } else {
        args.push_back("--no-ftp");
    }
    if (!options.clock.empty()) {
        args.push_back("--clock");
        args.push_back(options.clock);
    }
    int pipeFds[2];
    // O_CLOEXEC keeps both pipe ends out of the executed program; only the dup2 copy on stdout
    // survives exec.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("demo service: cannot create a pipe");
    }
    mPid = ::fork();
    if (mPid < 0) {
        throw std::runtime_error("demo service: cannot fork");
    }
    // In the child, PR_SET_PDEATHSIG sends it SIGTERM if the test process dies. A failed exec
    // exits 127, which closes the pipe, so the parent reads an empty line and throws.
    if (mPid == 0) {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> argv;
        for (auto& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    // Wait at most 20 s for "READY web=N ftp=M".
    std::string line;
    pollfd pfd{pipeFds[0], POLLIN, 0};
    while (line.find('\n') == std::string::npos) {
        // Each poll waits up to 20 s; a timeout or an error ends the read.
        if (::poll(&pfd, 1, 20000) <= 0) {
            break;
        }
        char buffer[256];
        ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got <= 0) {
            break;
        }
        line.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipeFds[0]);
    if (std::sscanf(line.c_str(), "READY web=%d ftp=%d", &mWebPort, &mFtpPort) != 2 || mWebPort == 0 ||
        (options.withFtp && mFtpPort == 0)) {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
        mPid = -1;
        throw std::runtime_error("demo service did not start (python3 with pyftpdlib needed); it said: " + line);
    }
}

DemoService::~DemoService() {
    if (mPid > 0) {
        ::kill(mPid, SIGTERM);
        int status = 0;
        ::waitpid(mPid, &status, 0);
    }
}

std::vector<std::string> DemoService::requestLines() const {
    std::vector<std::string> lines;
    std::ifstream in(mFolder.path() / "requests.log", std::ios::binary);
    // getline drops the \n, so each entry is one logged line without its line break.
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace tessaly::testing

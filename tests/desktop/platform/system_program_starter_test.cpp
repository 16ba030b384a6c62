/*
 * Tests the starter of outside programs. environmentForPrograms drops the entries whose names
 * start with QTWEBENGINE. startDetached runs a program by path without waiting for it and reports
 * only whether it could be executed. outputOf runs a program to its end and returns its standard
 * output, or nullopt. The tests steer the program at STAND_IN_BROWSER through environment
 * variables set by EnvironmentVariable guards, which put the old values back when their scope
 * ends. They then read the log and report lines it appends, polling for them after a detached
 * start because nothing waits for that child.
 */
#include "desktop/platform/system_program_starter.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::desktop::platform {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for the scope, then puts the old value back.
class EnvironmentVariable {
   public:
    // The old value is kept only when the variable was set, so the destructor can tell "unset"
    // apart from "set to empty"; setenv's last argument 1 overwrites any value already there.
    EnvironmentVariable(const char* name, const std::string& value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // Runs in reverse order of construction, so nested guards on one name unwind back to the value
    // from before the first guard.
    ~EnvironmentVariable() {
        if (mOld) {
            ::setenv(mName, mOld->c_str(), 1);
        } else {
            ::unsetenv(mName);
        }
    }
    // Copying is deleted so that two guards never restore the same variable.
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

   private:
    // Only the pointer is kept, so the name passed in must outlive the guard; every caller here
    // passes a string literal.
    const char* mName;
    std::optional<std::string> mOld;
};

// A missing file leaves the stream failed, so getline returns false at once and the result is
// empty; lines come back without their newlines.
std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The started program runs detached: wait (bounded) for the file it writes last.
std::vector<std::string> waitForLines(const fs::path& file) {
    // At most 1000 polls of 10 ms, about ten seconds. After that whatever is there is returned,
    // possibly nothing, so a program that never writes fails the comparison instead of hanging the
    // test.
    for (int i = 0; i < 1000 && linesOf(file).empty(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return linesOf(file);
}

// Wraps the body in a /bin/sh script and gives the owner read, write and execute (0700), so
// outputOf can execute it directly.
void writeScript(const fs::path& path, const std::string& body) {
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
}

TEST(ProgramEnvironment, LeavesOutTheWebEngineSettings) {
    const char* const environment[] = {"PATH=/usr/bin",
                                       "QTWEBENGINE_DISABLE_SANDBOX=1",
                                       "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox",
                                       "QTWEBENGINEPROCESS_PATH=/x",
                                       "LANG=ko_KR.UTF-8",
                                       "MY_QTWEBENGINE=kept",
                                       nullptr};
    // Entries are matched by the start of the whole entry, so MY_QTWEBENGINE stays; the order of
    // the kept entries is preserved.
    EXPECT_EQ(environmentForPrograms(environment),
              (std::vector<std::string>{"PATH=/usr/bin", "LANG=ko_KR.UTF-8", "MY_QTWEBENGINE=kept"}));
    // A null environment block yields an empty list rather than a crash.
    EXPECT_TRUE(environmentForPrograms(nullptr).empty());
}

// The client holds sockets (the FTP and web connections) and files, some opened without close-on-exec by
// libraries; a started browser gets none of them, and none of the client's web engine settings.
TEST(SystemProgramStarter, StartedProgramHoldsOnlyTheStandardDescriptors) {
    testing::TempDir dir;
    EnvironmentVariable log("STAND_IN_BROWSER_LOG", (dir / "browser.log").string());
    EnvironmentVariable report("STAND_IN_BROWSER_REPORT", (dir / "report.txt").string());
    EnvironmentVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", "1");
    EnvironmentVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    EnvironmentVariable probe("TESSALY_PROBE", "passes");

    // The socket binds to loopback with port 0 left from the zeroed address, so the kernel picks a
    // free port and the test never collides with a running service.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);  // no SOCK_CLOEXEC, on purpose
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    // This file and both ends of the pipe below are inheritable across exec as well, so the
    // starter itself has to keep them from the child.
    const int file = ::open((dir / "open.txt").c_str(), O_WRONLY | O_CREAT, 0600);  // no O_CLOEXEC either
    ASSERT_GE(file, 0);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);

    SystemProgramStarter starter;
    // True only means the program was executed; the page address reaches it as its single
    // argument.
    EXPECT_TRUE(starter.startDetached({STAND_IN_BROWSER, "http://shop.example/cart?id=kim"}));
    EXPECT_EQ(waitForLines(dir / "browser.log"), std::vector<std::string>{"http://shop.example/cart?id=kim"});
    EXPECT_EQ(linesOf(dir / "report.txt"), (std::vector<std::string>{"fd 0", "fd 1", "fd 2", "env TESSALY_PROBE"}));

    ::close(listener);
    ::close(file);
    ::close(pipeEnds[0]);
    ::close(pipeEnds[1]);
}

TEST(SystemProgramStarter, ReportsWhetherTheProgramCouldBeExecuted) {
    testing::TempDir dir;
    EnvironmentVariable log("STAND_IN_BROWSER_LOG", (dir / "browser.log").string());
    std::ofstream(dir / "plain") << "not a program";
    std::ofstream(dir / "no-format") << "neither ELF nor #!";
    // no-format is executable but neither ELF nor a script, so exec fails; plain is missing the
    // execute permission.
    fs::permissions(dir / "no-format", fs::perms::owner_all);
    SystemProgramStarter starter;
    // The one valid start comes first, so the final log check also shows that none of the refused
    // argument lists ran anything.
    EXPECT_TRUE(starter.startDetached({STAND_IN_BROWSER, "http://a/"}));
    // In order: no arguments, an empty path, a bare name, a missing file, a file that is not
    // executable, an executable of no known format, and a directory.
    const std::vector<std::vector<std::string>> refused = {
        {},
        {""},
        {"stand_in_browser", "http://a/"},  // a bare name: the caller resolves names, the starter does not
        {(dir / "missing").string()},
        {(dir / "plain").string()},
        {(dir / "no-format").string()},
        {dir.path().string()},
    };
    for (const auto& argv : refused) {
        EXPECT_FALSE(starter.startDetached(argv)) << (argv.empty() ? std::string("(empty)") : argv.front());
    }
    // Only the first start's line may be in the log.
    EXPECT_EQ(waitForLines(dir / "browser.log"), std::vector<std::string>{"http://a/"});
}

TEST(SystemProgramStarter, OutputOfAProgramThatEndsWellInTime) {
    testing::TempDir dir;
    EnvironmentVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    EnvironmentVariable probe("TESSALY_PROBE", "passes");
    writeScript(dir / "answers", "printf 'firefox-esr.desktop\\n'");
    // grep -c counts matching lines: QTWEBENGINE_CHROMIUM_FLAGS must have been dropped and
    // TESSALY_PROBE=passes kept, so the count is exactly 1.
    writeScript(dir / "environment", "env | grep -c -e '^QTWEBENGINE' -e '^TESSALY_PROBE=passes$'");
    writeScript(dir / "fails", "echo partial; exit 1");
    // Runs far past the 1500 ms limit given to the starter below, and has already printed a line
    // that must not be returned.
    writeScript(dir / "hangs", "echo started; exec sleep 60");
    // Never ends and writes without pause, so it fails by running out of time whatever else limits
    // its output.
    writeScript(dir / "floods", "yes 0123456789");
    const std::string program = (dir / "answers").string();
    // Every outputOf call on this starter gives the program 1500 ms.
    SystemProgramStarter starter(std::chrono::milliseconds(1500));
    EXPECT_EQ(starter.outputOf({program}), std::optional<std::string>("firefox-esr.desktop\n"));
    EXPECT_EQ(starter.outputOf({(dir / "environment").string()}), std::optional<std::string>("1\n"));
    {
        // Its output goes to us through a pipe, and yet it holds nothing of ours beyond 0, 1 and 2.
        EnvironmentVariable log("STAND_IN_BROWSER_LOG", (dir / "browser.log").string());
        EnvironmentVariable report("STAND_IN_BROWSER_REPORT", (dir / "report.txt").string());
        // Opened without O_CLOEXEC while the call runs, so the report below shows that the starter
        // keeps it from the child.
        const int extra = ::open((dir / "open.txt").c_str(), O_WRONLY | O_CREAT, 0600);
        EXPECT_EQ(starter.outputOf({STAND_IN_BROWSER, "get"}), std::optional<std::string>(""));
        ::close(extra);
        EXPECT_EQ(linesOf(dir / "report.txt"), (std::vector<std::string>{"fd 0", "fd 1", "fd 2", "env TESSALY_PROBE"}));
    }
    // A nonzero exit gives nullopt even though the script printed a line first.
    EXPECT_EQ(starter.outputOf({(dir / "fails").string()}), std::nullopt);
    EXPECT_EQ(starter.outputOf({(dir / "hangs").string()}), std::nullopt);
    EXPECT_EQ(starter.outputOf({(dir / "floods").string()}), std::nullopt);
    EXPECT_EQ(starter.outputOf({(dir / "missing").string()}), std::nullopt);
    // A bare name is refused here just as startDetached refuses one.
    EXPECT_EQ(starter.outputOf({"answers"}), std::nullopt);
}

}  // namespace
}  // namespace tessaly::desktop::platform

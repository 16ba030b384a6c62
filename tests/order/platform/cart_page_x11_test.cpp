// The cart page hand-off on a real X server (the test's own Xvfb, no window manager), with real processes: the
// windows other programs show say what they like about themselves, and the address still goes to the user's
// browser and nowhere else.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/platform/x11_desktop_windows.h"
#include "order/cart_page_hand_off.h"
#include "order/platform/x11_cart_page_browser.h"
#include "order/upload_order.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with names in the headers above.
#include <X11/Xlib.h>

namespace tessaly::order::platform {
namespace {

namespace fs = std::filesystem;
using desktop::WindowId;
using desktop::WindowOwnerClaims;
using desktop::platform::X11DesktopWindows;

// A program showing a window of the given title (stand_in_browser --window, or a copy of it under another name),
// with its other options; killed at the end.
class ShownWindow {
   public:
    ShownWindow(const fs::path& program, const std::string& title, std::vector<std::string> options = {}) {
        std::vector<std::string> args = {program.string(), "--window", title};
        args.insert(args.end(), options.begin(), options.end());
        std::vector<char*> argv;
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        std::string line;
        pollfd pfd{out[0], POLLIN, 0};
        while (line.find('\n') == std::string::npos && ::poll(&pfd, 1, 10000) > 0) {
            char buffer[64];
            const ssize_t got = ::read(out[0], buffer, sizeof buffer);
            if (got <= 0) {
                break;
            }
            line.append(buffer, static_cast<std::size_t>(got));
        }
        ::close(out[0]);
        mWindow = std::strtoul(line.c_str(), nullptr, 10);
        if (mWindow == 0) {
            throw std::runtime_error("the stand-in showed no window");
        }
    }
    ~ShownWindow() {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
    }
    ShownWindow(const ShownWindow&) = delete;
    ShownWindow& operator=(const ShownWindow&) = delete;
    [[nodiscard]] WindowId window() const { return mWindow; }
    [[nodiscard]] pid_t pid() const { return mPid; }

   private:
    pid_t mPid = -1;
    WindowId mWindow = 0;
};

std::vector<std::string> linesOf(const fs::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Lines the browser's start wrote, waiting a bounded while for the first one (the start is detached), then a
// little longer for any other program that might write too.
std::vector<std::string> waitForLines(const fs::path& log) {
    for (int i = 0; i < 500 && !fs::exists(log); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return linesOf(log);
}

// The top-most mapped top-level window, as the X server stacks them.
WindowId topWindow() {
    ::Display* display = XOpenDisplay(nullptr);
    ::Window root = None;
    ::Window parent = None;
    ::Window* children = nullptr;
    unsigned int count = 0;
    WindowId top = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable) {
            top = children[i];
        }
    }
    XFree(children);
    XCloseDisplay(display);
    return top;
}

// A process id that was in use and is not any more.
pid_t vanishedProcess() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

std::string hostName() {
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    return host;
}

// Sets an environment variable for the scope (nullopt: unsets it), then puts the old value back.
class EnvironmentVariable {
   public:
    EnvironmentVariable(const char* name, const std::optional<std::string>& value) : mName(name) {
        if (const char* old = std::getenv(name)) {
            mOld = old;
        }
        set(value);
    }
    ~EnvironmentVariable() { set(mOld); }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

   private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(mName, value->c_str(), 1);
        } else {
            ::unsetenv(mName);
        }
    }
    const char* mName;
    std::optional<std::string> mOld;
};

// Without a display there are no windows, so none of the service's is found.
TEST(CartPageWithoutDisplay, FindsNoServiceWindow) {
    EnvironmentVariable display("DISPLAY", std::nullopt);
    X11DesktopWindows desktop;
    EXPECT_EQ(findServiceWindow(desktop, "테살리"), 0u);
}

class CartPageOnX11 : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        sServer = std::make_unique<testing::XvfbServer>();
        ::setenv("DISPLAY", sServer->display().c_str(), 1);
    }
    static void TearDownTestSuite() { sServer.reset(); }

    void SetUp() override {
        // The user's browser and a stranger are copies of the stand-in under names of their own, so /proc tells
        // which program a window's process runs. Neither x-www-browser nor xdg-open is on the PATH.
        fs::create_directories(mBin);
        fs::copy_file(STAND_IN_BROWSER, mBin / "mybrowser");
        fs::copy_file(STAND_IN_BROWSER, mBin / "stranger");
    }

    testing::TempDir mFolder;
    fs::path mBin = mFolder / "bin";
    fs::path mLogFile = mFolder / "browser.log";
    EnvironmentVariable mLog{"STAND_IN_BROWSER_LOG", mLogFile.string()};
    EnvironmentVariable mReport{"STAND_IN_BROWSER_REPORT", (mFolder / "report.txt").string()};
    EnvironmentVariable mPath{"PATH", mBin.string()};
    static std::unique_ptr<testing::XvfbServer> sServer;
};

std::unique_ptr<testing::XvfbServer> CartPageOnX11::sServer;

TEST_F(CartPageOnX11, ClaimsAreReadAsTheWindowsSetThem) {
    ShownWindow genuine(mBin / "mybrowser", "테살리 장바구니");
    ShownWindow bare(mBin / "stranger", "테살리 bare", {"--no-pid", "--no-machine"});
    ShownWindow faking(mBin / "stranger", "테살리 faking", {"--pid", "1", "--machine", "elsewhere"});
    ShownWindow terminal(mBin / "stranger", "테살리 terminal", {"--class", "xterm", "XTerm"});
    X11DesktopWindows desktop;
    const WindowOwnerClaims genuineClaims = desktop.ownerClaims(genuine.window());
    EXPECT_EQ(genuineClaims.clientMachine, hostName());
    EXPECT_EQ(genuineClaims.processId, genuine.pid());
    const WindowOwnerClaims bareClaims = desktop.ownerClaims(bare.window());
    EXPECT_EQ(bareClaims.clientMachine, std::nullopt);
    EXPECT_EQ(bareClaims.processId, std::nullopt);
    const WindowOwnerClaims fakingClaims = desktop.ownerClaims(faking.window());
    EXPECT_EQ(fakingClaims.clientMachine, "elsewhere");
    EXPECT_EQ(fakingClaims.processId, 1);
    EXPECT_TRUE(desktop.isWebBrowserWindow(genuine.window()));
    EXPECT_FALSE(desktop.isWebBrowserWindow(terminal.window()));
    EXPECT_EQ(findServiceWindow(desktop, "테살리"), faking.window()) << "the front-most browser window";

    // What /proc says about the genuine window's process: ours, running the user's browser.
    ProcLocalSystem system;
    EXPECT_EQ(system.processOwner(genuine.pid()), ::geteuid());
    EXPECT_EQ(system.processProgram(genuine.pid()), fileIdentity((mBin / "mybrowser").string()));
    EXPECT_NE(system.processProgram(genuine.pid()), fileIdentity((mBin / "stranger").string()));
    EXPECT_EQ(system.processProgram(vanishedProcess()), std::nullopt);
}

// Without a window manager, a window is brought to the front by raising it.
TEST_F(CartPageOnX11, BringToFrontRaisesTheWindow) {
    ShownWindow below(mBin / "mybrowser", "테살리 장바구니");
    ShownWindow above(mBin / "stranger", "다른 사이트");
    ASSERT_EQ(topWindow(), above.window());
    X11DesktopWindows desktop;
    desktop.bringToFront(below.window());
    EXPECT_EQ(topWindow(), below.window());
}

// Windows of the service's title that claim to be a browser, each with another lie. The address goes to the user's
// browser ($BROWSER) and nowhere else: the stranger, whose process shows the window, never runs with it, and the
// started browser holds no descriptor of ours, the display connection included. Only the genuine window, run by us
// (not as root) from the very program $BROWSER names, is brought to the front.
struct HostileWindow {
    const char* name;
    bool genuine;  // shown by the user's browser itself, claiming nothing false
    std::vector<std::string> options;
};

class HostileWindowsOnX11 : public CartPageOnX11, public ::testing::WithParamInterface<int> {};

std::vector<HostileWindow> hostileWindows() {
    return {
        {"ForeignProgram", false, {}},
        {"AnotherUsersProcess", false, {"--pid", "1"}},
        {"VanishedProcess", false, {"--pid", std::to_string(vanishedProcess())}},
        {"NoClientMachine", false, {"--no-machine"}},
        {"AnotherHost", false, {"--machine", "elsewhere.example"}},
        {"BrowsersPidFromAnotherHost", true, {"--machine", "elsewhere.example"}},
        {"BrowsersWindowWithoutMachine", true, {"--no-machine"}},
        {"Genuine", true, {}},
    };
}

TEST_P(HostileWindowsOnX11, NothingButTheUsersBrowserIsStarted) {
    const HostileWindow hostile = hostileWindows().at(static_cast<std::size_t>(GetParam()));
    EnvironmentVariable browser("BROWSER", (mBin / "mybrowser").string() + " --from-users-browser %s");
    ShownWindow service(mBin / (hostile.genuine ? "mybrowser" : "stranger"), "테살리 - 장바구니", hostile.options);
    ShownWindow other(mBin / "stranger", "다른 사이트");  // shown later, so on top
    ASSERT_EQ(topWindow(), other.window());

    const std::string address = "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=a%5B1%5D&id=kim";
    const std::unique_ptr<CartPageBrowser> handOff = x11CartPageBrowserFactory()(kBrowserTitleText);
    EXPECT_TRUE(handOff->navigate(address));

    EXPECT_EQ(waitForLines(mLogFile), std::vector<std::string>{"--from-users-browser " + address});
    EXPECT_EQ(linesOf(mFolder / "report.txt"), (std::vector<std::string>{"fd 0", "fd 1", "fd 2"}));
    const bool raised = std::string(hostile.name) == "Genuine" && ::geteuid() != 0;
    EXPECT_EQ(topWindow(), raised ? service.window() : other.window());
}

INSTANTIATE_TEST_SUITE_P(Table,
                         HostileWindowsOnX11,
                         ::testing::Range(0, static_cast<int>(hostileWindows().size())),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return std::string(hostileWindows().at(static_cast<std::size_t>(p.param)).name);
                         });

// No $BROWSER and no desktop default: the system's default browser (x-www-browser, here a link to the stand-in
// named as Chromium) opens a new window, maximised.
TEST_F(CartPageOnX11, WithoutAServiceWindowTheSystemDefaultOpensANewMaximisedWindow) {
    EnvironmentVariable browser("BROWSER", std::nullopt);
    ShownWindow other(mBin / "stranger", "다른 사이트");
    fs::copy_file(STAND_IN_BROWSER, mBin / "chromium");
    fs::create_symlink(mBin / "chromium", mBin / "x-www-browser");

    const std::unique_ptr<CartPageBrowser> handOff = x11CartPageBrowserFactory()(kBrowserTitleText);
    EXPECT_TRUE(handOff->navigate("http://shop.example/cart"));
    EXPECT_EQ(waitForLines(mLogFile),
              std::vector<std::string>{"--new-window --start-maximized http://shop.example/cart"});
}

TEST_F(CartPageOnX11, NoBrowserAtAllIsReported) {
    EnvironmentVariable browser("BROWSER", (mFolder / "missing").string());
    const std::unique_ptr<CartPageBrowser> handOff = x11CartPageBrowserFactory()(kBrowserTitleText);
    EXPECT_FALSE(handOff->navigate("http://shop.example/cart"));
    EXPECT_FALSE(fs::exists(mLogFile));
}

}  // namespace
}  // namespace tessaly::order::platform

// The cart page hand-off on a real X server (the test's own Xvfb, no window manager): a browser window with the
// service's title is found, the address goes to the program that owns that window, and the window comes to the
// front; without one, the default browser opens a new window.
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
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "order/browser_control.h"
#include "order/upload_order.h"
#include "order/x11_desktop_windows.h"
#include "support/temp_dir.h"
#include "support/xvfb_server.h"

// Last: Xlib defines macros (None, Bool, Status) that clash with names in the headers above.
#include <X11/Xlib.h>

namespace tessaly::order {
namespace {

namespace fs = std::filesystem;

// The stand-in browser showing a window of the given title; killed at the end.
class StandInBrowser {
   public:
    explicit StandInBrowser(const std::string& title) {
        int out[2];
        if (::pipe(out) != 0) {
            throw std::runtime_error("pipe");
        }
        mPid = ::fork();
        if (mPid == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::execl(STAND_IN_BROWSER, STAND_IN_BROWSER, "--window", title.c_str(), static_cast<char*>(nullptr));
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
            throw std::runtime_error("the stand-in browser showed no window");
        }
    }
    ~StandInBrowser() {
        ::kill(mPid, SIGKILL);
        ::waitpid(mPid, nullptr, 0);
    }
    [[nodiscard]] WindowId window() const { return mWindow; }

   private:
    pid_t mPid = -1;
    WindowId mWindow = 0;
};

// Lines the stand-in's later starts wrote, waiting a bounded while for the first one (the start is detached).
std::vector<std::string> waitForLines(const fs::path& log) {
    for (int i = 0; i < 500 && !fs::exists(log); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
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

class CartPageOnX11 : public ::testing::Test {
   protected:
    static void SetUpTestSuite() {
        sServer = std::make_unique<testing::XvfbServer>();
        ::setenv("DISPLAY", sServer->display().c_str(), 1);
    }
    static void TearDownTestSuite() { sServer.reset(); }

    void SetUp() override { ::setenv("STAND_IN_BROWSER_LOG", (mFolder / "browser.log").c_str(), 1); }

    testing::TempDir mFolder;
    static std::unique_ptr<testing::XvfbServer> sServer;
};

std::unique_ptr<testing::XvfbServer> CartPageOnX11::sServer;

TEST_F(CartPageOnX11, AddressGoesToTheBrowserOwningTheServiceWindowWhichComesToTheFront) {
    StandInBrowser service("테살리 - 장바구니 - Mozilla Firefox");
    StandInBrowser other("다른 사이트 - Mozilla Firefox");  // shown later, so on top
    ASSERT_EQ(topWindow(), other.window());

    const std::unique_ptr<CartPageBrowser> browser = x11CartPageBrowserFactory()(kBrowserTitleText);
    browser->Navigate("http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=a&dir=b&id=kim&httpapp=4");

    EXPECT_EQ(waitForLines(mFolder / "browser.log"),
              std::vector<std::string>{
                  "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=a&dir=b&id=kim&httpapp=4"});
    EXPECT_EQ(topWindow(), service.window());
}

TEST_F(CartPageOnX11, OwnerProgramIsReadFromTheWindow) {
    StandInBrowser service("테살리 장바구니");
    X11DesktopWindows desktop;
    EXPECT_EQ(fs::canonical(desktop.ownerProgram(service.window())), fs::canonical(STAND_IN_BROWSER));
    EXPECT_EQ(FindBrowserWindow(desktop, "테살리"), service.window());
    EXPECT_EQ(desktop.ownerProgram(0), "");
}

// No window of the service: the default browser (x-www-browser, here a link to the stand-in named as
// Chromium) opens a new window, maximised.
TEST_F(CartPageOnX11, WithoutAServiceWindowTheDefaultBrowserOpensANewMaximisedWindow) {
    StandInBrowser other("다른 사이트");
    const fs::path bin = mFolder / "bin";
    fs::create_directories(bin);
    fs::copy_file(STAND_IN_BROWSER, bin / "chromium");
    fs::create_symlink(bin / "chromium", bin / "x-www-browser");
    const std::string savedPath = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
    ::setenv("PATH", (bin.string() + ":" + savedPath).c_str(), 1);

    const std::unique_ptr<CartPageBrowser> browser = x11CartPageBrowserFactory()(kBrowserTitleText);
    browser->Navigate("http://shop.example/cart");
    ::setenv("PATH", savedPath.c_str(), 1);

    EXPECT_EQ(waitForLines(mFolder / "browser.log"),
              std::vector<std::string>{"--new-window --start-maximized http://shop.example/cart"});
}

TEST(NewBrowserWindowCommand, ChromiumKinIsAskedToMaximise) {
    EXPECT_EQ(newBrowserWindowCommand("/nonexistent/chromium", "http://a/"),
              (std::vector<std::string>{"/nonexistent/chromium", "--new-window", "--start-maximized", "http://a/"}));
    EXPECT_EQ(newBrowserWindowCommand("/nonexistent/google-chrome-stable", "http://a/"),
              (std::vector<std::string>{
                  "/nonexistent/google-chrome-stable", "--new-window", "--start-maximized", "http://a/"}));
    EXPECT_EQ(newBrowserWindowCommand("/nonexistent/firefox-esr", "http://a/"),
              (std::vector<std::string>{"/nonexistent/firefox-esr", "--new-window", "http://a/"}));
}

}  // namespace
}  // namespace tessaly::order

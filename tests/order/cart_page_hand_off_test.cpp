#include "order/cart_page_hand_off.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tessaly::order {
namespace {

namespace fs = std::filesystem;
using desktop::BrowserChoice;
using desktop::BrowserEnvironment;
using desktop::DesktopWindows;
using desktop::ProgramStarter;
using desktop::WindowId;
using desktop::WindowOwnerClaims;

// A desktop as a table: windows front to back, each with an owner, a title, a class and its claims.
class FakeDesktop : public DesktopWindows {
   public:
    struct Window {
        WindowId id = 0;
        std::string title;
        bool browser = true;
        WindowOwnerClaims claims;
        WindowId owner = 0;
    };

    void add(Window window) {
        mOrder.push_back(window.id);
        mWindows[window.id] = std::move(window);
    }
    void close(WindowId id) { mWindows.erase(id); }

    WindowId firstWindow() override { return mOrder.empty() ? 0 : mOrder.front(); }
    WindowId nextWindow(WindowId w) override {
        for (std::size_t i = 0; i + 1 < mOrder.size(); ++i) {
            if (mOrder[i] == w) {
                return mOrder[i + 1];
            }
        }
        return 0;
    }
    WindowId parentOrOwner(WindowId w) override { return mWindows.count(w) ? mWindows[w].owner : 0; }
    std::string windowTitle(WindowId w) override { return mWindows.count(w) ? mWindows[w].title : std::string(); }
    bool isWebBrowserWindow(WindowId w) override { return mWindows.count(w) && mWindows[w].browser; }
    bool isWindow(WindowId w) override { return mWindows.count(w) != 0; }
    WindowOwnerClaims ownerClaims(WindowId w) override {
        ++claimsRead;
        return mWindows.count(w) ? mWindows[w].claims : WindowOwnerClaims{};
    }
    void bringToFront(WindowId w) override { raised.push_back(w); }

    std::vector<WindowId> raised;
    int claimsRead = 0;

   private:
    std::vector<WindowId> mOrder;
    std::map<WindowId, Window> mWindows;
};

// This machine as a table: its name, who we are, and the processes that run here.
class FakeSystem : public LocalSystem {
   public:
    struct Process {
        std::uint32_t owner = 0;
        std::optional<FileIdentity> program;
    };
    std::string host = "desk";
    std::uint32_t user = 1000;
    std::map<std::int64_t, Process> processes;

    std::string hostName() override { return host; }
    std::uint32_t effectiveUser() override { return user; }
    std::optional<std::uint32_t> processOwner(std::int64_t pid) override {
        return processes.count(pid) ? std::optional<std::uint32_t>(processes[pid].owner) : std::nullopt;
    }
    std::optional<FileIdentity> processProgram(std::int64_t pid) override {
        return processes.count(pid) ? processes[pid].program : std::nullopt;
    }
};

// Starts nothing: records every command, and says each program could be started unless told otherwise.
class RecordingStarter : public ProgramStarter {
   public:
    bool startDetached(const std::vector<std::string>& argv) override {
        started.push_back(argv);
        return failing.count(argv.front()) == 0;
    }
    std::optional<std::string> outputOf(const std::vector<std::string>& argv) override {
        asked.push_back(argv);
        return desktopDefault;
    }
    std::vector<std::vector<std::string>> started;
    std::vector<std::vector<std::string>> asked;
    std::map<std::string, bool> failing;
    std::optional<std::string> desktopDefault;
};

void writeProgram(const fs::path& path) {
    std::ofstream(path) << "#!/bin/sh\nexit 0\n";
    fs::permissions(path, fs::perms::owner_all);
}

const std::string kAddress = "http://shop.example/mymenu/newp_bsprocess_test.html?cartinfo=kim%5B1%5D_CartInfo.txt";

// The user's programs in a folder of their own on PATH: the system's default browser (x-www-browser, a link to
// a Chromium) and xdg-open; a firefox for $BROWSER; and a stranger the windows may point at.
class HandOffTest : public ::testing::Test {
   protected:
    void SetUp() override {
        fs::create_directories(mBin);
        writeProgram(mBin / "chromium");
        fs::create_symlink(mBin / "chromium", mBin / "x-www-browser");
        writeProgram(mBin / "xdg-open");
        writeProgram(mBin / "firefox");
        writeProgram(mBin / "stranger");
        mEnvironment.searchPath = mBin.string();
        mSystem.processes[100] = {1000, fileIdentity((mBin / "chromium").string())};  // the user's browser
        mSystem.processes[200] = {1000, fileIdentity((mBin / "stranger").string())};  // another program of ours
        mSystem.processes[300] = {0, fileIdentity((mBin / "chromium").string())};     // root's browser
    }

    // One order's hand-off over the desktop as it is now; true when a browser was started.
    bool handOff() {
        BrowserChoice choice(mEnvironment, mStarter);
        CartPageHandOff handOff(mDesktop, mSystem, choice, mStarter, "테살리");
        return handOff.navigate(kAddress);
    }

    [[nodiscard]] std::vector<std::string> newWindowOfTheSystemDefault() const {
        return {(mBin / "x-www-browser").string(), "--new-window", "--start-maximized", kAddress};
    }

    testing::TempDir mDir;
    fs::path mBin = mDir / "bin";
    FakeDesktop mDesktop;
    FakeSystem mSystem;
    RecordingStarter mStarter;
    BrowserEnvironment mEnvironment;
};

// Windows that show the service's title and claim to be a browser. Whatever they claim, the address goes to the
// user's own browser and to nothing else; the found window is brought to the front only when this machine
// confirms that it belongs to that very browser, run by us, here.
struct HostileWindowCase {
    const char* name;
    WindowOwnerClaims claims;
    bool raised;
};

class HostileWindows : public HandOffTest, public ::testing::WithParamInterface<HostileWindowCase> {};

TEST_P(HostileWindows, NothingButTheUsersBrowserIsStarted) {
    const HostileWindowCase& c = GetParam();
    mDesktop.add({7, "테살리 - 장바구니", true, c.claims});
    EXPECT_TRUE(handOff());
    ASSERT_EQ(mStarter.started.size(), 1u);
    if (c.raised) {
        EXPECT_EQ(mStarter.started[0], (std::vector<std::string>{(mBin / "x-www-browser").string(), kAddress}));
        EXPECT_EQ(mDesktop.raised, std::vector<WindowId>{7});
    } else {
        EXPECT_EQ(mStarter.started[0], newWindowOfTheSystemDefault());
        EXPECT_TRUE(mDesktop.raised.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Table,
                         HostileWindows,
                         ::testing::Values(HostileWindowCase{"OurOwnBrowserHere", {"desk", 100}, true},
                                           HostileWindowCase{"ForeignProgramOfOurs", {"desk", 200}, false},
                                           HostileWindowCase{"AnotherUsersProcess", {"desk", 300}, false},
                                           HostileWindowCase{"VanishedProcess", {"desk", 400}, false},
                                           HostileWindowCase{"NoClientMachine", {std::nullopt, 100}, false},
                                           HostileWindowCase{"EmptyClientMachine", {"", 100}, false},
                                           HostileWindowCase{"AnotherHost", {"elsewhere", 100}, false},
                                           HostileWindowCase{"HostNameAsPrefix", {"desk.example.com", 100}, false},
                                           HostileWindowCase{"NoProcessId", {"desk", std::nullopt}, false},
                                           HostileWindowCase{"ProcessIdZero", {"desk", 0}, false},
                                           HostileWindowCase{"NegativeProcessId", {"desk", -100}, false}),
                         [](const auto& param) { return std::string(param.param.name); });

// As root the client trusts no window at all: it does not even look for one, and starts the user's browser.
TEST_F(HandOffTest, RootTrustsNoWindow) {
    mSystem.user = 0;
    mSystem.processes[100].owner = 0;
    mDesktop.add({7, "테살리", true, {"desk", 100}});
    EXPECT_TRUE(handOff());
    EXPECT_EQ(mStarter.started, std::vector<std::vector<std::string>>{newWindowOfTheSystemDefault()});
    EXPECT_TRUE(mDesktop.raised.empty());
    EXPECT_EQ(mDesktop.claimsRead, 0);
}

// The found window must be there still, a browser's, unowned, with the text in its first 255 characters.
TEST_F(HandOffTest, WindowsThatAreNotTheServicesAreNotUsed) {
    mDesktop.add({1, "다른 사이트", true, {"desk", 100}});
    mDesktop.add({2, "테살리", false, {"desk", 100}});                         // not a browser (this client's own)
    mDesktop.add({3, "테살리 dialog", true, {"desk", 100}, 1});                // owned
    mDesktop.add({4, std::string(255, 'x') + "테살리", true, {"desk", 100}});  // beyond 255 characters
    mDesktop.add({5, std::string("ab\0테살리", 12), true, {"desk", 100}});     // beyond a NUL
    EXPECT_EQ(findServiceWindow(mDesktop, "테살리"), 0u);
    EXPECT_TRUE(handOff());
    EXPECT_EQ(mStarter.started, std::vector<std::vector<std::string>>{newWindowOfTheSystemDefault()});
    EXPECT_TRUE(mDesktop.raised.empty());
}

TEST_F(HandOffTest, FrontMostServiceWindowIsTheOneAndMustStillBeThere) {
    mDesktop.add({1, "Terminal", false, {}});
    mDesktop.add({5, "장바구니 - 테살리", true, {"desk", 100}});
    mDesktop.add({6, "테살리 홈", true, {"desk", 100}});
    EXPECT_EQ(findServiceWindow(mDesktop, "테살리"), 5u);
    EXPECT_EQ(findServiceWindow(mDesktop, ""), 0u);

    BrowserChoice choice(mEnvironment, mStarter);
    CartPageHandOff closedMeanwhile(mDesktop, mSystem, choice, mStarter, "테살리");
    EXPECT_EQ(closedMeanwhile.foundWindow(), 5u);
    mDesktop.close(5);
    EXPECT_TRUE(closedMeanwhile.navigate(kAddress));
    EXPECT_EQ(mStarter.started, std::vector<std::vector<std::string>>{newWindowOfTheSystemDefault()});
    EXPECT_TRUE(mDesktop.raised.empty());
}

// The user's choices in their order, each tried until one starts: $BROWSER's commands, the desktop's default
// browser, x-www-browser, xdg-open. When none starts, the hand-off says so.
TEST_F(HandOffTest, ChoicesAreTriedInTheUsersOrder) {
    const fs::path entries = mDir / "data" / "applications";
    fs::create_directories(entries);
    std::ofstream(entries / "firefox.desktop") << "[Desktop Entry]\nType=Application\nName=Firefox\nExec=firefox %u\n";
    mEnvironment.xdgDataHome = (mDir / "data").string();
    mEnvironment.xdgDataDirs = (mDir / "none").string();
    writeProgram(mBin / "xdg-settings");
    mStarter.desktopDefault = "firefox.desktop\n";
    mEnvironment.browser = "no-such-browser:firefox --private-window %s:stranger";
    const std::string firefox = (mBin / "firefox").string();
    const std::string stranger = (mBin / "stranger").string();
    const std::string chromium = (mBin / "x-www-browser").string();
    const std::string opener = (mBin / "xdg-open").string();

    EXPECT_TRUE(handOff());
    EXPECT_EQ(mStarter.started, (std::vector<std::vector<std::string>>{{firefox, "--private-window", kAddress}}));
    EXPECT_TRUE(mStarter.asked.empty()) << "the desktop is not asked when $BROWSER serves";

    mStarter.started.clear();
    mStarter.failing = {{firefox, true}, {stranger, true}, {chromium, true}, {opener, true}};
    EXPECT_FALSE(handOff());
    EXPECT_EQ(mStarter.started,
              (std::vector<std::vector<std::string>>{{firefox, "--private-window", kAddress},
                                                     {stranger, kAddress},
                                                     {firefox, kAddress},
                                                     newWindowOfTheSystemDefault(),
                                                     {opener, kAddress}}));
    EXPECT_EQ(
        mStarter.asked,
        (std::vector<std::vector<std::string>>{{(mBin / "xdg-settings").string(), "get", "default-web-browser"}}));
}

TEST_F(HandOffTest, NothingToStartIsNoBrowser) {
    mEnvironment.searchPath = (mDir / "empty").string();
    mDesktop.add({7, "테살리", true, {"desk", 100}});
    EXPECT_FALSE(handOff());
    EXPECT_TRUE(mStarter.started.empty());
    EXPECT_TRUE(mDesktop.raised.empty());
}

}  // namespace
}  // namespace tessaly::order

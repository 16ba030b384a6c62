/*
 * Drives FindBrowserWindow and TBrowserControl through FakeDesktop, a table of windows that stands
 * in for the desktop. The search walks top-level windows front to back, passes over owned ones,
 * matches the title text and returns the page view found two class levels below, as the expected
 * ids of id + 2 show. TBrowserControl keeps the window it found when constructed; Navigate shows
 * the address there while it still exists, and otherwise opens a new browser.
 */
#include "order/browser_control.h"

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tessaly::order {
namespace {

// A desktop as a table: windows front to back, each with an owner, a title and children by class.
class FakeDesktop : public DesktopWindows {
   public:
    struct Window {
        WindowId id = 0;
        WindowId owner = 0;
        std::string title;
        std::vector<std::pair<std::string, WindowId>> children;  // class, child
    };

    // The comma operator reads w.id before w is moved from; windows added later sit further back
    // in the walk.
    void addTopLevel(Window w) { mOrder.push_back(w.id), mWindows[w.id] = std::move(w); }
    // Children never enter the walk's order; a child's owner is its parent, so parentOrOwner
    // climbs back up.
    void addChild(WindowId parent, const std::string& cls, WindowId child) {
        mWindows[parent].children.emplace_back(cls, child);
        mWindows[child].id = child;
        mWindows[child].owner = parent;
    }
    // A browser window with its page view two levels down: ids id, id+1 (document view), id+2 (page view).
    void addBrowser(WindowId id, const std::string& title) {
        addTopLevel({id, 0, title, {}});
        addChild(id, kDocumentViewClass, id + 1);
        addChild(id + 1, kPageViewClass, id + 2);
    }
    // Closing only records the id; isWindow then also refuses id + 1 and id + 2, the document and
    // page views addBrowser gives it.
    void close(WindowId id) { mClosed.push_back(id); }

    WindowId firstWindow() override { return mOrder.empty() ? 0 : mOrder.front(); }
    // Zero for the last window or an unknown one, which ends the walk.
    WindowId nextWindow(WindowId w) override {
        for (std::size_t i = 0; i + 1 < mOrder.size(); ++i) {
            if (mOrder[i] == w) {
                return mOrder[i + 1];
            }
        }
        return 0;
    }
    // operator[] adds an empty entry for an unknown id, which reads as owner 0 and an empty title.
    WindowId parentOrOwner(WindowId w) override { return mWindows[w].owner; }
    std::string windowTitle(WindowId w) override { return mWindows[w].title; }
    WindowId childOfClass(WindowId parent, std::string_view cls) override {
        for (const auto& [c, child] : mWindows[parent].children) {
            if (c == cls) {
                return child;
            }
        }
        return 0;
    }
    bool isWindow(WindowId w) override {
        for (WindowId closed : mClosed) {
            if (closed == w || closed + 1 == w || closed + 2 == w) {
                return false;
            }
        }
        return mWindows.count(w) != 0;
    }
    void showInWindow(WindowId w, const std::string& address) override {
        actions.push_back("show " + std::to_string(w) + " " + address);
    }
    void openNewBrowser(const std::string& address) override { actions.push_back("new " + address); }

    std::vector<std::string> actions;

   private:
    std::vector<WindowId> mOrder;
    std::map<WindowId, Window> mWindows;
    std::vector<WindowId> mClosed;
};

const std::string kTitle = "테살리";

TEST(FindBrowserWindow, FrontMostMatchWins) {
    FakeDesktop desktop;
    desktop.addTopLevel({1, 0, "Terminal", {}});
    // Window 10 is added first, so it is in front of 20; both titles contain the text, and 12 is
    // 10's page view.
    desktop.addBrowser(10, "장바구니 - 테살리 - Browser");
    desktop.addBrowser(20, "테살리 홈");
    EXPECT_EQ(FindBrowserWindow(desktop, kTitle), 12u);
}

TEST(FindBrowserWindow, OwnedWindowWithMatchingTitleIsSkipped) {
    // The owned window is in front and matches; the unowned one behind it is used.
    FakeDesktop front;
    // Owner 30 is not zero, so this window is passed over even though its page view is in place.
    front.addTopLevel({40, 30, "테살리 owned", {}});
    front.addChild(40, kDocumentViewClass, 41);
    front.addChild(41, kPageViewClass, 42);
    front.addBrowser(10, "테살리 main");
    EXPECT_EQ(FindBrowserWindow(front, kTitle), 12u);
}

TEST(FindBrowserWindow, PageViewMustBeTwoDirectLevelsDown) {
    FakeDesktop desktop;
    // Document view present, page view one level deeper than allowed: the walk goes on.
    desktop.addTopLevel({10, 0, "테살리 deep", {}});
    desktop.addChild(10, kDocumentViewClass, 11);
    desktop.addChild(11, "Wrapper", 12);
    desktop.addChild(12, kPageViewClass, 13);
    // Page view directly under the top level, without the document view: not used either.
    desktop.addTopLevel({20, 0, "테살리 flat", {}});
    desktop.addChild(20, kPageViewClass, 21);
    desktop.addBrowser(30, "테살리 proper");
    EXPECT_EQ(FindBrowserWindow(desktop, kTitle), 32u);
}

TEST(FindBrowserWindow, TitleMatchIsCaseSensitiveWithin255Characters) {
    struct Case {
        const char* label;
        std::string title;
        std::string text;
        bool found;
    };
    // 250 characters of padding: "Shop!" then fills characters 251 to 255, and one more x pushes
    // its last character to 256.
    const std::string pad(250, 'x');
    const Case cases[] = {
        {"exact case", "My Tessaly Shop", "Tessaly", true},
        {"other case", "My TESSALY Shop", "Tessaly", false},
        {"ends at 255", pad + "Shop!", "Shop!", true},    // characters 251..255
        {"crosses 255", pad + "xShop!", "Shop!", false},  // last character is the 256th
        {"beyond 255", std::string(300, 'y') + "Tessaly", "Tessaly", false},
        {"empty text", "anything", "", false},
    };
    for (const Case& c : cases) {
        FakeDesktop desktop;
        desktop.addBrowser(10, c.title);
        EXPECT_EQ(FindBrowserWindow(desktop, c.text) != 0, c.found) << c.label;
    }
}

TEST(TBrowserControl, NavigatesTheWindowFoundAtCreation) {
    FakeDesktop desktop;
    desktop.addBrowser(10, "테살리");
    TBrowserControl control(desktop, kTitle);
    // The later window is never searched for; Navigate still uses 12 from the search made in the
    // constructor.
    desktop.addBrowser(50, "테살리 opened later");  // found too late: the search was at creation
    control.Navigate("http://a/b?c=d");
    EXPECT_EQ(desktop.actions, std::vector<std::string>{"show 12 http://a/b?c=d"});
}

TEST(TBrowserControl, NoWindowOpensANewBrowser) {
    FakeDesktop desktop;
    desktop.addTopLevel({1, 0, "Terminal", {}});
    TBrowserControl control(desktop, kTitle);
    EXPECT_EQ(control.serverWindow(), 0u);
    control.Navigate("http://a/b");
    EXPECT_EQ(desktop.actions, std::vector<std::string>{"new http://a/b"});
}

TEST(TBrowserControl, WindowClosedBeforeNavigateFallsBackToANewBrowser) {
    FakeDesktop desktop;
    desktop.addBrowser(10, "테살리");
    TBrowserControl control(desktop, kTitle);
    EXPECT_EQ(control.serverWindow(), 12u);
    // Closing 10 makes isWindow false for its page view 12, so Navigate opens a new browser
    // instead.
    desktop.close(10);
    control.Navigate("http://a/b");
    EXPECT_EQ(desktop.actions, std::vector<std::string>{"new http://a/b"});
}

}  // namespace
}  // namespace tessaly::order

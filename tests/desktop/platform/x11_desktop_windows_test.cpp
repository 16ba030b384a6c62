#include "desktop/platform/x11_desktop_windows.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace tessaly::desktop::platform {
namespace {

TEST(X11DesktopWindows, NoDisplayMeansNoWindow) {
    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved != nullptr ? saved : "";
    ::unsetenv("DISPLAY");
    {
        X11DesktopWindows desktop;
        EXPECT_EQ(desktop.firstWindow(), 0u);
        EXPECT_FALSE(desktop.isWindow(12345));
        EXPECT_FALSE(desktop.ownerClaims(12345).processId.has_value());
    }
    if (saved != nullptr) {
        ::setenv("DISPLAY", keep.c_str(), 1);
    }
}

// Only a browser's window can show a web page; this client's own window has the service's name in its title too
// and must never be taken for one.
TEST(X11DesktopWindows, OnlyWebBrowserWindowsCountAsPageViews) {
    struct Case {
        const char* instanceName;
        const char* className;
        bool browser;
    };
    for (const Case& c : {
             Case{"Navigator", "firefox-esr", true},
             Case{"Navigator", "Firefox", true},
             Case{"chromium", "Chromium", true},
             Case{"google-chrome", "Google-chrome", true},
             Case{"brave-browser", "Brave-browser", true},
             Case{"org.gnome.Epiphany", "Org.gnome.Epiphany", true},
             Case{"tessaly-collect", "tessaly-collect", false},
             Case{"xterm", "XTerm", false},
             Case{"nautilus", "org.gnome.Nautilus", false},
             Case{"", "", false},
         }) {
        EXPECT_EQ(isWebBrowserClass(c.instanceName, c.className), c.browser) << c.instanceName << " / " << c.className;
    }
}

}  // namespace
}  // namespace tessaly::desktop::platform

/*
 * Tests the X11 window lookup without a display, and the detached program launcher. The first test
 * unsets DISPLAY for the life of one X11DesktopWindows object and restores it afterwards. The
 * second waits, within a bound, for a marker file written by a detached shell.
 */
#include "order/x11_desktop_windows.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "order/browser_control.h"
#include "support/temp_dir.h"

namespace tessaly::order {
namespace {

TEST(X11DesktopWindows, NoDisplayMeansNoWindow) {
    const char* saved = std::getenv("DISPLAY");
    // The value is copied before unsetenv, because the getenv pointer may not stay valid after it.
    const std::string keep = saved != nullptr ? saved : "";
    ::unsetenv("DISPLAY");
    {
        X11DesktopWindows desktop;
        EXPECT_EQ(desktop.firstWindow(), 0u);
        EXPECT_EQ(FindBrowserWindow(desktop, "테살리"), 0u);
        EXPECT_FALSE(desktop.isWindow(12345));
    }
    if (saved != nullptr) {
        ::setenv("DISPLAY", keep.c_str(), 1);
    }
}

TEST(SpawnDetached, ReportsWhetherTheProgramStarted) {
    testing::TempDir dir;
    const std::string marker = (dir / "ran").string();
    EXPECT_TRUE(spawnDetached({"sh", "-c", "touch '" + marker + "'"}));
    // A program that cannot be started is reported as false.
    EXPECT_FALSE(spawnDetached({"tessaly-no-such-program-xyz"}));
    EXPECT_FALSE(spawnDetached({}));
    // The program runs detached; give it a moment to leave its mark (bounded, not a timing assertion).
    for (int i = 0; i < 200 && !std::filesystem::exists(marker); ++i) {
        ::usleep(10'000);
    }
    EXPECT_TRUE(std::filesystem::exists(marker));
}

}  // namespace
}  // namespace tessaly::order

#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "desktop/desktop_windows.h"

namespace tessaly::desktop::platform {

// The Linux desktop: the top-level windows from the X11 window manager's stacking list (EWMH), or from the
// root window's children where no window manager keeps that list. Without a display there are no windows.
// Every property read here was set by the window's own client and is only ever a claim (WindowOwnerClaims).
class X11DesktopWindows : public DesktopWindows {
   public:
    X11DesktopWindows();  // opens $DISPLAY; no display is not an error
    ~X11DesktopWindows() override;
    X11DesktopWindows(const X11DesktopWindows&) = delete;
    X11DesktopWindows& operator=(const X11DesktopWindows&) = delete;

    [[nodiscard]] WindowId firstWindow() override;
    [[nodiscard]] WindowId nextWindow(WindowId window) override;
    [[nodiscard]] WindowId parentOrOwner(WindowId window) override;
    [[nodiscard]] std::string windowTitle(WindowId window) override;
    // By its WM_CLASS (isWebBrowserClass).
    [[nodiscard]] bool isWebBrowserWindow(WindowId window) override;
    [[nodiscard]] bool isWindow(WindowId window) override;
    // WM_CLIENT_MACHINE and _NET_WM_PID, as the window's client set them.
    [[nodiscard]] WindowOwnerClaims ownerClaims(WindowId window) override;
    // _NET_ACTIVE_WINDOW as a request on the user's behalf, or a plain raise and focus without a window manager.
    void bringToFront(WindowId window) override;

   private:
    [[nodiscard]] std::vector<WindowId> stackingFrontToBack();
    [[nodiscard]] bool hasWindowManagerList();

    struct Display;
    std::unique_ptr<Display> mDisplay;
    std::vector<WindowId> mOrder;  // front to back, read by firstWindow
};

// Whether a window's WM_CLASS (instance and class name) is that of a web browser.
[[nodiscard]] bool isWebBrowserClass(std::string_view instanceName, std::string_view className);

}  // namespace tessaly::desktop::platform

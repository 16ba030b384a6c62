#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "order/desktop_windows.h"
#include "order/upload_order.h"

namespace tessaly::order {

// The Linux desktop: the top-level windows from the X11 window manager's stacking list (EWMH), addresses shown
// through the user's default browser. Without a display there are no windows, and every address goes to a
// new browser.
//
// X11 browsers draw their pages inside the top-level window itself, so a browser window stands in for its own
// document and page views. Only a web browser's window does: other windows with the text in their title (this
// client's own among them) have no page to show.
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
    [[nodiscard]] WindowId childOfClass(WindowId parent, std::string_view className) override;
    [[nodiscard]] bool isWindow(WindowId window) override;
    // xdg-open (the running default browser takes it), then _NET_ACTIVE_WINDOW for the window.
    void showInWindow(WindowId window, const std::string& address) override;
    // x-www-browser --new-window when there is one, else xdg-open.
    void openNewBrowser(const std::string& address) override;

   private:
    [[nodiscard]] std::vector<WindowId> stackingFrontToBack();

    struct Display;
    std::unique_ptr<Display> mDisplay;
    std::vector<WindowId> mOrder;  // front to back, read by firstWindow
};

// Whether a window's WM_CLASS (instance and class name) is that of a web browser.
[[nodiscard]] bool isWebBrowserClass(std::string_view instanceName, std::string_view className);

// Browser hand-offs on this desktop: each owns its own display connection for its one order.
[[nodiscard]] CartPageBrowserFactory x11CartPageBrowserFactory();

// Starts a program detached (its own session, not a child we wait for); false when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace tessaly::order

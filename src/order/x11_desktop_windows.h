#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "order/desktop_windows.h"
#include "order/upload_order.h"

namespace tessaly::order {

// The Linux desktop: the top-level windows from the X11 window manager's stacking list (EWMH), or from the
// root window's children where no window manager keeps that list. An address for a found window goes to the
// browser program that owns it; a new browser is the user's default one. Without a display there are no
// windows, and every address goes to a new browser.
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
    // The browser that owns the window (its program, from the window's _NET_WM_PID) takes the address, and the
    // window comes to the front (_NET_ACTIVE_WINDOW, or a plain raise without a window manager). Where the
    // owner cannot be told, the user's default browser takes it (xdg-open).
    void showInWindow(WindowId window, const std::string& address) override;
    // The default browser (x-www-browser) in a new window, maximised where it can be asked to; else xdg-open.
    void openNewBrowser(const std::string& address) override;

    // The program of the process that owns the window, when it runs on this machine; empty when unknown.
    [[nodiscard]] std::string ownerProgram(WindowId window);

   private:
    [[nodiscard]] std::vector<WindowId> stackingFrontToBack();
    [[nodiscard]] bool hasWindowManagerList();
    void bringToFront(WindowId window);

    struct Display;
    std::unique_ptr<Display> mDisplay;
    std::vector<WindowId> mOrder;  // front to back, read by firstWindow
};

// Whether a window's WM_CLASS (instance and class name) is that of a web browser.
[[nodiscard]] bool isWebBrowserClass(std::string_view instanceName, std::string_view className);

// The command that starts a new window of the browser program on the address: Chromium and its kin are asked
// to open it maximised, others open it as they are set up to (Firefox has no such switch).
[[nodiscard]] std::vector<std::string> newBrowserWindowCommand(const std::string& browserProgram,
                                                               const std::string& address);

// Browser hand-offs on this desktop: each owns its own display connection for its one order.
[[nodiscard]] CartPageBrowserFactory x11CartPageBrowserFactory();

// Starts a program detached (its own session, not a child we wait for); false when it could not be started.
bool spawnDetached(const std::vector<std::string>& argv);

}  // namespace tessaly::order

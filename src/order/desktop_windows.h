#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaly::order {

// A window of the desktop; 0 is none.
using WindowId = std::uint64_t;

// What the cart page hand-off needs of the desktop: the top-level windows front to back, their titles and
// owners, the page view inside a browser window, and ways to show an address.
class DesktopWindows {
   public:
    virtual ~DesktopWindows() = default;
    // The front-most top-level window, or 0.
    [[nodiscard]] virtual WindowId firstWindow() = 0;
    // The next top-level window behind this one, or 0.
    [[nodiscard]] virtual WindowId nextWindow(WindowId window) = 0;
    // The window's parent or owner, 0 for an unowned top-level window.
    [[nodiscard]] virtual WindowId parentOrOwner(WindowId window) = 0;
    // The title as narrow text, whole (the caller cuts it).
    [[nodiscard]] virtual std::string windowTitle(WindowId window) = 0;
    // The window's first direct child of that class, or 0.
    [[nodiscard]] virtual WindowId childOfClass(WindowId parent, std::string_view className) = 0;
    // Whether the id still names an existing window.
    [[nodiscard]] virtual bool isWindow(WindowId window) = 0;
    // Shows the address in the browser that owns the window and brings the window to the front.
    virtual void showInWindow(WindowId window, const std::string& address) = 0;
    // Starts a new browser window on the address; not verified, never waited for.
    virtual void openNewBrowser(const std::string& address) = 0;
};

}  // namespace tessaly::order

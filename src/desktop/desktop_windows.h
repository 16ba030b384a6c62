#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tessaly::desktop {

// A window of the desktop; 0 is none.
using WindowId = std::uint64_t;

// What a window says about the process that shows it. Every word of it is set by that process, so it is a claim,
// never a fact: another program may name any machine and any process id it likes.
struct WindowOwnerClaims {
    std::optional<std::string> clientMachine;  // the host it runs on (WM_CLIENT_MACHINE)
    std::optional<std::int64_t> processId;     // its process id there (_NET_WM_PID)
};

// The desktop as a program that looks for a window sees it: the top-level windows front to back, their titles, owners
// and claims, and a way to bring one to the front. Nothing here starts a program.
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
    // Whether the window says it is a web browser's (by its class).
    [[nodiscard]] virtual bool isWebBrowserWindow(WindowId window) = 0;
    // Whether the id still names an existing window.
    [[nodiscard]] virtual bool isWindow(WindowId window) = 0;
    [[nodiscard]] virtual WindowOwnerClaims ownerClaims(WindowId window) = 0;
    // Asks for the window to come to the front.
    virtual void bringToFront(WindowId window) = 0;
};

}  // namespace tessaly::desktop

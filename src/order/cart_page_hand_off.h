#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "desktop/browser_choice.h"
#include "desktop/desktop_windows.h"
#include "desktop/program_launch.h"
#include "order/upload_order.h"

namespace tessaly::order {

// Titles are read as into a buffer of 256 characters: what lies beyond the 255th cannot match.
inline constexpr std::size_t kTitleLimit = 255;

// Walks the top-level windows front to back, skipping owned and child windows, and returns the first web
// browser's window whose title (cut to 255 characters, and at a NUL) contains the text, case-sensitively; 0 when
// there is none.
[[nodiscard]] desktop::WindowId findServiceWindow(desktop::DesktopWindows& windows, std::string_view titleText);

// A file as the system knows it, whatever name or link leads to it.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of the file at the path, links followed; nothing when there is none.
[[nodiscard]] std::optional<FileIdentity> fileIdentity(const std::string& path);

// What this machine says about itself and its processes, which no other program can make up.
class LocalSystem {
   public:
    virtual ~LocalSystem() = default;
    [[nodiscard]] virtual std::string hostName() = 0;
    [[nodiscard]] virtual std::uint32_t effectiveUser() = 0;
    // The user a running process belongs to; nothing when there is no such process.
    [[nodiscard]] virtual std::optional<std::uint32_t> processOwner(std::int64_t processId) = 0;
    // The program file a running process executes; nothing when there is no such process or it cannot be told.
    [[nodiscard]] virtual std::optional<FileIdentity> processProgram(std::int64_t processId) = 0;
};

// The real machine: gethostname, geteuid, and /proc/PID (its owner, and the file /proc/PID/exe leads to).
class ProcLocalSystem : public LocalSystem {
   public:
    [[nodiscard]] std::string hostName() override;
    [[nodiscard]] std::uint32_t effectiveUser() override;
    [[nodiscard]] std::optional<std::uint32_t> processOwner(std::int64_t processId) override;
    [[nodiscard]] std::optional<FileIdentity> processProgram(std::int64_t processId) override;
};

// Whether a found window may be brought to the front after the address went to the browser program. Its claims
// are believed only when this machine confirms them: the client does not run as root (then no window is
// trusted), the window names this host, the process it names runs here as the same user, and that process runs
// the very program the address went to. Raising is all a trusted window ever gets.
[[nodiscard]] bool mayRaiseFoundWindow(const desktop::WindowOwnerClaims& claims,
                                       LocalSystem& system,
                                       const std::optional<FileIdentity>& browserProgram);

// Shows the cart page in the user's own web browser. At construction it looks for a window of the service that is
// already open (not when running as root, which trusts no window); navigate() hands the address to the first of the
// user's browser choices that can be started (desktop::BrowserChoice, source by source), and then brings the found
// window to the front when it is still there and mayRaiseFoundWindow says so. Without such a window the browser is
// asked for a new window (desktop::inNewWindow). Nothing found on the desktop ever chooses the program that is started.
class CartPageHandOff : public CartPageBrowser {
   public:
    CartPageHandOff(desktop::DesktopWindows& windows,
                    LocalSystem& system,
                    desktop::BrowserChoice& choice,
                    desktop::ProgramStarter& starter,
                    std::string_view titleText);

    // True when a browser could be started with the address.
    [[nodiscard]] bool navigate(const std::string& address) override;
    [[nodiscard]] desktop::WindowId foundWindow() const { return mFoundWindow; }

   private:
    desktop::DesktopWindows& mDesktop;
    LocalSystem& mSystem;
    desktop::BrowserChoice& mChoice;
    desktop::ProgramStarter& mStarter;
    desktop::WindowId mFoundWindow = 0;
};

}  // namespace tessaly::order

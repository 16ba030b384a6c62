#include "order/cart_page_hand_off.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::order {

desktop::WindowId findServiceWindow(desktop::DesktopWindows& windows, std::string_view titleText) {
    if (titleText.empty()) {
        return 0;  // an empty text is found in no title
    }
    for (desktop::WindowId window = windows.firstWindow(); window != 0; window = windows.nextWindow(window)) {
        if (windows.parentOrOwner(window) != 0) {
            continue;
        }
        std::string title = windows.windowTitle(window);
        if (title.size() > kTitleLimit) {
            title.resize(kTitleLimit);
        }
        // A title stops at its first NUL, as a C buffer would.
        if (const std::size_t nul = title.find('\0'); nul != std::string::npos) {
            title.resize(nul);
        }
        if (title.find(titleText) != std::string::npos && windows.isWebBrowserWindow(window)) {
            return window;
        }
    }
    return 0;
}

std::optional<FileIdentity> fileIdentity(const std::string& path) {
    struct stat info {};
    if (path.empty() || ::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

std::string ProcLocalSystem::hostName() {
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) != 0) {
        return {};
    }
    return host;
}

std::uint32_t ProcLocalSystem::effectiveUser() {
    return ::geteuid();
}

std::optional<std::uint32_t> ProcLocalSystem::processOwner(std::int64_t processId) {
    struct stat info {};
    if (processId <= 0 || ::stat(("/proc/" + std::to_string(processId)).c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_uid;
}

std::optional<FileIdentity> ProcLocalSystem::processProgram(std::int64_t processId) {
    if (processId <= 0) {
        return std::nullopt;
    }
    // stat follows the link to the program file itself; a program deleted since it started (an update) has none.
    return fileIdentity("/proc/" + std::to_string(processId) + "/exe");
}

bool mayRaiseFoundWindow(const desktop::WindowOwnerClaims& claims,
                         LocalSystem& system,
                         const std::optional<FileIdentity>& browserProgram) {
    const std::uint32_t user = system.effectiveUser();
    if (user == 0 || !browserProgram) {
        return false;
    }
    // A process id names a process on the machine that set it: another host's, or no host named, is not ours.
    if (!claims.clientMachine || claims.clientMachine->empty() || *claims.clientMachine != system.hostName()) {
        return false;
    }
    if (!claims.processId || *claims.processId <= 0) {
        return false;
    }
    const std::optional<std::uint32_t> owner = system.processOwner(*claims.processId);
    if (!owner || *owner != user) {
        return false;
    }
    const std::optional<FileIdentity> program = system.processProgram(*claims.processId);
    return program && *program == *browserProgram;
}

CartPageHandOff::CartPageHandOff(desktop::DesktopWindows& windows,
                                 LocalSystem& system,
                                 desktop::BrowserChoice& choice,
                                 desktop::ProgramStarter& starter,
                                 std::string_view titleText)
    : mDesktop(windows), mSystem(system), mChoice(choice), mStarter(starter) {
    if (mSystem.effectiveUser() != 0) {
        mFoundWindow = findServiceWindow(mDesktop, titleText);
    }
}

bool CartPageHandOff::navigate(const std::string& address) {
    // The window may have been closed during the upload.
    const desktop::WindowId window = mFoundWindow != 0 && mDesktop.isWindow(mFoundWindow) ? mFoundWindow : 0;
    const desktop::WindowOwnerClaims claims = window != 0 ? mDesktop.ownerClaims(window) : desktop::WindowOwnerClaims{};
    for (const desktop::BrowserSource source : {desktop::BrowserSource::UserCommand,
                                                desktop::BrowserSource::DesktopDefault,
                                                desktop::BrowserSource::SystemDefault,
                                                desktop::BrowserSource::Opener}) {
        for (const desktop::BrowserCommand& command : mChoice.commands(source, address)) {
            // Started again with the address, a running browser hands it to its open window; the found window is
            // raised only when it is that browser's. Otherwise the page gets a new window of its own.
            const bool raise = window != 0 && mayRaiseFoundWindow(claims, mSystem, fileIdentity(command.argv.front()));
            if (mStarter.startDetached(raise ? command.argv : desktop::inNewWindow(command).argv)) {
                if (raise) {
                    mDesktop.bringToFront(window);
                }
                return true;
            }
        }
    }
    return false;
}

}  // namespace tessaly::order

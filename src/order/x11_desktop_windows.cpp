/*
 * Answers desktop-window questions through Xlib and launches browsers for the cart-page browser
 * control. X11DesktopWindows opens one display connection at construction when DISPLAY is set, and
 * every query returns 0 or empty without it. firstWindow snapshots the window manager's stacking
 * list front to back, and nextWindow walks that snapshot, so firstWindow must be called before the
 * walk. isWindow reads the live list instead. Browser windows are recognised by their WM_CLASS.
 * Launching goes through spawnDetached, a double fork whose pipe reports a failed exec. The
 * factory pairs a fresh desktop with a TBrowserControl in each X11CartPageBrowser.
 */
#include "x11_desktop_windows.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>

#include "order/browser_control.h"

namespace tessaly::order {

namespace {

// Asks X for a window property; empty when the window or the property is missing.
std::vector<unsigned char> readProperty(
    ::Display* display, ::Window window, Atom property, Atom type, int& format, unsigned long& items) {
    Atom actualType = None;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    items = 0;
    format = 0;
    // The length argument is counted in 32-bit units, so up to 1<<20 units of the property are
    // read at once.
    if (XGetWindowProperty(
            display, window, property, 0, 1L << 20, False, type, &actualType, &format, &items, &remaining, &data) !=
            Success ||
        data == nullptr) {
        items = 0;
        return {};
    }
    // Xlib hands back format-32 items as longs, so each takes sizeof(long) bytes, eight on a
    // 64-bit system; three windows there take 24 bytes. Format 8 takes one byte and format 16 two.
    std::size_t bytes = items * static_cast<std::size_t>(format == 32 ? sizeof(long) : format / 8);
    std::vector<unsigned char> out(data, data + bytes);
    XFree(data);
    // The data is copied and freed before this check, so a missing property leaks nothing.
    if (actualType == None) {
        items = 0;
        return {};
    }
    return out;
}

// A window that vanished between the list and the question raises BadWindow; that is an answer, not a fault.
int ignoreXErrors(::Display*, XErrorEvent*) {
    // Returning 0 makes Xlib go on; the handler is set for the whole process.
    return 0;
}

}  // namespace

// The wrapper closes the display once, when the owning X11DesktopWindows is destroyed.
struct X11DesktopWindows::Display {
    ::Display* display = nullptr;
    ~Display() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

X11DesktopWindows::X11DesktopWindows() : mDisplay(std::make_unique<Display>()) {
    // Without DISPLAY no connection is attempted, and every query then takes its empty path.
    if (std::getenv("DISPLAY") != nullptr) {
        mDisplay->display = XOpenDisplay(nullptr);
    }
    if (mDisplay->display != nullptr) {
        XSetErrorHandler(ignoreXErrors);
    }
}

X11DesktopWindows::~X11DesktopWindows() = default;

std::vector<WindowId> X11DesktopWindows::stackingFrontToBack() {
    ::Display* display = mDisplay->display;
    if (display == nullptr) {
        return {};
    }
    int format = 0;
    unsigned long items = 0;
    // The window manager keeps this list on the root window; with no window manager the format
    // stays 0 and the list is empty.
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    std::vector<unsigned char> data = readProperty(display, DefaultRootWindow(display), list, XA_WINDOW, format, items);
    if (format != 32) {
        return {};
    }
    std::vector<WindowId> order;
    // Each item is read as a long, matching the size used in readProperty.
    const auto* windows = reinterpret_cast<const long*>(data.data());
    for (unsigned long i = 0; i < items; ++i) {
        order.push_back(static_cast<WindowId>(windows[i]));
    }
    std::reverse(order.begin(), order.end());  // the list runs bottom to top
    return order;
}

WindowId X11DesktopWindows::firstWindow() {
    // The snapshot stays fixed while nextWindow walks it, even if windows open or close meanwhile.
    mOrder = stackingFrontToBack();
    return mOrder.empty() ? 0 : mOrder.front();
}

WindowId X11DesktopWindows::nextWindow(WindowId window) {
    auto it = std::find(mOrder.begin(), mOrder.end(), window);
    // An unknown window or the last one gives 0, which ends the walk.
    if (it == mOrder.end() || ++it == mOrder.end()) {
        return 0;
    }
    return *it;
}

WindowId X11DesktopWindows::parentOrOwner(WindowId window) {
    ::Display* display = mDisplay->display;
    if (display == nullptr) {
        return 0;
    }
    ::Window owner = None;
    // The owner comes from the WM_TRANSIENT_FOR hint; a window without one has no parent here.
    if (XGetTransientForHint(display, static_cast<::Window>(window), &owner) != 0 && owner != None) {
        return static_cast<WindowId>(owner);
    }
    return 0;
}

std::string X11DesktopWindows::windowTitle(WindowId window) {
    ::Display* display = mDisplay->display;
    if (display == nullptr) {
        return {};
    }
    int format = 0;
    unsigned long items = 0;
    // The UTF-8 _NET_WM_NAME is tried first, then WM_NAME of any type. The bytes are returned as
    // they are, without conversion.
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::vector<unsigned char> data =
        readProperty(display, static_cast<::Window>(window), netName, utf8, format, items);
    if (items == 0 || format != 8) {
        data = readProperty(display, static_cast<::Window>(window), XA_WM_NAME, AnyPropertyType, format, items);
        if (format != 8) {
            return {};
        }
    }
    return std::string(data.begin(), data.end());
}

bool isWebBrowserClass(std::string_view instanceName, std::string_view className) {
    // Class names of the common Linux browsers, as they set them (Firefox: "Navigator" / "firefox-esr",
    // Chromium: "chromium" / "Chromium", ...), matched without regard to case.
    static constexpr std::string_view kBrowsers[] = {
        "firefox",
        "navigator",
        "chromium",
        "chrome",
        "brave",
        "microsoft-edge",
        "opera",
        "vivaldi",
        "epiphany",
        "konqueror",
        "falkon",
        "midori",
        "librewolf",
        "waterfox",
        "seamonkey",
        "iceweasel",
        "qutebrowser",
    };
    // Lowering is ASCII only; other bytes are left unchanged.
    const auto lower = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        return out;
    };
    const std::string instance = lower(instanceName);
    const std::string klass = lower(className);
    // A substring match, so "firefox-esr" matches "firefox", and "Navigator", once lowered,
    // matches "navigator".
    return std::any_of(std::begin(kBrowsers), std::end(kBrowsers), [&](std::string_view browser) {
        return instance.find(browser) != std::string::npos || klass.find(browser) != std::string::npos;
    });
}

WindowId X11DesktopWindows::childOfClass(WindowId parent, std::string_view) {
    ::Display* display = mDisplay->display;
    if (display == nullptr || parent == 0) {
        return 0;
    }
    XClassHint hint{};
    // The window's own WM_CLASS is read, and the window itself is returned when it looks like a
    // browser.
    if (XGetClassHint(display, static_cast<::Window>(parent), &hint) == 0) {
        return 0;
    }
    const std::string instanceName = hint.res_name != nullptr ? hint.res_name : "";
    const std::string className = hint.res_class != nullptr ? hint.res_class : "";
    // Both strings are copied above before Xlib frees them.
    XFree(hint.res_name);
    XFree(hint.res_class);
    return isWebBrowserClass(instanceName, className) ? parent : 0;
}

bool X11DesktopWindows::isWindow(WindowId window) {
    // The live list is read on each call, so a window closed after firstWindow is no longer
    // reported.
    const std::vector<WindowId> now = stackingFrontToBack();
    return window != 0 && std::find(now.begin(), now.end(), window) != now.end();
}

void X11DesktopWindows::showInWindow(WindowId window, const std::string& address) {
    // The address goes to xdg-open, and the window is then asked to come to the front through a
    // _NET_ACTIVE_WINDOW message to the root.
    spawnDetached({"xdg-open", address});
    ::Display* display = mDisplay->display;
    if (display == nullptr) {
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window);
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // a request on the user's behalf: window managers honour it
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    XFlush(display);
}

void X11DesktopWindows::openNewBrowser(const std::string& address) {
    // When x-www-browser cannot start, xdg-open is tried with the address alone.
    if (!spawnDetached({"x-www-browser", "--new-window", address})) {
        spawnDetached({"xdg-open", address});
    }
}

namespace {

class X11CartPageBrowser : public CartPageBrowser {
   public:
    explicit X11CartPageBrowser(const std::string& titleText) : mControl(mDesktop, titleText) {}
    void Navigate(const std::string& address) override { mControl.Navigate(address); }

   private:
    X11DesktopWindows mDesktop;
    TBrowserControl mControl;  // after mDesktop, which it uses
};

}  // namespace

CartPageBrowserFactory x11CartPageBrowserFactory() {
    return [](const std::string& titleText) -> std::unique_ptr<CartPageBrowser> {
        return std::make_unique<X11CartPageBrowser>(titleText);
    };
}

bool spawnDetached(const std::vector<std::string>& argv) {
    if (argv.empty()) {
        return false;
    }
    // execvp takes char* pointers; the strings in argv outlive the exec.
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    // The grandchild reports a failed exec through a close-on-exec pipe: end of file means it started.
    int status[2];
    // Both pipe ends are close-on-exec, so a successful exec in the grandchild closes its write
    // end.
    if (::pipe2(status, O_CLOEXEC) != 0) {
        return false;
    }
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(status[0]);
        ::close(status[1]);
        return false;
    }
    // The child starts a new session and forks again, so the grandchild is not left for this
    // process to reap.
    if (child == 0) {
        ::setsid();
        const pid_t grandchild = ::fork();
        // The middle process exits at once: 0 when the second fork worked, 1 when it failed.
        if (grandchild != 0) {
            ::_exit(grandchild < 0 ? 1 : 0);
        }
        // stdin and stdout go to /dev/null; stderr is inherited.
        const int devNull = ::open("/dev/null", O_RDWR);
        if (devNull >= 0) {
            ::dup2(devNull, STDIN_FILENO);
            ::dup2(devNull, STDOUT_FILENO);
        }
        ::execvp(args[0], args.data());
        // This is reached only when execvp failed, and the byte tells the waiting parent so.
        const char failed = 1;
        [[maybe_unused]] ssize_t ignored = ::write(status[1], &failed, 1);
        ::_exit(127);
    }
    ::close(status[1]);
    int childStatus = 0;
    ::waitpid(child, &childStatus, 0);
    char failed = 0;
    // The read waits until the grandchild execs or exits, because it holds the only remaining
    // write end. It returns 0 at end of file when the program started, and 1 when the exec failed.
    const ssize_t got = ::read(status[0], &failed, 1);
    ::close(status[0]);
    // For example, a missing x-www-browser makes got 1, so the caller falls back to xdg-open.
    return WIFEXITED(childStatus) && WEXITSTATUS(childStatus) == 0 && got == 0;
}

}  // namespace tessaly::order

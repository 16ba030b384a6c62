/*
 * Lists and inspects the X11 session's top-level windows for DesktopWindows and asks for one to be
 * raised. One display connection, opened by the constructor and closed by the Display holder's
 * destructor, serves every call; when there is none, each public method answers empty, zero or
 * false. firstWindow takes a front-to-back snapshot into mOrder, which nextWindow then walks,
 * while isWindow reads a fresh list every time. Properties are read through readProperty, and the
 * error handler installed at construction swallows X errors from windows that disappear in the
 * meantime.
 */
#include "desktop/platform/x11_desktop_windows.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <string>
#include <string_view>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace tessaly::desktop::platform {

namespace {

// Asks X for a window property; empty when the window or the property is missing.
std::vector<unsigned char> readProperty(
    ::Display* display, ::Window window, Atom property, Atom type, int& format, unsigned long& items) {
    Atom actualType = None;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    items = 0;
    format = 0;
    // The length 1L << 20 is counted in 32-bit units, so at most 4 MiB of a property is read and
    // the rest is left unread.
    if (XGetWindowProperty(
            display, window, property, 0, 1L << 20, False, type, &actualType, &format, &items, &remaining, &data) !=
            Success ||
        data == nullptr) {
        items = 0;
        return {};
    }
    // Xlib returns each 32-bit item as one long, so on a 64-bit system three windows take 24
    // bytes, not 12; 8-bit items take one byte each.
    std::size_t bytes = items * static_cast<std::size_t>(format == 32 ? sizeof(long) : format / 8);
    // The bytes are copied before XFree so the vector owns them, and the missing-property check
    // comes after the free so the buffer is released on that path too.
    std::vector<unsigned char> out(data, data + bytes);
    XFree(data);
    if (actualType == None) {
        items = 0;
        return {};
    }
    return out;
}

// A window that vanished between the list and the question raises BadWindow; that is an answer, not a fault.
int ignoreXErrors(::Display*, XErrorEvent*) {
    // Returning 0 lets Xlib carry on; the failing call itself then returns its failure status,
    // which each caller here takes as no answer.
    return 0;
}

}  // namespace

// Owns the connection so that it is closed once, when X11DesktopWindows is destroyed; declared
// here, it keeps Xlib types out of the header.
struct X11DesktopWindows::Display {
    ::Display* display = nullptr;
    ~Display() {
        if (display != nullptr) {
            XCloseDisplay(display);
        }
    }
};

X11DesktopWindows::X11DesktopWindows() : mDisplay(std::make_unique<Display>()) {
    // Without DISPLAY no connection is attempted and display stays null.
    if (std::getenv("DISPLAY") != nullptr) {
        mDisplay->display = XOpenDisplay(nullptr);
    }
    if (mDisplay->display != nullptr) {
        // Xlib's error handler is process-wide, so this one applies to every display the process
        // has open.
        XSetErrorHandler(ignoreXErrors);
    }
}

X11DesktopWindows::~X11DesktopWindows() = default;

// True when the root carries the stacking list with 32-bit items. It uses the display without a
// null check, so a caller must test it first, as bringToFront does.
bool X11DesktopWindows::hasWindowManagerList() {
    ::Display* display = mDisplay->display;
    int format = 0;
    unsigned long items = 0;
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    (void)readProperty(display, DefaultRootWindow(display), list, XA_WINDOW, format, items);
    return format == 32;
}

std::vector<WindowId> X11DesktopWindows::stackingFrontToBack() {
    ::Display* display = mDisplay->display;
    if (display == nullptr) {
        return {};
    }
    std::vector<WindowId> order;
    int format = 0;
    unsigned long items = 0;
    const Atom list = XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False);
    std::vector<unsigned char> data = readProperty(display, DefaultRootWindow(display), list, XA_WINDOW, format, items);
    // Format 32 means the list exists; items is its length, and each entry is one long as
    // readProperty copied it.
    if (format == 32) {
        const auto* windows = reinterpret_cast<const long*>(data.data());
        for (unsigned long i = 0; i < items; ++i) {
            order.push_back(static_cast<WindowId>(windows[i]));
        }
    } else {
        // No window manager keeps the list: the root's children are the top-level windows, in stacking order.
        ::Window root = None;
        ::Window parent = None;
        ::Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count) != 0) {
            for (unsigned int i = 0; i < count; ++i) {
                XWindowAttributes attributes{};
                // Only windows that are mapped and viewable and do not bypass window management
                // are kept, so unmapped windows and override-redirect popups are left out.
                if (XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                    attributes.map_state == IsViewable && attributes.override_redirect == False) {
                    order.push_back(static_cast<WindowId>(children[i]));
                }
            }
            // The children array belongs to Xlib and is freed here once it has been walked.
            XFree(children);
        }
    }
    std::reverse(order.begin(), order.end());  // both lists run bottom to top
    return order;
}

WindowId X11DesktopWindows::firstWindow() {
    // Each call replaces the snapshot, so a walk begun earlier goes on in the new order.
    mOrder = stackingFrontToBack();
    return mOrder.empty() ? 0 : mOrder.front();
}

WindowId X11DesktopWindows::nextWindow(WindowId window) {
    // With mOrder {A, B}, nextWindow(A) is B, while nextWindow(B) and a window missing from the
    // snapshot both give 0, which ends the walk.
    auto it = std::find(mOrder.begin(), mOrder.end(), window);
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
    // Only WM_TRANSIENT_FOR is consulted; a window with no hint, or one that names None, has no
    // owner (0).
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
    const Atom netName = XInternAtom(display, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    std::vector<unsigned char> data =
        readProperty(display, static_cast<::Window>(window), netName, utf8, format, items);
    // The fallback is used when _NET_WM_NAME is missing, empty or not 8-bit; WM_NAME is then
    // accepted in any type as raw bytes.
    if (items == 0 || format != 8) {
        data = readProperty(display, static_cast<::Window>(window), XA_WM_NAME, AnyPropertyType, format, items);
        if (format != 8) {
            return {};
        }
    }
    // The bytes are returned as stored, with no conversion of their encoding.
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
    // Lowercases ASCII only; bytes of 0x80 and above pass unchanged, so UTF-8 text is not altered.
    const auto lower = [](std::string_view text) {
        std::string out(text);
        std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) {
            return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        });
        return out;
    };
    const std::string instance = lower(instanceName);
    const std::string klass = lower(className);
    // A browser name found anywhere in either name is enough: a class "Chromium-browser"
    // lowercases to "chromium-browser", which contains "chromium".
    return std::any_of(std::begin(kBrowsers), std::end(kBrowsers), [&](std::string_view browser) {
        return instance.find(browser) != std::string::npos || klass.find(browser) != std::string::npos;
    });
}

bool X11DesktopWindows::isWebBrowserWindow(WindowId window) {
    ::Display* display = mDisplay->display;
    if (display == nullptr || window == 0) {
        return false;
    }
    XClassHint hint{};
    if (XGetClassHint(display, static_cast<::Window>(window), &hint) == 0) {
        return false;
    }
    // The strings are copied before XFree releases Xlib's buffers; a missing field reads as empty.
    const std::string instanceName = hint.res_name != nullptr ? hint.res_name : "";
    const std::string className = hint.res_class != nullptr ? hint.res_class : "";
    XFree(hint.res_name);
    XFree(hint.res_class);
    return isWebBrowserClass(instanceName, className);
}

bool X11DesktopWindows::isWindow(WindowId window) {
    // Reads a fresh list rather than mOrder, so a window closed since firstWindow no longer
    // counts; 0 never counts.
    const std::vector<WindowId> now = stackingFrontToBack();
    return window != 0 && std::find(now.begin(), now.end(), window) != now.end();
}

WindowOwnerClaims X11DesktopWindows::ownerClaims(WindowId window) {
    ::Display* display = mDisplay->display;
    WindowOwnerClaims claims;
    if (display == nullptr || window == 0) {
        return claims;
    }
    int format = 0;
    unsigned long items = 0;
    const std::vector<unsigned char> machine =
        readProperty(display, static_cast<::Window>(window), XA_WM_CLIENT_MACHINE, AnyPropertyType, format, items);
    // The machine name is cut at its first NUL byte, so a terminating NUL or a second string after
    // it is dropped.
    if (format == 8 && items > 0) {
        std::string host(machine.begin(), machine.end());
        claims.clientMachine = host.substr(0, host.find('\0'));
    }
    const std::vector<unsigned char> pid = readProperty(
        display, static_cast<::Window>(window), XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, format, items);
    // Only a single 32-bit cardinal is taken, read as the long Xlib stores it; anything else
    // leaves processId as claims has it by default.
    if (format == 32 && items == 1) {
        claims.processId = *reinterpret_cast<const long*>(pid.data());
    }
    return claims;
}

void X11DesktopWindows::bringToFront(WindowId window) {
    ::Display* display = mDisplay->display;
    if (display == nullptr) {
        return;
    }
    // Without the list there is no window manager to ask, so the window is raised and focused
    // directly; RevertToParent passes focus to its parent if it stops being viewable.
    if (!hasWindowManagerList()) {
        XRaiseWindow(display, static_cast<::Window>(window));
        XSetInputFocus(display, static_cast<::Window>(window), RevertToParent, CurrentTime);
        XFlush(display);
        return;
    }
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<::Window>(window);
    event.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = 2;  // a request on the user's behalf: window managers honour it
    event.xclient.data.l[1] = CurrentTime;
    // EWMH asks for this message to be sent to the root with these masks, so the window manager
    // receives it in place of the root.
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
    // Flushed at once, since nothing else on this connection would send the buffered request.
    XFlush(display);
}

}  // namespace tessaly::desktop::platform

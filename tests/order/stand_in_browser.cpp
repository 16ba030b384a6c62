// A stand-in web browser for the cart page hand-off tests, on a real X server.
//   stand_in_browser --window TITLE      shows a browser window with that title (as a browser sets it: WM_CLASS,
//                                        _NET_WM_PID, WM_CLIENT_MACHINE), prints its id and runs until killed
//   stand_in_browser [ARGS...] ADDRESS   what a second start of a browser does with an address: here, appends its
//                                        arguments as one line to the file named by $STAND_IN_BROWSER_LOG
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace {

int showWindow(const char* title) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "stand_in_browser: no display\n");
        return 1;
    }
    const ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 400, 300, 0, 0, WhitePixel(display, 0));
    XClassHint hint{};
    std::string instanceName = "Navigator";
    std::string className = "Firefox";
    hint.res_name = instanceName.data();
    hint.res_class = className.data();
    XSetClassHint(display, window, &hint);
    const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    XChangeProperty(display,
                    window,
                    XInternAtom(display, "_NET_WM_NAME", False),
                    utf8,
                    8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    const long pid = ::getpid();
    XChangeProperty(display,
                    window,
                    XInternAtom(display, "_NET_WM_PID", False),
                    XA_CARDINAL,
                    32,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid),
                    1);
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    XChangeProperty(display,
                    window,
                    XA_WM_CLIENT_MACHINE,
                    XA_STRING,
                    8,
                    PropModeReplace,
                    reinterpret_cast<const unsigned char*>(host),
                    static_cast<int>(std::strlen(host)));
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("%lu\n", static_cast<unsigned long>(window));
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--window") == 0) {
        return showWindow(argv[2]);
    }
    const char* log = std::getenv("STAND_IN_BROWSER_LOG");
    if (log == nullptr || argc < 2) {
        return 2;
    }
    std::ofstream out(log, std::ios::app);
    for (int i = 1; i < argc; ++i) {
        out << (i > 1 ? " " : "") << argv[i];
    }
    out << "\n";
    return 0;
}

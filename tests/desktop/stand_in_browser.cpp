// A stand-in web browser for the tests that start one or look for its windows (the desktop's, the cart page
// hand-off's, the command line's).
//   stand_in_browser --window TITLE [--class INSTANCE CLASS] [--pid N | --no-pid] [--machine HOST | --no-machine]
//       shows a top-level window with that title on $DISPLAY and the properties a browser sets (WM_CLASS
//       Navigator/Firefox, _NET_WM_PID of its own process, WM_CLIENT_MACHINE of this host), or those given instead;
//       prints the window's id and runs until killed
//   stand_in_browser ARGS...
//       what a start of a browser does with an address: here, appends its arguments as one line to the file
//       $STAND_IN_BROWSER_LOG names; with $STAND_IN_BROWSER_REPORT set, also writes there the descriptors it holds
//       ("fd N" lines) and the names of its QTWEBENGINE* and TESSALY_PROBE* environment variables ("env NAME")
#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

extern char** environ;

namespace {

struct WindowOptions {
    std::string title;
    std::string instanceName = "Navigator";
    std::string className = "Firefox";
    bool setPid = true;
    long pid = ::getpid();
    bool setMachine = true;
    std::string machine;
};

int showWindow(const WindowOptions& options) {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "stand_in_browser: no display\n");
        return 1;
    }
    const ::Window window =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 10, 10, 400, 300, 0, 0, WhitePixel(display, 0));
    XClassHint hint{};
    std::string instanceName = options.instanceName;
    std::string className = options.className;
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
                    reinterpret_cast<const unsigned char*>(options.title.data()),
                    static_cast<int>(options.title.size()));
    if (options.setPid) {
        const long pid = options.pid;
        XChangeProperty(display,
                        window,
                        XInternAtom(display, "_NET_WM_PID", False),
                        XA_CARDINAL,
                        32,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid),
                        1);
    }
    if (options.setMachine) {
        XChangeProperty(display,
                        window,
                        XA_WM_CLIENT_MACHINE,
                        XA_STRING,
                        8,
                        PropModeReplace,
                        reinterpret_cast<const unsigned char*>(options.machine.data()),
                        static_cast<int>(options.machine.size()));
    }
    XMapWindow(display, window);
    XSync(display, False);
    std::printf("%lu\n", static_cast<unsigned long>(window));
    std::fflush(stdout);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
    }
}

int windowMode(int argc, char** argv) {
    WindowOptions options;
    char host[256] = {};
    ::gethostname(host, sizeof host - 1);
    options.machine = host;
    options.title = argv[2];
    for (int i = 3; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--class" && i + 2 < argc) {
            options.instanceName = argv[++i];
            options.className = argv[++i];
        } else if (option == "--pid" && i + 1 < argc) {
            options.pid = std::strtol(argv[++i], nullptr, 10);
        } else if (option == "--no-pid") {
            options.setPid = false;
        } else if (option == "--machine" && i + 1 < argc) {
            options.machine = argv[++i];
        } else if (option == "--no-machine") {
            options.setMachine = false;
        } else {
            std::fprintf(stderr, "stand_in_browser: unknown option %s\n", option.c_str());
            return 2;
        }
    }
    return showWindow(options);
}

// The descriptors this process holds, but the one that lists them.
std::vector<int> openDescriptors() {
    std::vector<int> fds;
    DIR* folder = ::opendir("/proc/self/fd");
    if (folder == nullptr) {
        return fds;
    }
    const int own = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = std::atoi(entry->d_name);
        if (fd != own) {
            fds.push_back(fd);
        }
    }
    ::closedir(folder);
    return fds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 3 && std::strcmp(argv[1], "--window") == 0) {
        return windowMode(argc, argv);
    }
    // What it found, before it opens anything itself.
    const std::vector<int> fds = openDescriptors();
    if (const char* report = std::getenv("STAND_IN_BROWSER_REPORT")) {
        std::ofstream out(report, std::ios::app);
        for (int fd : fds) {
            out << "fd " << fd << "\n";
        }
        for (char** variable = environ; *variable != nullptr; ++variable) {
            const std::string text = *variable;
            if (text.rfind("QTWEBENGINE", 0) == 0 || text.rfind("TESSALY_PROBE", 0) == 0) {
                out << "env " << text.substr(0, text.find('=')) << "\n";
            }
        }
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

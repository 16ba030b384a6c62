#pragma once

#include <sys/types.h>

#include <string>

namespace tessaly::testing {

// A real X server (Xvfb) of the test's own on a free display, for what only a real window system shows: the
// titles windows carry as X properties, the windows a browser hand-off finds. Stopped at the end. A server that
// does not start throws: a test never passes because its X server was missing.
class XvfbServer {
   public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // ":N", for DISPLAY.
    [[nodiscard]] const std::string& display() const { return mDisplay; }

   private:
    pid_t mPid = -1;
    std::string mDisplay;
};

}  // namespace tessaly::testing

#pragma once

#include "order/upload_order.h"

namespace tessaly::order::platform {

// Cart page hand-offs on this desktop (CartPageHandOff): each owns its own X11 display connection for its one order
// (desktop::platform::X11DesktopWindows), asks this machine's /proc about the window it found (ProcLocalSystem), and
// starts the user's browser choice (desktop::BrowserChoice, from this process's environment) by fork and exec
// (desktop::platform::SystemProgramStarter).
[[nodiscard]] CartPageBrowserFactory x11CartPageBrowserFactory();

}  // namespace tessaly::order::platform

#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tessaly::cli {

inline constexpr int kExitServerFailure = 3;  // the FTP or web server refused, failed or could not be reached

// tessaly-cli order --user ID --qty N [--template 6|7] [--no-browser] [--timeout SECONDS] --layout N
//                   [--edit K=OP ...] PHOTO...
// Composes as `compose` does, then runs the order: each status text on its own line as it happens, the cart
// page address as the last line, and the page opened in the user's browser unless --no-browser is given (when no
// browser can be started, stderr says so with the address; the order is done all the same). Servers:
// TESSALY_WEB_SERVER / TESSALY_FTP_SERVER or the built-in defaults. Exit 0 done, 2 bad input (quantity, photos,
// sizes, an id that cannot name the order's folders), 3 server or network failure. An order that went through is
// kept in the order history (`history`); when it cannot be, stderr says why and the order is done all the same.
int runOrder(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tessaly::cli

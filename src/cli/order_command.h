#pragma once

#include <ostream>
#include <span>
#include <string>

namespace tessaly::cli {

inline constexpr int kExitServerFailure = 3;  // the FTP or web server refused, failed or could not be reached

// tessaly-cli order --user ID --qty N [--template 6|7] [--no-browser] [--timeout SECONDS] --layout N
//                   [--edit K=OP ...] PHOTO...
// Composes as `compose` does, then runs the order: each status text on its own line as it happens, the cart
// page address as the last line. Servers: TESSALY_WEB_SERVER / TESSALY_FTP_SERVER or the built-in defaults.
// Exit 0 done, 2 bad input (quantity, photos, sizes, CR/LF in the id), 3 server or network failure.
int runOrder(std::span<const std::string> args, std::ostream& out, std::ostream& err);

}  // namespace tessaly::cli

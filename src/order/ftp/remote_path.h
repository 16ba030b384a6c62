#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::order::ftp {

class FtpClient;

// Splits a server folder path into components: "/" and characters with codes 1 to 32 separate; a component
// starting with a double quote runs to the next undoubled double quote ("" inside stands for one quote); a "/"
// at the start gives an empty first component, "//" encloses an empty one, a final "/" gives an empty last one.
// A quoted component without its closing quote runs to the end of the path.
[[nodiscard]] std::vector<std::string> splitRemotePath(std::string_view path);

// Walks the path from the server's root (leading "/", sent as "CWD /") or from the current directory, one
// component at a time: LIST, MKD when no listed entry has exactly that name, CWD. Empty and blank-only
// components are skipped. Leaves the connection's current directory in the last folder.
// Throws FtpError on the first refused command or transfer failure; a path that contains NUL, or a component
// that would carry CR or LF into a command, is refused before anything is sent (FtpUnsafeArgument).
void ensureRemotePath(FtpClient& ftp, std::string_view path);

}  // namespace tessaly::order::ftp

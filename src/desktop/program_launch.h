#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::desktop {

// The program a command's first word names: an absolute name as it is, a bare name looked up in the absolute folders
// of searchPath (a relative folder such as "." or an empty entry is skipped: what lies in the current folder is not
// the user's choice of program). Only an executable regular file counts; a name with a "/" that is not absolute
// names nothing. Empty when nothing is found.
[[nodiscard]] std::string resolveProgram(std::string_view name, std::string_view searchPath);

// Starts other programs for the client (a web browser, the desktop's own tools), never through a shell.
class ProgramStarter {
   public:
    virtual ~ProgramStarter() = default;
    // Starts argv[0], an absolute path, with the arguments, detached: in a session of its own, never waited for,
    // its standard input and output on /dev/null. True when it could be executed.
    [[nodiscard]] virtual bool startDetached(const std::vector<std::string>& argv) = 0;
    // Runs argv[0], an absolute path, and returns what it wrote to its standard output (at most 64 KiB) when it
    // exited with 0 in time; nothing otherwise. A program still running at the time limit is killed.
    [[nodiscard]] virtual std::optional<std::string> outputOf(const std::vector<std::string>& argv) = 0;
};

}  // namespace tessaly::desktop

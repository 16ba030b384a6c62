#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tessaly::testing {

// What a program run to its end left: its exit code (128 + the signal when one ended it), stdout and stderr.
struct ProgramRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Starts args[0] (a path) with args, in `environment` (NAME=value texts) or this process's own when none is given,
// with stdout and stderr going to files in `folder`, and waits for it. A program that cannot be started gives exit
// code -1 and says so in err.
[[nodiscard]] ProgramRun runProgram(const std::vector<std::string>& args,
                                    const std::optional<std::vector<std::string>>& environment,
                                    const std::filesystem::path& folder);

// A file's whole bytes as text; empty when it cannot be read.
[[nodiscard]] std::string readText(const std::filesystem::path& path);

}  // namespace tessaly::testing

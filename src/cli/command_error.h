#pragma once

#include <stdexcept>
#include <string>

namespace tessaly::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitFailure = 1;   // anything that is not the input's fault
inline constexpr int kExitBadInput = 2;  // bad arguments, unreadable or unsuitable photos

// Ends a command: the exit code and the text for stderr.
class CommandError : public std::runtime_error {
   public:
    CommandError(int exitCode, const std::string& message) : std::runtime_error(message), mExitCode(exitCode) {}
    [[nodiscard]] int exitCode() const { return mExitCode; }

   private:
    int mExitCode;
};

}  // namespace tessaly::cli

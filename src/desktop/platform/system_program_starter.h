#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "desktop/program_launch.h"

namespace tessaly::desktop::platform {

// The environment a program the client starts gets: the client's own, less the variables that set up the client's
// web engine (QTWEBENGINE_*, among them the sandbox switch a root session sets), which are no business of a browser.
[[nodiscard]] std::vector<std::string> environmentForPrograms(const char* const* environment);

// The real starter: fork and exec, never a shell. The started program inherits no descriptor but 0, 1 and 2 (every
// other one is closed at the exec, whoever opened it and however) and the environment of environmentForPrograms.
class SystemProgramStarter : public ProgramStarter {
   public:
    explicit SystemProgramStarter(std::chrono::milliseconds outputTimeLimit = std::chrono::seconds(5));
    [[nodiscard]] bool startDetached(const std::vector<std::string>& argv) override;
    [[nodiscard]] std::optional<std::string> outputOf(const std::vector<std::string>& argv) override;

   private:
    std::chrono::milliseconds mOutputTimeLimit;
};

}  // namespace tessaly::desktop::platform

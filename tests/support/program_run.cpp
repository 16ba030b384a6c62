/*
 * Runs a program to its end with stdout and stderr written to files in the given folder, then
 * reads both files back into a ProgramRun. The caller either passes the whole environment or
 * inherits this process's environment.
 */
#include "program_run.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <sstream>

extern char** environ;

namespace tessaly::testing {

namespace {

// The pointers point into texts, so those strings must outlive them and must not be moved; a
// closing null ends the list, as exec-style calls need.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramRun runProgram(const std::vector<std::string>& args,
                      const std::optional<std::vector<std::string>>& environment,
                      const std::filesystem::path& folder) {
    std::vector<std::string> argTexts = args;
    std::vector<char*> argv = pointersTo(argTexts);
    // With no environment given, environ is passed below; an empty list given starts the program
    // with no variables at all.
    std::vector<std::string> envTexts = environment.value_or(std::vector<std::string>{});
    std::vector<char*> envp = pointersTo(envTexts);
    const std::string outPath = (folder / "stdout.txt").string();
    const std::string errPath = (folder / "stderr.txt").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // Without the p there is no PATH search, so args[0] must be a path.
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment ? envp.data() : environ);
    posix_spawn_file_actions_destroy(&actions);
    ProgramRun result;
    // On failure exitCode keeps its -1 and out stays empty.
    if (spawned != 0) {
        result.err = "cannot start " + args.front();
        return result;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readText(outPath);
    result.err = readText(errPath);
    return result;
}

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace tessaly::testing

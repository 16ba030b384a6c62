/*
 * Finds the executable a command name stands for, either an absolute path or a bare name searched
 * in the absolute entries of a PATH-style list.
 */
#include "desktop/program_launch.h"

#include <sys/stat.h>
#include <unistd.h>

namespace tessaly::desktop {

namespace {

bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to an executable regular file counts; access checks
    // execute permission for the real user.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string resolveProgram(std::string_view name, std::string_view searchPath) {
    if (name.empty()) {
        return {};
    }
    if (name.find('/') != std::string_view::npos) {
        const std::string path(name);
        return name.front() == '/' && isExecutableFile(path) ? path : std::string();
    }
    // With "/usr/bin::." and name "ls", only "/usr/bin/ls" is tried: the empty and relative
    // entries are skipped. A trailing "/" on a folder is not doubled.
    while (true) {
        const std::size_t colon = searchPath.find(':');
        const std::string_view folder = searchPath.substr(0, colon);
        if (!folder.empty() && folder.front() == '/') {
            std::string candidate(folder);
            if (candidate.back() != '/') {
                candidate.push_back('/');
            }
            candidate.append(name);
            if (isExecutableFile(candidate)) {
                return candidate;
            }
        }
        if (colon == std::string_view::npos) {
            return {};
        }
        searchPath.remove_prefix(colon + 1);
    }
}

}  // namespace tessaly::desktop

/*
 * Creates each missing folder of a path with mode 0700: a mkdir that fails with ENOENT first
 * builds the parent the same way, then retries.
 */
#include "files/private_folders.h"

#include <sys/stat.h>

#include <cerrno>

namespace tessaly::files {

int makePrivateFolders(const std::filesystem::path& folder) {
    if (folder.empty() || ::mkdir(folder.c_str(), 0700) == 0) {
        return 0;
    }
    int error = errno;
    // A root has no relative part, so the recursion stops there.
    if (error == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
        if (const int above = makePrivateFolders(folder.parent_path()); above != 0) {
            return above;
        }
        if (::mkdir(folder.c_str(), 0700) == 0) {
            return 0;
        }
        error = errno;
    }
    return error == EEXIST ? 0 : error;
}

}  // namespace tessaly::files

#pragma once

#include <filesystem>

namespace tessaly::files {

// Makes the folder and the missing ones above it, each readable by the user alone (0700), for the user's own files
// (the saved id, the autosave, the order history). Returns 0, also when a folder was there already or something else
// of that name stands there (the write into it then reports the file the user knows), or the errno of the failure.
[[nodiscard]] int makePrivateFolders(const std::filesystem::path& folder);

}  // namespace tessaly::files

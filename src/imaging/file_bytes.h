#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaly::imaging {

// Reads a whole file; throws std::runtime_error with the path and the system's reason when it cannot.
[[nodiscard]] std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path);

// Writes a file so that it is either wholly replaced or left as it was: the bytes go to a temporary file
// beside it, which is then renamed over the target.
void writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size);

// Makes the folder and the missing ones above it, each readable by the user alone (0700), for the user's own
// files (saved id, order history). Returns 0, also when a folder was there already or something else of that name
// stands there (the write into it then reports the file the user knows), or the errno of the failure.
[[nodiscard]] int makePrivateFolders(const std::filesystem::path& folder);

}  // namespace tessaly::imaging

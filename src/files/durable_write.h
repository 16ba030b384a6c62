#pragma once

#include <cstddef>
#include <filesystem>

namespace tessaly::files {

// Writes that a crash or a power cut cannot leave half done: the bytes are synced before a file is taken for
// written, and a file replaced or put into place is renamed there, the rename itself made durable by syncing its
// folder. Failures throw FileError (Create or Write), and leave no temporary file behind.

// Replaces the file, or makes it, as a whole or not at all: the bytes go to a temporary file beside it (synced, mode
// 0644), which is renamed over it; then its folder is synced. The folder must exist.
void writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size);

// Makes a new file (mode 0600) with the bytes, synced before it is closed; a file of that name is never replaced
// (Create fails with EEXIST). For a file that a rename of its folder will put into place.
void writeNewFile(const std::filesystem::path& path, const void* data, std::size_t size);

// Syncs the folder, so the names made, removed or renamed in it reach the disk. Quietly does nothing where the
// folder cannot be opened or the file system cannot sync folders: their entries are written all the same.
void syncFolder(const std::filesystem::path& folder);

}  // namespace tessaly::files

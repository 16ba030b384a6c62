#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "files/readable_file.h"

namespace tessaly::files {

// A file's bytes, whole, by the rules (by default any size, a pipe too; never a folder). Throws FileError, whose
// what() names the path and the system's reason.
[[nodiscard]] std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path, const ReadRules& rules = {});

}  // namespace tessaly::files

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

}  // namespace tessaly::imaging

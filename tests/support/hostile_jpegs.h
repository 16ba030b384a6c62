#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace tessaly::testing {

// A file a user might hand us that is not a clean photo, and whether a decoder should accept it.
struct HostileJpeg {
    std::string name;
    std::vector<std::uint8_t> bytes;
    bool decodable;
};

// Truncations of a real-looking photo at every tenth, an empty file, random bytes, a 65000 x 65000 header, a
// progressive file whose first scan repeats thousands of times, and the odd-but-valid kinds (CMYK, greyscale,
// 1 x 1 pixel).
[[nodiscard]] std::vector<HostileJpeg> hostileJpegs();

// A progressive JPEG whose first scan is repeated `repeats` extra times before the rest of the file.
[[nodiscard]] std::vector<std::uint8_t> repeatFirstScan(const std::vector<std::uint8_t>& progressiveJpeg, int repeats);

// Writes every hostile file into folder as <name>.jpg.
void writeHostileJpegs(const std::filesystem::path& folder);

}  // namespace tessaly::testing

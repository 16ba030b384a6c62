/*
 * Reads a whole file by opening it under the rules, capped at rules.maxBytes.
 */
#include "files/file_bytes.h"

namespace tessaly::files {

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path, const ReadRules& rules) {
    return ReadableFile(path, rules).readAll(rules.maxBytes);
}

}  // namespace tessaly::files

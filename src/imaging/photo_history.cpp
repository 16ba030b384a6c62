/*
 * Builds FileStamps from a file's size, its nanosecond modification time and the XXH3 64-bit hash
 * of its bytes, read whole through files::readFileBytes.
 */
#include "imaging/photo_history.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "files/file_bytes.h"

namespace tessaly::imaging {

FileStamp stampOfBytes(std::span<const std::uint8_t> bytes, std::int64_t modifiedNs) {
    return {static_cast<std::uint64_t>(bytes.size()), modifiedNs, XXH3_64bits(bytes.data(), bytes.size())};
}

std::int64_t modificationTimeNs(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw std::runtime_error("파일 \"" + path.string() + "\"을(를) 읽을 수 없습니다: " + std::strerror(errno));
    }
    // Seconds and nanoseconds are joined into one count: tv_sec 2 and tv_nsec 5 give 2000000005.
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
}

FileStamp stampFile(const std::filesystem::path& path) {
    // The time first: a file written while it is read then shows a later time than the stamp's.
    const std::int64_t modified = modificationTimeNs(path);
    const std::vector<std::uint8_t> bytes = files::readFileBytes(path);
    return stampOfBytes(bytes, modified);
}

}  // namespace tessaly::imaging

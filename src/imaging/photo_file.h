#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "files/readable_file.h"

namespace tessaly::imaging {

// A photo file open for reading, with the photo's words for what goes wrong. Opened without blocking and refused
// unless it is a regular file, so that a pipe or a device in a photo's place is refused at once instead of waiting
// for a writer. Closed on destruction.
class PhotoFile {
   public:
    // Throws std::runtime_error ("파일을 열 수 없습니다 ("<path>"). <reason>") when the file cannot be opened or is not
    // a regular file, and ImageDecodeError when it holds more than maxBytes (0: no limit), before reading any of it.
    PhotoFile(const std::filesystem::path& path, std::uint64_t maxBytes);

    [[nodiscard]] int descriptor() const { return mFile.descriptor(); }
    // The size when it was opened.
    [[nodiscard]] std::uint64_t size() const { return mFile.size(); }

    // Up to count bytes from the start of the file, fewer when it is shorter; the read offset stays where it was.
    [[nodiscard]] std::vector<std::uint8_t> readHead(std::size_t count) const;
    // The whole file from the read offset. Throws ImageDecodeError when it is larger than maxBytes (0: no limit),
    // before reading any of it, or has grown past it since it was opened (the bytes past it are never kept), and
    // std::runtime_error when reading fails.
    [[nodiscard]] std::vector<std::uint8_t> readAll(std::uint64_t maxBytes) const;

   private:
    files::ReadableFile mFile;
};

}  // namespace tessaly::imaging

#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace tessaly::files {

// What a reader accepts of a file before reading any of it.
struct ReadRules {
    // Larger files are refused (FileError::Step::TooLarge); 0: no limit.
    std::uint64_t maxBytes = 0;
    // Only a regular file: a pipe, device or socket in its place is opened without waiting for a writer and then
    // refused, so a name planted in a document or a cache never blocks the reader.
    bool regularFileOnly = false;
    // false: a symbolic link in the file's place is refused rather than followed.
    bool followLinks = true;
};

// A file open for reading, by the rules it was opened with. Closed on destruction. A folder is never read. Every
// failure throws FileError with its step, the path and the system's reason.
class ReadableFile {
   public:
    ReadableFile(const std::filesystem::path& path, const ReadRules& rules = {});
    ~ReadableFile();
    ReadableFile(ReadableFile&& other) noexcept;
    ReadableFile& operator=(ReadableFile&&) = delete;
    ReadableFile(const ReadableFile&) = delete;
    ReadableFile& operator=(const ReadableFile&) = delete;

    [[nodiscard]] int descriptor() const { return mFd; }
    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }
    // The size when it was opened.
    [[nodiscard]] std::uint64_t size() const { return mSize; }

    // Up to count bytes from the start of the file, fewer when it is shorter; the read offset stays where it was.
    [[nodiscard]] std::vector<std::uint8_t> readHead(std::size_t count) const;
    // The rest of the file from the read offset. Refuses a file larger than maxBytes (0: no limit) before reading any
    // of it, and one that has grown past it since it was opened (the bytes past it are never kept).
    [[nodiscard]] std::vector<std::uint8_t> readAll(std::uint64_t maxBytes = 0) const;

   private:
    // Reads until count bytes or the end of the file; returns how many came.
    std::size_t readInto(std::uint8_t* buffer, std::size_t count) const;

    std::filesystem::path mPath;
    int mFd = -1;
    std::uint64_t mSize = 0;
};

}  // namespace tessaly::files

#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>

namespace tessaly::files {

// A file that could not be read or written. It keeps what was being done, the path and the system's reason, so a
// caller that words failures its own way (a photo, an order history entry) can; what() is the client's own wording,
// "파일 "<path>"을(를) <what>: <the system's reason>", the user's language first.
class FileError : public std::runtime_error {
   public:
    enum class Step {
        Open,      // the file could not be opened
        NotAFile,  // it is a folder, or (where only regular files are read) a pipe, device or socket
        TooLarge,  // it holds more than the reader allows
        Read,
        Create,  // a new file could not be made
        Write,   // its bytes, the sync or the rename into place failed
    };

    // systemError: the errno of the failure, 0 where there is none (a pipe refused, a file too large); size: the
    // bytes found, for TooLarge.
    FileError(Step step, const std::filesystem::path& path, int systemError, std::uint64_t size = 0);

    [[nodiscard]] Step step() const { return mStep; }
    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }
    [[nodiscard]] int systemError() const { return mSystemError; }
    [[nodiscard]] std::uint64_t size() const { return mSize; }

   private:
    Step mStep;
    std::filesystem::path mPath;
    int mSystemError;
    std::uint64_t mSize;
};

}  // namespace tessaly::files

/*
 * Writes files through POSIX calls. Both writers push every byte and fsync through
 * writeAllAndSync, then close, keeping the first errno among the steps in order. On any failure
 * they unlink the file they made and throw FileError with Step::Write. writeFileAtomically goes
 * through a mkostemp temporary, renames it into place and then syncs the folder. writeNewFile
 * opens with O_EXCL and writes directly.
 */
#include "files/durable_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "files/file_error.h"

namespace tessaly::files {

namespace {

// Writes all bytes and syncs them; 0, or the errno of the failure.
int writeAllAndSync(int fd, const void* data, std::size_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, bytes + done, size - done);
        if (put < 0) {
            // A write interrupted by a signal before putting any byte is retried, and a short
            // write loops on for the rest.
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        done += static_cast<std::size_t>(put);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// Closes the descriptor; 0, or the errno of a failed close (a network file system reports a lost write there).
int closeReporting(int fd) {
    return ::close(fd) == 0 ? 0 : errno;
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size) {
    // mkostemp replaces the six X's in place, so temporary must be a writable buffer, and it then
    // names the created file for the rename and the unlink.
    std::string temporary = path.native() + ".tmp-XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        throw FileError(FileError::Step::Create, path, errno);
    }
    int error = writeAllAndSync(fd, data, size);
    if (error == 0 && ::fchmod(fd, 0644) != 0) {
        error = errno;
    }
    // The descriptor is closed even after an earlier failure, but the close's errno counts only
    // when nothing failed before it.
    if (const int closed = closeReporting(fd); error == 0) {
        error = closed;
    }
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        ::unlink(temporary.c_str());
        throw FileError(FileError::Step::Write, path, error);
    }
    // A bare file name has no parent path, so its folder is the working directory.
    syncFolder(path.has_parent_path() ? path.parent_path() : std::filesystem::path("."));
}

void writeNewFile(const std::filesystem::path& path, const void* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        throw FileError(FileError::Step::Create, path, errno);
    }
    int error = writeAllAndSync(fd, data, size);
    if (const int closed = closeReporting(fd); error == 0) {
        error = closed;
    }
    if (error != 0) {
        ::unlink(path.c_str());
        throw FileError(FileError::Step::Write, path, error);
    }
}

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace tessaly::files

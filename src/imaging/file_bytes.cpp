/*
 * Reads whole files, replaces a file by writing a temporary one beside it and renaming it over the
 * target, and makes private folders, all with POSIX calls. Failures of the first two end in
 * std::runtime_error built by throwSystemError from the path and errno; makePrivateFolders returns
 * the errno instead. Descriptors are held by a unique_ptr pointing at a local int, so they are
 * closed on every throw.
 */
#include "file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace tessaly::imaging {

namespace {

// Deleter for a unique_ptr that points at a local descriptor variable, not at heap memory: it
// closes the descriptor and frees nothing.
struct FdCloser {
    void operator()(const int* fd) const {
        if (fd != nullptr && *fd >= 0) {
            ::close(*fd);
        }
    }
};

// "파일 "<path>"을(를) <what>: <the system's reason>": the user's language first, the system's reason after.
[[noreturn]] void throwSystemError(const std::string& what, const std::filesystem::path& path, int error) {
    throw std::runtime_error("파일 \"" + path.string() + "\"을(를) " + what + ": " + std::strerror(error));
}

}  // namespace

std::vector<std::uint8_t> readFileBytes(const std::filesystem::path& path) {
    // O_CLOEXEC keeps the descriptor out of any program started by exec while it is open.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        throwSystemError("열 수 없습니다", path, errno);
    }
    std::unique_ptr<int, FdCloser> guard(&fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throwSystemError("읽을 수 없습니다", path, errno);
    }
    // Opening a directory read-only succeeds, so directories are turned away here with EISDIR.
    if (S_ISDIR(info.st_mode)) {
        throwSystemError("열 수 없습니다", path, EISDIR);
    }
    std::vector<std::uint8_t> bytes;
    if (info.st_size > 0) {
        // The size only sizes the reservation; reading goes on until read returns 0, so a file
        // that changes length meanwhile is read as it then is.
        bytes.reserve(static_cast<std::size_t>(info.st_size));
    }
    std::uint8_t buffer[65536];
    for (;;) {
        ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) {
                continue;
            }
            throwSystemError("읽을 수 없습니다", path, errno);
        }
        if (got == 0) {
            break;
        }
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

void writeFileAtomically(const std::filesystem::path& path, const void* data, std::size_t size) {
    std::filesystem::path temporary = path;
    temporary += ".tmp-XXXXXX";
    std::string pattern = temporary.string();
    // mkstemp fills in the six X's in place and creates the file exclusively, so pattern then
    // holds the temporary's name; being beside the target keeps the rename within one filesystem.
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) {
        throwSystemError("만들 수 없습니다", path, errno);
    }
    bool written = false;
    {
        std::unique_ptr<int, FdCloser> guard(&fd);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        std::size_t done = 0;
        int error = 0;
        // write may put fewer bytes than asked; the loop goes on from where it stopped until all
        // size bytes are out.
        while (done < size) {
            ssize_t put = ::write(fd, bytes + done, size - done);
            if (put < 0) {
                if (errno == EINTR) {
                    continue;
                }
                error = errno;
                break;
            }
            done += static_cast<std::size_t>(put);
        }
        // Flushed to disk before the rename, so the target is never replaced by a file whose bytes
        // are not yet stored.
        if (error == 0 && ::fsync(fd) != 0) {
            error = errno;
        }
        ::fchmod(fd, 0644);
        written = error == 0;
        if (!written) {
            ::unlink(pattern.c_str());
            throwSystemError("쓸 수 없습니다", path, error);
        }
    }
    // The descriptor was closed at the end of the block above; a failed rename leaves the target
    // as it was and removes the temporary.
    if (::rename(pattern.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(pattern.c_str());
        throwSystemError("쓸 수 없습니다", path, error);
    }
}

// Tries the folder first and makes parents only on ENOENT, then tries again. Example: a/b/c with
// only a present: c fails with ENOENT, the call for a/b makes b, then c is made.
int makePrivateFolders(const std::filesystem::path& folder) {
    if (folder.empty() || ::mkdir(folder.c_str(), 0700) == 0) {
        return 0;
    }
    int error = errno;
    // Recursion stops at a path with no relative part or one that is its own parent, such as a
    // root.
    if (error == ENOENT && folder.has_relative_path() && folder.parent_path() != folder) {
        if (const int above = makePrivateFolders(folder.parent_path()); above != 0) {
            return above;
        }
        if (::mkdir(folder.c_str(), 0700) == 0) {
            return 0;
        }
        error = errno;
    }
    // EEXIST counts as success, whatever stands under that name.
    return error == EEXIST ? 0 : error;
}

}  // namespace tessaly::imaging

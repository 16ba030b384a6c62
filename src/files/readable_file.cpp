/*
 * Opens a file under ReadRules and reads it through the raw descriptor, throwing FileError on
 * every failure. The constructor opens the file and uses fstat to refuse a folder, or any
 * non-regular file when that is required. It then records the size and refuses the file when it
 * exceeds maxBytes. It closes the descriptor before each throw, since a throwing constructor runs
 * no destructor. readHead reads at absolute offsets with pread and leaves the shared offset alone,
 * while readAll goes through readInto, which consumes the offset. A moved-from object holds -1, so
 * its destructor closes nothing.
 */
#include "files/readable_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "files/file_error.h"

namespace tessaly::files {

ReadableFile::ReadableFile(const std::filesystem::path& path, const ReadRules& rules) : mPath(path) {
    // Without O_NONBLOCK, opening a pipe waits for a writer; a reader that takes regular files only never waits.
    const int flags =
        O_RDONLY | O_CLOEXEC | (rules.regularFileOnly ? O_NONBLOCK : 0) | (rules.followLinks ? 0 : O_NOFOLLOW);
    mFd = ::open(path.c_str(), flags);
    if (mFd < 0) {
        throw FileError(FileError::Step::Open, path, errno);
    }
    struct stat info {};
    if (::fstat(mFd, &info) != 0) {
        // errno is saved first because close may overwrite it.
        const int error = errno;
        ::close(mFd);
        throw FileError(FileError::Step::Open, path, error);
    }
    if (S_ISDIR(info.st_mode) || (rules.regularFileOnly && !S_ISREG(info.st_mode))) {
        ::close(mFd);
        // A folder reports EISDIR; any other refused type carries 0.
        throw FileError(FileError::Step::NotAFile, path, S_ISDIR(info.st_mode) ? EISDIR : 0);
    }
    mSize = static_cast<std::uint64_t>(info.st_size);
    // For example, maxBytes 1000 and a 1200-byte file throw TooLarge carrying 1200.
    if (rules.maxBytes != 0 && mSize > rules.maxBytes) {
        ::close(mFd);
        throw FileError(FileError::Step::TooLarge, path, 0, mSize);
    }
}

ReadableFile::ReadableFile(ReadableFile&& other) noexcept
    : mPath(std::move(other.mPath)), mFd(std::exchange(other.mFd, -1)), mSize(other.mSize) {}

ReadableFile::~ReadableFile() {
    if (mFd >= 0) {
        ::close(mFd);
    }
}

std::vector<std::uint8_t> ReadableFile::readHead(std::size_t count) const {
    std::vector<std::uint8_t> head(count);
    std::size_t done = 0;
    while (done < count) {
        // The offset is done, so a partial read resumes where it stopped.
        const ssize_t got = ::pread(mFd, head.data() + done, count - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw FileError(FileError::Step::Read, mPath, errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    head.resize(done);
    return head;
}

std::vector<std::uint8_t> ReadableFile::readAll(std::uint64_t maxBytes) const {
    const std::uint64_t limit = maxBytes != 0 ? maxBytes : std::numeric_limits<std::uint64_t>::max();
    if (mSize > limit) {
        throw FileError(FileError::Step::TooLarge, mPath, 0, mSize);
    }
    // As many bytes as the file had when it was opened, in one piece; then on to its end, in case it grew.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(mSize));
    const std::size_t done = readInto(bytes.data(), bytes.size());
    // A short first read means the file shrank since it was opened.
    if (done < bytes.size()) {
        bytes.resize(done);
        return bytes;
    }
    // A full first read may mean the file grew, so 64 KB pieces follow until read returns 0, each
    // checked against the limit before it is kept.
    std::vector<std::uint8_t> piece(64 * 1024);
    for (;;) {
        const std::size_t got = readInto(piece.data(), piece.size());
        if (got == 0) {
            return bytes;
        }
        if (bytes.size() + got > limit) {
            throw FileError(FileError::Step::TooLarge, mPath, 0, bytes.size() + got);
        }
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

std::size_t ReadableFile::readInto(std::uint8_t* buffer, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(mFd, buffer + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throw FileError(FileError::Step::Read, mPath, errno);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace tessaly::files

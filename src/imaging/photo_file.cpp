#include "photo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "imaging/decode_limits.h"
#include "imaging/image_decode_error.h"

namespace tessaly::imaging {

namespace {

[[noreturn]] void throwFileError(const std::filesystem::path& path, const char* reason) {
    throw std::runtime_error("파일을 열 수 없습니다 (\"" + path.string() + "\"). " + reason);
}

[[noreturn]] void throwReadError(const std::filesystem::path& path) {
    throw std::runtime_error("파일을 읽을 수 없습니다 (\"" + path.string() + "\"). " + std::strerror(errno));
}

[[noreturn]] void throwTooLarge(std::uint64_t size, std::uint64_t maxBytes) {
    throw ImageDecodeError("사진 파일이 너무 큽니다 (" + groupedNumber(size) + "바이트, 최대 " +
                           groupedNumber(maxBytes) + "바이트까지 읽습니다)");
}

}  // namespace

PhotoFile::PhotoFile(const std::filesystem::path& path, std::uint64_t maxBytes) : mPath(path) {
    mFd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (mFd < 0) {
        throwFileError(path, std::strerror(errno));
    }
    struct stat info {};
    const bool statted = ::fstat(mFd, &info) == 0;
    const int error = errno;
    const char* refusal = nullptr;
    if (!statted) {
        refusal = std::strerror(error);
    } else if (S_ISDIR(info.st_mode)) {
        refusal = std::strerror(EISDIR);
    } else if (!S_ISREG(info.st_mode)) {
        refusal = "일반 파일이 아닙니다";
    }
    if (refusal != nullptr) {
        ::close(mFd);
        throwFileError(path, refusal);
    }
    mSize = static_cast<std::uint64_t>(info.st_size);
    if (maxBytes != 0 && mSize > maxBytes) {
        ::close(mFd);
        throwTooLarge(mSize, maxBytes);
    }
}

PhotoFile::~PhotoFile() {
    ::close(mFd);
}

std::vector<std::uint8_t> PhotoFile::readHead(std::size_t count) const {
    std::vector<std::uint8_t> head(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(mFd, head.data() + done, count - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throwReadError(mPath);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    head.resize(done);
    return head;
}

std::vector<std::uint8_t> PhotoFile::readAll(std::uint64_t maxBytes) const {
    const std::uint64_t limit = maxBytes != 0 ? maxBytes : std::numeric_limits<std::uint64_t>::max();
    if (mSize > limit) {
        throwTooLarge(mSize, limit);
    }
    // As many bytes as the file had when it was opened, in one piece; then on to its end, in case it grew.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::min(mSize, limit)));
    std::size_t done = readInto(bytes.data(), bytes.size());
    if (done < bytes.size()) {
        bytes.resize(done);
        return bytes;
    }
    std::vector<std::uint8_t> piece(64 * 1024);
    for (;;) {
        const std::size_t got = readInto(piece.data(), piece.size());
        if (got == 0) {
            return bytes;
        }
        if (bytes.size() + got > limit) {
            throwTooLarge(bytes.size() + got, limit);
        }
        bytes.insert(bytes.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    }
}

std::size_t PhotoFile::readInto(std::uint8_t* buffer, std::size_t count) const {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(mFd, buffer + done, count - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            throwReadError(mPath);
        }
        if (got == 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    return done;
}

}  // namespace tessaly::imaging

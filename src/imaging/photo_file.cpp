/*
 * Opens a photo file through files::ReadableFile with a byte limit and regular-file-only rules,
 * and turns every files::FileError from opening or reading into the errors a photo's reader
 * reports. throwAsPhotoError chooses by the failed step: TooLarge becomes ImageDecodeError, and
 * any other step becomes std::runtime_error with the path and the system's reason.
 */
#include "photo_file.h"

#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "files/file_error.h"
#include "imaging/decode_limits.h"
#include "imaging/image_decode_error.h"

namespace tessaly::imaging {

namespace {

// The file's failure in the words a photo's reader shows; limit: the most that was to be read.
[[noreturn]] void throwAsPhotoError(const files::FileError& error, std::uint64_t limit) {
    const std::string path = error.path().string();
    switch (error.step()) {
        case files::FileError::Step::TooLarge:
            throw ImageDecodeError("사진 파일이 너무 큽니다 (" + groupedNumber(error.size()) + "바이트, 최대 " +
                                   groupedNumber(limit) + "바이트까지 읽습니다)");
        case files::FileError::Step::Read:
            throw std::runtime_error("파일을 읽을 수 없습니다 (\"" + path + "\"). " +
                                     std::strerror(error.systemError()));
        // Every step other than TooLarge and Read lands here; a zero system error names the file
        // as not a regular file.
        default:
            throw std::runtime_error(
                "파일을 열 수 없습니다 (\"" + path + "\"). " +
                (error.systemError() != 0 ? std::strerror(error.systemError()) : "일반 파일이 아닙니다"));
    }
}

// A function of its own so that the constructor's initializer gets either the file or the
// translated error; throwAsPhotoError never returns, so the catch needs no return.
files::ReadableFile openPhoto(const std::filesystem::path& path, std::uint64_t maxBytes) {
    try {
        return files::ReadableFile(path, files::ReadRules{.maxBytes = maxBytes, .regularFileOnly = true});
    } catch (const files::FileError& error) {
        throwAsPhotoError(error, maxBytes);
    }
}

}  // namespace

PhotoFile::PhotoFile(const std::filesystem::path& path, std::uint64_t maxBytes) : mFile(openPhoto(path, maxBytes)) {}

std::vector<std::uint8_t> PhotoFile::readHead(std::size_t count) const {
    try {
        return mFile.readHead(count);
    } catch (const files::FileError& error) {
        throwAsPhotoError(error, 0);
    }
}

std::vector<std::uint8_t> PhotoFile::readAll(std::uint64_t maxBytes) const {
    try {
        return mFile.readAll(maxBytes);
    } catch (const files::FileError& error) {
        // 0 means no limit, so the message reports the largest 64-bit value as the most that was
        // to be read.
        throwAsPhotoError(error, maxBytes != 0 ? maxBytes : std::numeric_limits<std::uint64_t>::max());
    }
}

}  // namespace tessaly::imaging

/*
 * Builds FileError's message from three parts: the path, a phrase for the step, and a reason.
 * Open, NotAFile and TooLarge share one phrase. The reason is strerror when there is an errno.
 * Otherwise it is a fixed text for NotAFile, the byte count for TooLarge, or an unknown-error
 * text.
 */
#include "files/file_error.h"

#include <cstring>
#include <string>

namespace tessaly::files {

namespace {

std::string reasonText(FileError::Step step, int systemError, std::uint64_t size) {
    if (systemError != 0) {
        return std::strerror(systemError);
    }
    switch (step) {
        case FileError::Step::NotAFile:
            return "일반 파일이 아닙니다";
        case FileError::Step::TooLarge:
            return std::to_string(size) + "바이트로 너무 큽니다";
        default:
            return "알 수 없는 오류";
    }
}

const char* doingText(FileError::Step step) {
    switch (step) {
        case FileError::Step::Open:
        case FileError::Step::NotAFile:
        case FileError::Step::TooLarge:
            return "열 수 없습니다";
        case FileError::Step::Read:
            return "읽을 수 없습니다";
        case FileError::Step::Create:
            return "만들 수 없습니다";
        case FileError::Step::Write:
            return "쓸 수 없습니다";
    }
    // This is reached only for a Step value outside the enumerators, which gets the Read phrase.
    return "읽을 수 없습니다";
}

}  // namespace

FileError::FileError(Step step, const std::filesystem::path& path, int systemError, std::uint64_t size)
    : std::runtime_error("파일 \"" + path.string() + "\"을(를) " + doingText(step) + ": " +
                         reasonText(step, systemError, size)),
      mStep(step),
      mPath(path),
      mSystemError(systemError),
      mSize(size) {}

}  // namespace tessaly::files

#include "document/autosave.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <exception>
#include <system_error>
#include <utility>
#include <vector>

#include "imaging/file_bytes.h"

namespace tessaly::document {

namespace {

void syncFolder(const std::filesystem::path& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        (void)::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::filesystem::path stateFolder() {
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state != nullptr && state[0] == '/') {
        return std::filesystem::path(state) / "tessaly";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr && home[0] != '\0' ? home : "/tmp") / ".local/state/tessaly";
}

std::filesystem::path autosavePath() {
    return stateFolder() / "autosave.tessaly";
}

void writeDocumentFile(const std::filesystem::path& path, std::string_view text) {
    const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            throw std::runtime_error("폴더 \"" + folder.string() + "\"을(를) 만들 수 없습니다: " + error.message());
        }
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, error);
    }
    imaging::writeFileAtomically(path, text.data(), text.size());
    // The rename itself reaches the disk only with the folder.
    syncFolder(folder);
}

std::optional<std::string> readDocumentFile(const std::filesystem::path& path) {
    try {
        const std::vector<std::uint8_t> bytes = imaging::readFileBytes(path);
        return std::string(bytes.begin(), bytes.end());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

AutosaveWriter::AutosaveWriter(std::filesystem::path path) : mPath(std::move(path)), mThread([this] { run(); }) {}

AutosaveWriter::~AutosaveWriter() {
    {
        std::lock_guard lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    mThread.join();
}

void AutosaveWriter::save(std::string text) {
    {
        std::lock_guard lock(mMutex);
        mPending = std::move(text);
    }
    mWake.notify_all();
}

void AutosaveWriter::clear() {
    save(std::string());
}

void AutosaveWriter::flush() {
    std::unique_lock lock(mMutex);
    mDone.wait(lock, [this] { return !mPending && !mBusy; });
}

std::optional<std::string> AutosaveWriter::lastError() const {
    std::lock_guard lock(mMutex);
    return mLastError;
}

void AutosaveWriter::run() {
    std::unique_lock lock(mMutex);
    for (;;) {
        mWake.wait(lock, [this] { return mPending || mStopping; });
        if (!mPending) {
            return;  // stopping with nothing left
        }
        std::string text = std::move(*mPending);
        mPending.reset();
        if (mWritten == text) {
            mDone.notify_all();
            continue;
        }
        mBusy = true;
        lock.unlock();
        std::optional<std::string> failure;
        try {
            if (text.empty()) {
                std::error_code error;
                std::filesystem::remove(mPath, error);
                if (error) {
                    failure = error.message();
                } else {
                    syncFolder(mPath.parent_path());
                }
            } else {
                writeDocumentFile(mPath, text);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        lock.lock();
        mBusy = false;
        if (failure) {
            mLastError = std::move(failure);
            mWritten.reset();
        } else {
            mWritten = std::move(text);
        }
        mDone.notify_all();
    }
}

}  // namespace tessaly::document

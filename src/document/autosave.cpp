#include "document/autosave.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "files/durable_write.h"
#include "files/file_bytes.h"
#include "files/private_folders.h"

namespace tessaly::document {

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
    if (const int error = files::makePrivateFolders(folder); error != 0) {
        throw std::runtime_error("폴더 \"" + folder.string() + "\"을(를) 만들 수 없습니다: " + std::strerror(error));
    }
    files::writeFileAtomically(path, text.data(), text.size());
}

std::optional<std::string> readDocumentFile(const std::filesystem::path& path) {
    try {
        const std::vector<std::uint8_t> bytes = files::readFileBytes(path);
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
                    files::syncFolder(mPath.parent_path());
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

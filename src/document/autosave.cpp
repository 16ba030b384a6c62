/*
 * Keeps the autosave file up to date through a thread of its own. save and clear put the newest
 * request in mPending under mMutex and signal mWake; run takes it, writes it outside the lock,
 * then records the outcome and signals mDone, which flush waits on. mWritten lets run skip text
 * already on disk, and a failure forgets it so the same text is tried again. An empty text removes
 * the file rather than writing it.
 */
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
    // XDG_STATE_HOME set to "/srv/state" gives "/srv/state/tessaly"; a relative or unset value
    // falls through to HOME.
    if (state != nullptr && state[0] == '/') {
        return std::filesystem::path(state) / "tessaly";
    }
    const char* home = std::getenv("HOME");
    // With no HOME, or an empty one, the folder becomes "/tmp/.local/state/tessaly".
    return std::filesystem::path(home != nullptr && home[0] != '\0' ? home : "/tmp") / ".local/state/tessaly";
}

std::filesystem::path autosavePath() {
    return stateFolder() / "autosave.tessaly";
}

void writeDocumentFile(const std::filesystem::path& path, std::string_view text) {
    // A bare file name has no parent path, so "." is the folder made; makePrivateFolders returns
    // an errno value, 0 on success.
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

// mThread is declared last, so every other member is built before run starts on it.
AutosaveWriter::AutosaveWriter(std::filesystem::path path) : mPath(std::move(path)), mThread([this] { run(); }) {}

AutosaveWriter::~AutosaveWriter() {
    {
        std::lock_guard lock(mMutex);
        // Set under the lock so that run cannot miss it between checking its condition and
        // waiting.
        mStopping = true;
    }
    mWake.notify_all();
    // run returns only with mPending empty, so a request still waiting at destruction is written
    // before join returns.
    mThread.join();
}

void AutosaveWriter::save(std::string text) {
    {
        std::lock_guard lock(mMutex);
        // Replaces any request not yet taken; one already in progress carries on.
        mPending = std::move(text);
    }
    mWake.notify_all();
}

void AutosaveWriter::save(CompositionDocument document) {
    {
        std::lock_guard lock(mMutex);
        mPending = std::move(document);
    }
    mWake.notify_all();
}

void AutosaveWriter::clear() {
    // The empty text is the clear: store removes the file for it.
    save(std::string());
}

void AutosaveWriter::flush() {
    std::unique_lock lock(mMutex);
    // mBusy covers the request run has taken but not finished, which mPending no longer shows.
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
        // The request is taken and mBusy set before unlocking, so flush never sees both false
        // while a write is under way.
        std::variant<std::string, CompositionDocument> request = std::move(*mPending);
        mPending.reset();
        mBusy = true;
        lock.unlock();
        // mWritten is this thread's alone.
        std::optional<std::string> failure;
        std::string text;
        try {
            // The document's text is made here, outside the lock, so a caller of save is not held
            // up by it.
            text = std::holds_alternative<std::string>(request) ? std::move(std::get<std::string>(request))
                                                                : writeDocument(std::get<CompositionDocument>(request));
            // mWritten starts empty, so the first request is always stored, and an empty first
            // request still removes a file left from before.
            if (mWritten != text) {
                store(text);
            }
        } catch (const std::exception& e) {
            failure = e.what();
        }
        lock.lock();
        mBusy = false;
        if (failure) {
            mLastError = std::move(failure);
            // Forgetting what is on disk makes the next request write even if its text equals this
            // one.
            mWritten.reset();
        } else {
            mWritten = std::move(text);
        }
        mDone.notify_all();
    }
}

void AutosaveWriter::store(const std::string& text) const {
    if (!text.empty()) {
        writeDocumentFile(mPath, text);
        return;
    }
    std::error_code error;
    // remove with an error_code reports no error for a file that is already gone, only a real
    // failure.
    std::filesystem::remove(mPath, error);
    if (error) {
        throw std::system_error(error);
    }
    // Syncing the folder makes the removal last through a crash, as writeDocumentFile does for a
    // write.
    files::syncFolder(mPath.parent_path());
}

}  // namespace tessaly::document

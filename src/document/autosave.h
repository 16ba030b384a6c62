#pragma once

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "document/composition_document.h"

namespace tessaly::document {

inline constexpr char kRecoveryQuestion[] = "마치지 못한 작업이 있습니다. 이어서 작업하시겠습니까?";

// The user's state folder for the client: $XDG_STATE_HOME/tessaly (an absolute XDG_STATE_HOME only, as the base
// directory rules say), else ~/.local/state/tessaly.
[[nodiscard]] std::filesystem::path stateFolder();
// Where the composition in progress is kept: autosave.tessaly in the state folder.
[[nodiscard]] std::filesystem::path autosavePath();

// Replaces the file with text as a whole or not at all: a temporary file beside it, written and synced, renamed
// over it, the folder synced, so a crash or a power cut leaves the old document or the new one, never a mix. Makes
// the folder (only the user may enter it) when missing. Throws std::runtime_error.
void writeDocumentFile(const std::filesystem::path& path, std::string_view text);
// The text of a document file; nullopt when there is none or it cannot be read.
[[nodiscard]] std::optional<std::string> readDocumentFile(const std::filesystem::path& path);

// Keeps the autosave up to date without making its caller wait: save() and clear() hand the newest request to the
// writer's own thread and return at once; a request not yet started is replaced by a newer one, since only the
// last state matters. A failed write is kept as lastError() for a log and never shown: the composition itself is
// still fine, and the next change tries again.
class AutosaveWriter {
   public:
    explicit AutosaveWriter(std::filesystem::path path);
    // Finishes the request in hand and the one waiting, so a state reached before quitting is on disk.
    ~AutosaveWriter();
    AutosaveWriter(const AutosaveWriter&) = delete;
    AutosaveWriter& operator=(const AutosaveWriter&) = delete;

    // The document text of the composition now; one equal to the last written is not written again.
    void save(std::string text);
    // The document of the composition now, its text made on the writer's thread: a long history's text takes
    // milliseconds that the caller's event loop need not spend.
    void save(CompositionDocument document);
    // The composition was ordered or deliberately discarded: there is nothing to continue.
    void clear();
    // Waits until every request made so far is done.
    void flush();

    [[nodiscard]] const std::filesystem::path& path() const { return mPath; }
    [[nodiscard]] std::optional<std::string> lastError() const;

   private:
    void run();
    // The text written whole, or the file removed for an empty one. Throws what failed.
    void store(const std::string& text) const;

    std::filesystem::path mPath;
    mutable std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::optional<std::variant<std::string, CompositionDocument>> mPending;  // an empty text is a clear
    bool mBusy = false;
    bool mStopping = false;
    std::optional<std::string> mWritten;  // the text on disk, as far as this writer knows; empty: none (its thread's)
    std::optional<std::string> mLastError;
    std::thread mThread;
};

}  // namespace tessaly::document

#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tessaly::browse {

class FolderWatchError : public std::runtime_error {
   public:
    using std::runtime_error::runtime_error;
};

// Watches folders, named by their paths as the file system's bytes, for subfolders made, removed or renamed in
// them and for the folder itself going away (inotify). It only tells which folders changed; the caller lists them
// again. One owner polls it: wait for fd() to become readable, then takeChangedFolders().
class FolderWatcher {
   public:
    // Throws FolderWatchError when the system gives no watcher (the per-user limit of inotify instances).
    FolderWatcher();
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // Starts watching folder; watching one already watched changes nothing. False when it cannot be watched: not
    // a folder, not readable, or the system's limit of watches reached.
    bool watch(const std::string& folder);
    // Stops watching folder; one not watched is ignored.
    void unwatch(const std::string& folder);
    [[nodiscard]] bool isWatching(const std::string& folder) const;

    // Becomes readable when changes are pending.
    [[nodiscard]] int fd() const { return mFd; }
    // Reads the pending changes without blocking: the watched folders whose subfolders may have changed, and
    // those that went away or were moved (which are no longer watched), each once, in the order first reported.
    // A folder or a link to one made, any entry removed or moved away counts; a file made and hidden entries
    // (leading dot, which no listing shows) do not. When the system dropped changes, every watched folder is
    // reported.
    [[nodiscard]] std::vector<std::string> takeChangedFolders();

   private:
    void forget(int descriptor);

    int mFd = -1;
    // A folder reached by two paths (a link and its target) has one watch descriptor: it holds both paths.
    std::map<int, std::vector<std::string>> mPathsOf;
    std::map<std::string, int> mDescriptorOf;
};

}  // namespace tessaly::browse

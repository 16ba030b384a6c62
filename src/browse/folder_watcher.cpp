#include "folder_watcher.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tessaly::browse {

namespace {

constexpr std::uint32_t kEntryEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr std::uint32_t kSelfEvents = IN_DELETE_SELF | IN_MOVE_SELF;

// Whether an event on an entry of folder can change the folder's subfolders.
bool concernsSubfolders(const inotify_event& event, const char* name, const std::string& folder) {
    if (event.len > 0 && name[0] == '.') {
        return false;  // hidden: no listing shows it
    }
    if ((event.mask & IN_ISDIR) != 0 || (event.mask & (IN_CREATE | IN_MOVED_TO)) == 0) {
        return true;  // a folder, or an entry gone that may have been a link to one
    }
    // A file or link arriving: only a link to a folder shows. Files arriving in bulk (a camera's photos being
    // copied) then cost no listing at all.
    struct stat info {};
    const std::string path = folder + "/" + name;
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void addOnce(std::vector<std::string>& paths, const std::string& path) {
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) {
        paths.push_back(path);
    }
}

}  // namespace

FolderWatcher::FolderWatcher() : mFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (mFd < 0) {
        throw FolderWatchError(std::string("cannot watch folders for changes: ") + std::strerror(errno));
    }
}

FolderWatcher::~FolderWatcher() {
    ::close(mFd);
}

bool FolderWatcher::watch(const std::string& folder) {
    if (folder.empty() || isWatching(folder)) {
        return !folder.empty();
    }
    const int descriptor = ::inotify_add_watch(mFd, folder.c_str(), kEntryEvents | kSelfEvents | IN_ONLYDIR);
    if (descriptor < 0) {
        return false;
    }
    mPathsOf[descriptor].push_back(folder);
    mDescriptorOf[folder] = descriptor;
    return true;
}

void FolderWatcher::unwatch(const std::string& folder) {
    const auto found = mDescriptorOf.find(folder);
    if (found == mDescriptorOf.end()) {
        return;
    }
    const int descriptor = found->second;
    mDescriptorOf.erase(found);
    std::vector<std::string>& paths = mPathsOf[descriptor];
    paths.erase(std::remove(paths.begin(), paths.end(), folder), paths.end());
    if (paths.empty()) {
        // The folder's last path: the watch itself goes. Its IN_IGNORED finds no paths any more.
        mPathsOf.erase(descriptor);
        ::inotify_rm_watch(mFd, descriptor);
    }
}

bool FolderWatcher::isWatching(const std::string& folder) const {
    return mDescriptorOf.contains(folder);
}

void FolderWatcher::forget(int descriptor) {
    const auto found = mPathsOf.find(descriptor);
    if (found == mPathsOf.end()) {
        return;
    }
    for (const std::string& path : found->second) {
        mDescriptorOf.erase(path);
    }
    mPathsOf.erase(found);
}

std::vector<std::string> FolderWatcher::takeChangedFolders() {
    std::vector<std::string> changed;
    alignas(inotify_event) std::array<char, 16384> buffer;
    for (;;) {
        const ssize_t got = ::read(mFd, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // EAGAIN: nothing more pending
        }
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(got);) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            const char* name = buffer.data() + at + sizeof event;
            at += sizeof event + event.len;
            if ((event.mask & IN_Q_OVERFLOW) != 0) {
                for (const auto& [path, descriptor] : mDescriptorOf) {
                    addOnce(changed, path);
                }
                continue;
            }
            const auto found = mPathsOf.find(event.wd);
            if (found == mPathsOf.end()) {
                continue;  // a watch already given up
            }
            const bool changes =
                (event.mask & (kSelfEvents | IN_IGNORED)) != 0 ||
                ((event.mask & kEntryEvents) != 0 && concernsSubfolders(event, name, found->second.front()));
            if (changes) {
                for (const std::string& path : found->second) {
                    addOnce(changed, path);
                }
            }
            if ((event.mask & (kSelfEvents | IN_IGNORED)) != 0) {
                // Gone or moved: the watch no longer stands for these paths. A folder made anew there is
                // watched again when it is listed again.
                forget(event.wd);
                ::inotify_rm_watch(mFd, event.wd);
            }
        }
    }
    return changed;
}

}  // namespace tessaly::browse

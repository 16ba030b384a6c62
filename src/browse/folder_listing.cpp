/*
 * Reads a folder's entries with opendir/readdir and keeps those that pass three tests in turn: not
 * hidden, accepted by the optional name filter, and of the wanted kind. The kind comes from d_type
 * where that is decisive, and from fstatat, which follows links, otherwise. listSubfolders builds
 * on listEntryNames: it adds each folder's display caption and joined path, then sorts the result
 * for display.
 */
#include "folder_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

#include "browse/file_names.h"
#include "browse/photo_listing.h"

namespace tessaly::browse {

namespace {

// Closes the DIR on every way out of listEntryNames, including when emplace_back throws.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool isHidden(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

bool isOfKind(DIR* dir, const dirent& entry, EntryKind kind) {
    // DT_REG and DT_DIR are taken as they are. Pipes, sockets, devices and other known types fall
    // to default and are never listed.
    switch (entry.d_type) {
        case DT_REG:
            return kind == EntryKind::RegularFile;
        case DT_DIR:
            return kind == EntryKind::Folder;
        case DT_LNK:
        case DT_UNKNOWN: {
            // The entry type alone does not say what a link points at, and some file systems never fill it in.
            struct stat info {};
            // Flags 0 make fstatat follow a link: a link to a folder counts as Folder, and a
            // dangling link fails the stat and is left out.
            if (::fstatat(::dirfd(dir), entry.d_name, &info, 0) != 0) {
                return false;
            }
            return kind == EntryKind::RegularFile ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode);
        }
        default:
            return false;
    }
}

}  // namespace

std::vector<std::string> listEntryNames(const std::string& folder,
                                        EntryKind kind,
                                        const std::function<bool(std::string_view)>& nameFilter) {
    std::vector<std::string> names;
    if (folder.empty()) {
        return names;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        // The tests run cheapest first, so a hidden or filtered-out name costs no fstatat call.
        if (isHidden(name) || (nameFilter && !nameFilter(name)) || !isOfKind(dir.get(), *entry, kind)) {
            continue;
        }
        names.emplace_back(name);
    }
    return names;
}

std::vector<ListedFolder> listSubfolders(const std::string& folder) {
    std::vector<ListedFolder> folders;
    for (std::string& name : listEntryNames(folder, EntryKind::Folder)) {
        std::string caption = displayFileName(name);
        std::string path = joinFolderPath(folder, name);
        folders.push_back({std::move(name), std::move(caption), std::move(path)});
    }
    sortByShownName(folders);
    return folders;
}

}  // namespace tessaly::browse

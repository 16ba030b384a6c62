#include "jpeg_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <memory>

namespace tessaly::browse {

namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isHidden(std::string_view name) {
    return !name.empty() && name.front() == '.';
}

bool isRegularFile(DIR* dir, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return true;
        case DT_LNK:
        case DT_UNKNOWN: {
            // The entry type alone does not say what a link points at, and some file systems never fill it in.
            struct stat info {};
            if (::fstatat(::dirfd(dir), entry.d_name, &info, 0) != 0) {
                return false;
            }
            return S_ISREG(info.st_mode);
        }
        default:
            return false;
    }
}

}  // namespace

bool matchesJpegPattern(std::string_view name) {
    constexpr std::string_view kExtension = ".jpg";
    if (name.size() < kExtension.size()) {
        return false;
    }
    std::string_view tail = name.substr(name.size() - kExtension.size());
    for (std::size_t i = 0; i < kExtension.size(); ++i) {
        if (lowerAscii(tail[i]) != kExtension[i]) {
            return false;
        }
    }
    return true;
}

std::string joinFolderPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::vector<ListedFile> listJpegFiles(const std::string& folder) {
    std::vector<ListedFile> files;
    if (folder.empty()) {
        return files;
    }
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) {
        return files;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        std::string_view name = entry->d_name;
        if (isHidden(name) || !matchesJpegPattern(name) || !isRegularFile(dir.get(), *entry)) {
            continue;
        }
        files.push_back({std::string(name), joinFolderPath(folder, name)});
    }
    return files;
}

}  // namespace tessaly::browse

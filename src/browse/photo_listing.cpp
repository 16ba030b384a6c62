/*
 * Lists the photo files of a folder. listPhotoFiles takes the regular-file names that
 * matchesPhotoPattern accepts from listEntryNames, pairs each with its joined path and display
 * caption, and sorts them with sortByShownName. Extensions are matched by comparing a name's tail
 * with each lower-case extension, lowering only ASCII letters of the name.
 */
#include "photo_listing.h"

#include "browse/file_names.h"
#include "browse/folder_listing.h"

namespace tessaly::browse {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// lowerExtension must already be lower case, because only the name's side is lowered.
bool endsWithIgnoringCase(std::string_view name, std::string_view lowerExtension) {
    if (name.size() < lowerExtension.size()) {
        return false;
    }
    const std::string_view tail = name.substr(name.size() - lowerExtension.size());
    for (std::size_t i = 0; i < lowerExtension.size(); ++i) {
        if (lowerAscii(tail[i]) != lowerExtension[i]) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool matchesPhotoPattern(std::string_view name) {
    // What phones, cameras, screenshots and the web write; the decoder reads each of them.
    constexpr std::string_view kExtensions[] = {".jpg", ".jpeg", ".heic", ".heif", ".avif", ".png", ".webp"};
    // The first extension that matches settles it. "IMG.HEIC" matches ".heic", while
    // "photo.jpg.txt" matches none.
    for (const std::string_view extension : kExtensions) {
        if (endsWithIgnoringCase(name, extension)) {
            return true;
        }
    }
    return false;
}

std::string joinFolderPath(std::string_view folder, std::string_view name) {
    std::string path(folder);
    // A '/' is added only when the folder lacks one, so "/" with "a.png" gives "/a.png", not
    // "//a.png".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::vector<ListedFile> listPhotoFiles(const std::string& folder) {
    std::vector<ListedFile> files;
    for (std::string& name : listEntryNames(folder, EntryKind::RegularFile, matchesPhotoPattern)) {
        std::string caption = displayFileName(name);
        std::string path = joinFolderPath(folder, name);
        // The fields go in declaration order (name, path, caption). name is moved only after the
        // caption and path have been built from it.
        files.push_back({std::move(name), std::move(path), std::move(caption)});
    }
    sortByShownName(files);
    return files;
}

}  // namespace tessaly::browse

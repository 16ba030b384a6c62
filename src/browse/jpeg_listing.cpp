/*
 * Lists the files of a folder whose names end in ".jpg", in any letter case. listJpegFiles asks
 * listEntryNames for regular files that matchesJpegPattern accepts, joins each name to the folder
 * with joinFolderPath, adds its display caption and sorts the result with sortByShownName.
 */
#include "jpeg_listing.h"

#include "browse/file_names.h"
#include "browse/folder_listing.h"

namespace tessaly::browse {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool matchesJpegPattern(std::string_view name) {
    constexpr std::string_view kExtension = ".jpg";
    if (name.size() < kExtension.size()) {
        return false;
    }
    // Only the last four bytes are compared, lowering ASCII letters one at a time. "A.JPG"
    // matches, while "x.jpeg" and "jpg" do not.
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
    // An empty folder also gets a '/', so ("", "a.jpg") gives "/a.jpg".
    if (path.empty() || path.back() != '/') {
        path += '/';
    }
    path += name;
    return path;
}

std::vector<ListedFile> listJpegFiles(const std::string& folder) {
    std::vector<ListedFile> files;
    for (std::string& name : listEntryNames(folder, EntryKind::RegularFile, matchesJpegPattern)) {
        std::string caption = displayFileName(name);
        std::string path = joinFolderPath(folder, name);
        files.push_back({std::move(name), std::move(path), std::move(caption)});
    }
    sortByShownName(files);
    return files;
}

}  // namespace tessaly::browse

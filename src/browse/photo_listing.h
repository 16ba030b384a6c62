#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::browse {

// One photo file of a listed folder.
struct ListedFile {
    std::string name;     // the bare file name, as the file system's bytes
    std::string path;     // folder, separator, name: the bytes the decoder opens
    std::string caption;  // the display text of name (UTF-8, see displayFileName): the caption of its thumbnail
    friend bool operator==(const ListedFile&, const ListedFile&) = default;
};

// True when name ends in one of the photo extensions the decoder reads, the letter case ignored: .jpg, .jpeg
// (JPEG), .heic, .heif, .avif (HEIF), .png and .webp. The decoder goes by the file's first bytes, not by this
// name: the name only decides what the list offers.
[[nodiscard]] bool matchesPhotoPattern(std::string_view name);

// folder + "/" + name; no separator is added when the folder already ends in one.
[[nodiscard]] std::string joinFolderPath(std::string_view folder, std::string_view name);

// The files of folder that matchesPhotoPattern accepts, in the order they are shown: the natural order of their
// display text (sortByShownName), so IMG_2.jpg comes before IMG_10.jpg and p1.jpg before UPPER.jpg.
// Hidden entries (leading dot) are left out, and so is anything that is not a regular file once links are
// followed: directories named x.jpg, dangling links, and pipes or devices, whose reading would block.
// A path that is not a readable folder gives an empty list.
[[nodiscard]] std::vector<ListedFile> listPhotoFiles(const std::string& folder);

}  // namespace tessaly::browse

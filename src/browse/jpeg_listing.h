#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::browse {

// One photo file of a listed folder. Both texts are the file system's own bytes (UTF-8 here).
struct ListedFile {
    std::string name;  // the bare file name, the caption of its thumbnail
    std::string path;  // folder, separator, name
    friend bool operator==(const ListedFile&, const ListedFile&) = default;
};

// True when name matches "*.jpg" with the letter case ignored.
[[nodiscard]] bool matchesJpegPattern(std::string_view name);

// folder + "/" + name; no separator is added when the folder already ends in one.
[[nodiscard]] std::string joinFolderPath(std::string_view folder, std::string_view name);

// The files of folder matching "*.jpg" (letter case ignored), in the order the directory read returns them.
// Hidden entries (leading dot) are left out, and so is anything that is not a regular file once links are
// followed: directories named x.jpg, dangling links, and pipes or devices, whose reading would block.
// A path that is not a readable folder gives an empty list.
[[nodiscard]] std::vector<ListedFile> listJpegFiles(const std::string& folder);

}  // namespace tessaly::browse

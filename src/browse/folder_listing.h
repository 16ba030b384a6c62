#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaly::browse {

enum class EntryKind { RegularFile, Folder };

// The names (the file system's bytes) of the entries of folder that are of kind once links are followed and
// that nameFilter, when given, accepts, in the order the directory read returns them. Hidden entries (leading
// dot) are left out, and so are dangling links, pipes and devices. A path that is not a readable folder gives
// an empty list.
[[nodiscard]] std::vector<std::string> listEntryNames(const std::string& folder,
                                                      EntryKind kind,
                                                      const std::function<bool(std::string_view)>& nameFilter = {});

// One subfolder of a listed folder.
struct ListedFolder {
    std::string name;     // the bare folder name, as the file system's bytes
    std::string caption;  // its display text (UTF-8, see displayFileName)
    std::string path;     // folder, separator, name
    friend bool operator==(const ListedFolder&, const ListedFolder&) = default;
};

// The subfolders of folder, links to folders included, hidden ones left out, in the order they are shown:
// the natural order of their display text (sortByShownName).
[[nodiscard]] std::vector<ListedFolder> listSubfolders(const std::string& folder);

}  // namespace tessaly::browse

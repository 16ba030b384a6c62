#pragma once

#include <string>
#include <string_view>

namespace tessaly::browse {

// The folders the photo browser starts from, as the file system's bytes: a home folder whose name is not UTF-8
// must still be found.

// $HOME, or the password database's entry where it is unset; "/" when neither names one.
[[nodiscard]] std::string homeFolder();

// The folder a user-dirs.dirs text (the XDG user directories file) gives for XDG_DESKTOP_DIR, with "$HOME"
// replaced by home; empty when the text has no usable entry (the value must be "$HOME/..." or an absolute path).
[[nodiscard]] std::string desktopFolderFromUserDirs(std::string_view userDirsText, const std::string& home);

// The user's desktop folder when it is an existing folder (XDG_DESKTOP_DIR from
// $XDG_CONFIG_HOME/user-dirs.dirs, else ~/.config/user-dirs.dirs, else home/Desktop); otherwise the home folder.
[[nodiscard]] std::string startFolder();

// Where choosing photos starts: the folder photos were last chosen from (lastChosen, kept between runs) while it
// still is a folder; otherwise firstRun, or startFolder() when that is empty.
[[nodiscard]] std::string startFolderAfter(const std::string& lastChosen, const std::string& firstRun = {});

}  // namespace tessaly::browse

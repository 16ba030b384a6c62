#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tessaly::browse {

// The "file://" URI of an absolute local path, escaped byte for byte as GLib's g_filename_to_uri does, so the
// thumbnail names derived from it match the ones file managers use: ASCII letters and digits and
// "!$&'()*+,-./:=@_~" stay, every other byte (blanks, ';', '%', '#', '?', every non-ASCII and non-UTF-8 byte)
// becomes %XX with upper-case hex. Paths are bytes; no encoding is assumed.
[[nodiscard]] std::string fileUri(std::string_view absolutePath);

// path made absolute against currentFolder (itself absolute) and resolved lexically as GLib resolves the path of
// a file it is given: "." and empty components go, ".." takes off the component before it (never above the
// root), no trailing '/'. Exactly two leading slashes stay two, as POSIX leaves their meaning open. Symbolic
// links are not followed: a file manager names a linked photo by the path it was shown under.
[[nodiscard]] std::string canonicalFilePath(std::string_view path, std::string_view currentFolder);

// The local paths of a "text/uri-list" (a file manager's drag): one URI a line, "#" lines skipped, lines ending
// in CR LF or LF. file:///path and file://localhost/path give the path's bytes, percent escapes undone (so a
// non-UTF-8 name comes back as its bytes); any other URI (another host, another scheme) is left out.
[[nodiscard]] std::vector<std::string> pathsFromUriList(std::string_view uriList);

}  // namespace tessaly::browse

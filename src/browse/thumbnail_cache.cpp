#include "thumbnail_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <memory>
#include <system_error>
#include <utility>
#include <vector>

#include "browse/file_uri.h"
#include "browse/md5.h"
#include "imaging/over_white.h"
#include "imaging/photo_decoder.h"
#include "imaging/png_codec.h"

namespace tessaly::browse {

namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUriKey = "Thumb::URI";
constexpr std::string_view kMTimeKey = "Thumb::MTime";
constexpr std::string_view kSizeKey = "Thumb::Size";
// Our own entries say that their pictures are in sRGB, converted from the photo's colour profile. Ours without it
// were made before photos were converted, and are made again.
constexpr std::string_view kSoftwareKey = "Software";
constexpr std::string_view kSoftware = "Tessaly";
constexpr std::string_view kColourKey = "Tessaly::Colour";
constexpr std::string_view kColour = "sRGB";

struct FdCloser {
    void operator()(const int* fd) const {
        if (fd != nullptr && *fd >= 0) {
            ::close(*fd);
        }
    }
};

std::string currentFolder() {
    std::error_code error;
    const fs::path folder = fs::current_path(error);
    return error ? std::string("/") : folder.native();
}

std::string absolutePath(const std::string& path) {
    return canonicalFilePath(path, path.starts_with('/') ? std::string_view("/") : currentFolder());
}

// The bytes of one cache entry, or nothing. Never waits: a FIFO or device planted in the cache opens without
// blocking and is then refused, and a symbolic link in place of an entry is not followed.
std::optional<std::vector<std::uint8_t>> readEntryBytes(const fs::path& file) {
    int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    const std::unique_ptr<const int, FdCloser> closer(&fd);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > ThumbnailCache::kMaxEntryBytes) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;  // shrunk or unreadable while we read: the decoder refuses what is left
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

std::optional<imaging::DecodedPng> decodeEntry(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > ThumbnailCache::kMaxEntryBytes) {
        return std::nullopt;
    }
    imaging::PngReadLimits limits;
    limits.maxWidth = ThumbnailCache::kMaxEntrySide;
    limits.maxHeight = ThumbnailCache::kMaxEntrySide;
    try {
        return imaging::decodePngWithText(bytes, limits);
    } catch (const imaging::PngError&) {
        return std::nullopt;
    }
}

const std::string* findText(const std::vector<imaging::PngTextEntry>& text, std::string_view key) {
    for (const imaging::PngTextEntry& entry : text) {
        if (entry.key == key) {
            return &entry.text;
        }
    }
    return nullptr;
}

// A whole decimal integer, nothing before or after it.
template <typename Integer>
std::optional<Integer> parseDecimal(std::string_view text) {
    Integer value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Whether an entry was made from this very file: its URI and modification time must match. Thumb::Size is
// optional, but a recorded size that differs also means another file.
bool describes(const imaging::DecodedPng& entry, const std::string& uri, const FileStamp& stamp) {
    const std::string* entryUri = findText(entry.text, kUriKey);
    const std::string* entryMTime = findText(entry.text, kMTimeKey);
    if (entryUri == nullptr || entryMTime == nullptr || *entryUri != uri ||
        parseDecimal<std::int64_t>(*entryMTime) != stamp.mtime) {
        return false;
    }
    const std::string* software = findText(entry.text, kSoftwareKey);
    const std::string* colour = findText(entry.text, kColourKey);
    if (software != nullptr && *software == kSoftware && (colour == nullptr || *colour != kColour)) {
        return false;
    }
    const std::string* entrySize = findText(entry.text, kSizeKey);
    return entrySize == nullptr || parseDecimal<std::uint64_t>(*entrySize) == stamp.size;
}

bool isFolder(const fs::path& folder) {
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Creates folder and any missing parents, each readable by the user alone, as thumbnails can reveal what
// someone keeps in private folders.
bool ensureFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) == 0) {
        return true;
    }
    if (errno == EEXIST) {
        return isFolder(folder);
    }
    const fs::path parent = folder.parent_path();
    if (errno != ENOENT || parent.empty() || parent == folder || !ensureFolder(parent)) {
        return false;
    }
    return ::mkdir(folder.c_str(), 0700) == 0 || (errno == EEXIST && isFolder(folder));
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t put = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) {
            continue;
        }
        if (put <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Writes folder/name through a temporary file beside it and a rename, so that readers in any program see the
// old entry or the new one, never part of one. No fsync: an entry lost to a crash is only made again.
bool writeEntry(const fs::path& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    if (!ensureFolder(folder)) {
        return false;
    }
    const fs::path target = folder / name;
    std::string temporary = target.native() + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
    if (::close(fd) != 0) {
        written = false;
    }
    if (written && ::rename(temporary.c_str(), target.c_str()) == 0) {
        return true;
    }
    ::unlink(temporary.c_str());
    return false;
}

bool startsWithFolder(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() && path.starts_with(folder) &&
           (folder.back() == '/' || path[folder.size()] == '/');
}

}  // namespace

std::optional<FileStamp> readFileStamp(const std::string& path) noexcept {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::int64_t>(info.st_mtim.tv_sec), static_cast<std::uint64_t>(info.st_size)};
}

std::optional<imaging::Bitmap> thumbnailFromEntry(std::span<const std::uint8_t> bytes,
                                                  const std::string& uri,
                                                  const FileStamp& stamp,
                                                  int bound) noexcept {
    try {
        std::optional<imaging::DecodedPng> entry = decodeEntry(bytes);
        if (bound <= 0 || !entry || !describes(*entry, uri, stamp)) {
            return std::nullopt;
        }
        // The list shows opaque pictures; other programs' thumbnails may be translucent.
        imaging::layOverWhiteInPlace(entry->image);
        return reducedToFit(std::move(entry->image), bound);
    } catch (...) {
        // Out of memory: the caller makes the thumbnail itself.
        return std::nullopt;
    }
}

std::string thumbnailCacheName(std::string_view uri) {
    return md5Hex(uri) + ".png";
}

std::filesystem::path thumbnailRootFor(const char* xdgCacheHome, const char* home) {
    if (xdgCacheHome != nullptr && xdgCacheHome[0] == '/') {
        return fs::path(xdgCacheHome) / "thumbnails";
    }
    if (home != nullptr && home[0] == '/') {
        return fs::path(home) / ".cache" / "thumbnails";
    }
    return {};
}

ThumbnailCache::ThumbnailCache(std::filesystem::path root) {
    if (!root.empty()) {
        // Absolute and without "." or "..", so that "is this photo inside the cache?" is a prefix test.
        mRoot = canonicalFilePath(root.native(), root.is_absolute() ? std::string("/") : currentFolder());
    }
}

std::filesystem::path ThumbnailCache::defaultRoot() {
    return thumbnailRootFor(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
}

ThumbnailCache::Lookup ThumbnailCache::find(const std::string& path, const FileStamp& stamp, int bound) const noexcept {
    try {
        if (mRoot.empty() || bound <= 0) {
            return {};
        }
        const std::string uri = fileUri(absolutePath(path));
        const std::string name = thumbnailCacheName(uri);
        const std::vector<const char*> folders = flavorFor(bound) == Flavor::Normal
                                                     ? std::vector<const char*>{"normal", "large"}
                                                     : std::vector<const char*>{"large"};
        for (const char* folder : folders) {
            if (const std::optional<std::vector<std::uint8_t>> bytes = readEntryBytes(mRoot / folder / name)) {
                if (std::optional<imaging::Bitmap> picture = thumbnailFromEntry(*bytes, uri, stamp, bound)) {
                    return {std::move(picture), false};
                }
            }
        }
        const std::optional<std::vector<std::uint8_t>> failure = readEntryBytes(mRoot / "fail" / "tessaly" / name);
        if (!failure) {
            return {};
        }
        const std::optional<imaging::DecodedPng> decoded = decodeEntry(*failure);
        return {std::nullopt, decoded && describes(*decoded, uri, stamp)};
    } catch (...) {
        // Out of memory or a file system surprise: the caller makes the thumbnail itself.
        return {};
    }
}

bool ThumbnailCache::store(const std::string& path,
                           const FileStamp& stamp,
                           const imaging::Bitmap& picture,
                           std::string_view mimeType,
                           Flavor flavor) const noexcept {
    try {
        if (mRoot.empty() || picture.isEmpty()) {
            return false;
        }
        const std::string absolute = absolutePath(path);
        // A thumbnail of a thumbnail would be listed and cached again on every visit of the cache folder.
        if (startsWithFolder(absolute, mRoot.native())) {
            return false;
        }
        const std::string uri = fileUri(absolute);
        const imaging::PhotoSize size = imaging::fitWithin(picture.width(), picture.height(), sizeOf(flavor));
        imaging::Bitmap reduced;
        if (size.width != picture.width() || size.height != picture.height()) {
            reduced = boxReduce(picture, size.width, size.height);
        }
        const std::vector<imaging::PngTextEntry> text = {
            {std::string(kUriKey), uri},
            {std::string(kMTimeKey), std::to_string(stamp.mtime)},
            {std::string(kSizeKey), std::to_string(stamp.size)},
            {"Thumb::Mime", std::string(mimeType)},
            {std::string(kSoftwareKey), std::string(kSoftware)},
            {std::string(kColourKey), std::string(kColour)},
        };
        const std::vector<std::uint8_t> bytes = imaging::encodePng(reduced.isEmpty() ? picture : reduced, text);
        return writeEntry(mRoot / (flavor == Flavor::Normal ? "normal" : "large"), thumbnailCacheName(uri), bytes);
    } catch (...) {
        return false;
    }
}

bool ThumbnailCache::storeFailure(const std::string& path, const FileStamp& stamp) const noexcept {
    try {
        if (mRoot.empty()) {
            return false;
        }
        const std::string absolute = absolutePath(path);
        if (startsWithFolder(absolute, mRoot.native())) {
            return false;
        }
        const std::string uri = fileUri(absolute);
        const std::vector<imaging::PngTextEntry> text = {
            {std::string(kUriKey), uri},
            {std::string(kMTimeKey), std::to_string(stamp.mtime)},
            {std::string(kSoftwareKey), std::string(kSoftware)},
            {std::string(kColourKey), std::string(kColour)},
        };
        const std::vector<std::uint8_t> bytes = imaging::encodePng(imaging::Bitmap(1, 1, 0x00000000u), text);
        return writeEntry(mRoot / "fail" / "tessaly", thumbnailCacheName(uri), bytes);
    } catch (...) {
        return false;
    }
}

}  // namespace tessaly::browse

#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "browse/thumbnail.h"
#include "imaging/bitmap.h"

namespace tessaly::browse {

// What a thumbnail was made from: the photo's modification time in whole seconds and its size in bytes.
struct FileStamp {
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of the file at path (links followed); empty when it cannot be read.
[[nodiscard]] std::optional<FileStamp> readFileStamp(const std::string& path) noexcept;

// The cache file name of a file URI: the lower-case hex MD5 of the URI's bytes, then ".png".
[[nodiscard]] std::string thumbnailCacheName(std::string_view uri);

// The thumbnail cache root for the given values of XDG_CACHE_HOME and HOME (either may be null):
// $XDG_CACHE_HOME/thumbnails when that is absolute, else $HOME/.cache/thumbnails; empty (no caching) when
// neither gives an absolute folder.
[[nodiscard]] std::filesystem::path thumbnailRootFor(const char* xdgCacheHome, const char* home);

// The picture of a cache entry's bytes as the list shows it: when the entry is a PNG within the cache's limits
// whose Thumb::URI is uri and whose Thumb::MTime (and Thumb::Size, if present) match stamp, its picture reduced
// to fit bound x bound and laid over white; otherwise empty. Never throws.
[[nodiscard]] std::optional<imaging::Bitmap> thumbnailFromEntry(std::span<const std::uint8_t> bytes,
                                                                const std::string& uri,
                                                                const FileStamp& stamp,
                                                                int bound = kThumbnailSize) noexcept;

// Thumbnails shared with every desktop program through the freedesktop.org cache: large/ (256 px) and normal/
// (128 px) entries named by the MD5 of the photo's URI and valid while their Thumb::URI and Thumb::MTime match
// the photo, and fail/tessaly/ entries for photos that gave no thumbnail. The cache only saves time: whatever is
// wrong with it (unreadable, corrupt or hostile entries, an unwritable folder) reads as absent or is reported as
// not written, and nothing throws. Safe to use from several threads at once: it holds no state besides its root.
class ThumbnailCache {
   public:
    // Entries larger than this are not read, and their pictures over kMaxEntrySide on a side are not decoded.
    static constexpr std::uint64_t kMaxEntryBytes = 4 * 1024 * 1024;
    static constexpr std::uint32_t kMaxEntrySide = 1024;
    // The sides of the boxes that normal/ and large/ entries fit.
    static constexpr int kNormalSize = 128;
    static constexpr int kLargeSize = 256;

    // Which of the standard's sizes serves a list picture that fits bound x bound: normal/ for the list's own
    // 130-pixel box (two pixels short of it, and a quarter of large/'s pixels to read and write), large/ for a
    // denser screen's larger box.
    enum class Flavor { Normal, Large };
    [[nodiscard]] static Flavor flavorFor(int bound) {
        return bound <= kThumbnailSize ? Flavor::Normal : Flavor::Large;
    }
    [[nodiscard]] static int sizeOf(Flavor flavor) { return flavor == Flavor::Normal ? kNormalSize : kLargeSize; }

    // root: the "thumbnails" folder; an empty path turns the cache off.
    explicit ThumbnailCache(std::filesystem::path root);

    // thumbnailRootFor the environment of this process.
    [[nodiscard]] static std::filesystem::path defaultRoot();

    [[nodiscard]] const std::filesystem::path& root() const { return mRoot; }

    struct Lookup {
        // A valid entry reduced to fit bound x bound, its transparency laid over white; empty when none is valid.
        std::optional<imaging::Bitmap> picture;
        // No valid entry, but a failure entry for this very stamp: making a thumbnail failed before and would
        // fail again until the file changes.
        bool failedBefore = false;
    };

    // The cached thumbnail of the photo at path (made absolute against the current folder when it is not): for
    // the list's own box normal/ first, then large/; for a larger box large/ only, as a normal/ entry would have
    // to be enlarged.
    [[nodiscard]] Lookup find(const std::string& path,
                              const FileStamp& stamp,
                              int bound = kThumbnailSize) const noexcept;

    // Writes the photo's entry in large/ (or normal/) from picture (reduced here when it exceeds 256 x 256, or
    // 128 x 128), with its URI, stamp and MIME type. False when nothing was written: no cache, an empty picture,
    // a photo inside the cache itself, or a file system error.
    bool store(const std::string& path,
               const FileStamp& stamp,
               const imaging::Bitmap& picture,
               std::string_view mimeType = "image/jpeg",
               Flavor flavor = Flavor::Large) const noexcept;

    // Writes the failure entry of the photo at path. False when nothing was written.
    bool storeFailure(const std::string& path, const FileStamp& stamp) const noexcept;

   private:
    std::filesystem::path mRoot;
};

}  // namespace tessaly::browse

#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "imaging/rect.h"

namespace tessaly::imaging {

// A photo file as it was read: enough to tell later whether it is still the same file. The hash is XXH3 (64 bits)
// of the file's bytes; an empty stamp (size 0, hash 0) is a photo of unknown origin.
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0;  // modification time, nanoseconds since the epoch
    std::uint64_t hash = 0;

    [[nodiscard]] bool isKnown() const { return size != 0 || hash != 0; }
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The stamp of bytes read from a file whose size and modification time were taken with them.
[[nodiscard]] FileStamp stampOfBytes(std::span<const std::uint8_t> bytes, std::int64_t modifiedNs);
// Reads the file and stamps it; throws std::runtime_error naming the path when it cannot be read.
[[nodiscard]] FileStamp stampFile(const std::filesystem::path& path);
// The modification time of a file in nanoseconds; throws std::runtime_error when it cannot be read.
[[nodiscard]] std::int64_t modificationTimeNs(const std::filesystem::path& path);

// One edit made to a placed photo, in the trimming dialog's terms. Replaying a slot's edits in order on the photo
// decoded from its file gives the slot's pixels and crop again.
enum class PhotoEditKind {
    TurnClockwise,
    TurnCounterClockwise,
    MirrorHorizontal,
    MirrorVertical,
    Brighter,
    Darker,
    Revert,  // back to the photo as decoded from its file
    Crop,    // the crop handed back when the dialog closed with OK
};

struct PhotoEdit {
    PhotoEditKind kind = PhotoEditKind::Revert;
    Rect crop;  // Crop only

    friend bool operator==(const PhotoEdit&, const PhotoEdit&) = default;
};

using PhotoEdits = std::vector<PhotoEdit>;

// Where a slot's pixels came from: the file as it was decoded and the edits made to it since, oldest first, and the
// faces found in it when it was placed (in the photo as decoded, camera orientation applied, before any edit).
struct PhotoHistory {
    FileStamp source;
    PhotoEdits edits;
    std::vector<Rect> faces;

    friend bool operator==(const PhotoHistory&, const PhotoHistory&) = default;
};

}  // namespace tessaly::imaging

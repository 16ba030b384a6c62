#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "imaging/bitmap.h"
#include "imaging/photo_history.h"

namespace tessaly::compose {

class CompositionCanvas;

// A photo file decoded for a slot, or why it could not be.
struct DecodedPhotoFile {
    imaging::Bitmap photo;
    imaging::FileStamp stamp;
    bool failed = false;
    bool outOfMemory = false;  // failed for want of memory (std::bad_alloc)
    std::string error;         // the exception's text when failed
};

// Decodes the files side by side on all cores: they are independent until placed. Each file is stamped before it
// is decoded, so a file rewritten meanwhile no longer matches its stamp when the composition is reopened. A file
// that cannot be read fails alone; the others are still decoded.
[[nodiscard]] std::vector<DecodedPhotoFile> decodePhotoFiles(const std::vector<std::string>& paths);

// The index of the first photo that failed to decode, if any.
[[nodiscard]] std::optional<std::size_t> firstFailedPhoto(const std::vector<DecodedPhotoFile>& decoded);

// Places decoded photos into their slots, targets[i] = (slot, file name) for decoded[i], in order: each is
// selected, takes its photo with the centred cover crop, and the selection moves on to the next slot. All or
// nothing: when a photo is under its slot's minimum size no slot changes and the index of the first such photo is
// returned (the caller shows kTooSmallMessage); nullopt when every photo is placed. The photos must have decoded
// (firstFailedPhoto); they are moved from.
[[nodiscard]] std::optional<std::size_t> placePhotos(CompositionCanvas& canvas,
                                                     const std::vector<std::pair<int, std::string>>& targets,
                                                     std::vector<DecodedPhotoFile>& decoded);

}  // namespace tessaly::compose

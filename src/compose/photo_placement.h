#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "compose/composition_canvas.h"
#include "imaging/bitmap.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::compose {

// How a photo placed into a slot is first framed: by the centred cover crop, or by the crop of that size that keeps
// the most faces found in it whole (faces::faceKeepingCrop; the centred one when it finds none).
enum class FirstFraming { Centred, KeepFaces };

// A photo file decoded for a slot, or why it could not be.
struct DecodedPhotoFile {
    imaging::Bitmap photo;             // the whole photo, when no slot was given
    imaging::PhotoSize size;           // the whole photo's size
    SourceBytes bytes;                 // the file's bytes the photo was decoded from
    imaging::Bitmap picture;           // the slot picture for its first crop, when the slot was given and it fits
    imaging::Rect crop;                // that crop, in the whole photo
    std::vector<imaging::Rect> faces;  // found in the photo as shown (FirstFraming::KeepFaces), in its pixels
    imaging::FileStamp stamp;          // of those bytes
    bool failed = false;
    bool outOfMemory = false;  // failed for want of memory (std::bad_alloc)
    std::string error;         // the exception's text when failed
};

// Decodes the files side by side on all cores: they are independent until placed. Each file is read once: its
// bytes are stamped (with the modification time taken before them, so a file rewritten meanwhile no longer
// matches its stamp when the composition is reopened), decoded and kept for the slot. A file that cannot be read
// fails alone; the others are still decoded. With slotBounds (one per path, the bounds of the slot each goes to),
// each photo is made straight into its slot picture (imaging::decodeSlotPicture), without the whole photo where its
// format allows, for the crop framing chooses (with KeepFaces, the faces are looked for first, on a reduced decode);
// a photo under its slot's minimum size gets its size only, and placePhotos refuses it.
[[nodiscard]] std::vector<DecodedPhotoFile> decodePhotoFiles(const std::vector<std::string>& paths,
                                                             const std::vector<imaging::Rect>& slotBounds = {},
                                                             FirstFraming framing = FirstFraming::Centred);

// The index of the first photo that failed to decode, if any.
[[nodiscard]] std::optional<std::size_t> firstFailedPhoto(const std::vector<DecodedPhotoFile>& decoded);

// Places decoded photos into their slots, targets[i] = (slot, file name) for decoded[i], in order: each is
// selected, takes its photo with the crop it was decoded for (a crop other than the centred cover crop is recorded
// as the slot's first edit, so the slot is made again the same way whatever the framing later), and the selection
// moves on to the next slot. All or
// nothing: when a photo is under its slot's minimum size no slot changes and the index of the first such photo is
// returned (the caller shows kTooSmallMessage); nullopt when every photo is placed. The photos must have decoded
// (firstFailedPhoto); they are moved from. A photo with its bytes leaves the slot keeping the bytes and its
// picture, not the photo.
[[nodiscard]] std::optional<std::size_t> placePhotos(CompositionCanvas& canvas,
                                                     const std::vector<std::pair<int, std::string>>& targets,
                                                     std::vector<DecodedPhotoFile>& decoded);

}  // namespace tessaly::compose

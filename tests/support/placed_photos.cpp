/*
 * Drives a Composition the way the user interface does, without files: it places a bitmap from
 * memory, and it trims a slot through a TrimSession whose result goes back through applyTrim.
 */
#include "support/placed_photos.h"

#include <utility>
#include <vector>

namespace tessaly::testing {

bool placeInMemory(composition::Composition& composition, int slot, imaging::Bitmap photo, const std::string& name) {
    std::vector<compose::DecodedPhotoFile> decoded(1);
    // The size is read before the photo is moved out.
    decoded[0].size = {photo.width(), photo.height()};
    decoded[0].photo = std::move(photo);
    return composition.place({{slot, name}}, std::move(decoded)).placed();
}

void trimSlot(composition::Composition& composition,
              int index,
              const std::function<void(edit::TrimSession&)>& presses) {
    const compose::PhotoSlot& slot = composition.slot(index);
    const imaging::Rect minimum = composition.minimumPhotoSize(index);
    // The session starts from the photo the canvas shows in that slot and the slot's current crop,
    // with the composition's minimum size passed as floats.
    edit::TrimSession session(composition.canvas().slotPhoto(index),
                              slot.cropRect,
                              static_cast<float>(minimum.width()),
                              static_cast<float>(minimum.height()),
                              slot.fileName);
    session.setSourceBytes(slot.sourceBytes);
    presses(session);
    composition.applyTrim(index, session.cropRect(), session.photo(), session.editsMade());
}

}  // namespace tessaly::testing

#include "document/edit_replay.h"

#include <utility>

#include "document/composition_document.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/rect_fitting.h"

namespace tessaly::document {

ReplayedPhoto replayEdits(imaging::Bitmap decoded, const imaging::PhotoEdits& edits, const imaging::Rect& slotBounds) {
    imaging::EditedPhoto edited = imaging::replayPhotoEdits(std::move(decoded), edits);
    ReplayedPhoto result{std::move(edited.photo), {}};
    const imaging::Bitmap& photo = result.photo;
    const imaging::Rect whole{0, 0, photo.width(), photo.height()};
    result.crop = edited.crop ? *edited.crop : imaging::coverFitRect(slotBounds, whole);
    const imaging::Rect& c = result.crop;
    if (c.isEmpty() || c.left < 0 || c.top < 0 || c.right > photo.width() || c.bottom > photo.height()) {
        throw DocumentError(kDocumentDamagedMessage);
    }
    return result;
}

}  // namespace tessaly::document

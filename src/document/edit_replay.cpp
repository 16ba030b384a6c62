#include "document/edit_replay.h"

#include <utility>

#include "compose/composition_canvas.h"
#include "document/composition_document.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/rect_fitting.h"

namespace tessaly::document {

ReplayedSlot replayEdits(imaging::Bitmap decoded, const imaging::PhotoEdits& edits, const imaging::Rect& slotBounds) {
    const imaging::PhotoEditPlan plan = imaging::planPhotoEdits(edits);
    ReplayedSlot result{imaging::editedSize(decoded, plan), {}, {}};
    const imaging::PhotoSize& size = result.photoSize;
    result.crop = plan.crop ? *plan.crop : imaging::coverFitRect(slotBounds, {0, 0, size.width, size.height});
    const imaging::Rect& c = result.crop;
    if (c.isEmpty() || c.left < 0 || c.top < 0 || c.right > size.width || c.bottom > size.height) {
        throw DocumentError(kDocumentDamagedMessage);
    }
    result.picture = compose::editedSlotPicture(std::move(decoded), plan, c, slotBounds);
    return result;
}

}  // namespace tessaly::document

#include "document/edit_replay.h"

#include <utility>

#include "document/composition_document.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/rect_fitting.h"
#include "imaging/slot_picture.h"

namespace tessaly::document {

namespace {

// Thrown from the crop choice, before any pixel is decoded, for a photo too small to have been placed.
struct NotPlaceable {};

}  // namespace

std::optional<ReplayedSlot> replayEdits(const std::vector<std::uint8_t>& bytes,
                                        const imaging::PhotoEdits& edits,
                                        const imaging::Rect& slotBounds) {
    const imaging::PhotoEditPlan plan = imaging::planPhotoEdits(edits);
    const auto cropFor = [&](imaging::PhotoSize size) {
        // The photo was placed, so as decoded it covered at least half of its slot each way.
        const bool turned = imaging::orientationSwapsSides(plan.orientation);
        const imaging::PhotoSize decoded = turned ? imaging::PhotoSize{size.height, size.width} : size;
        if (decoded.width < slotBounds.width() / 2 || decoded.height < slotBounds.height() / 2) {
            throw NotPlaceable{};
        }
        const imaging::Rect c =
            plan.crop ? *plan.crop : imaging::coverFitRect(slotBounds, {0, 0, size.width, size.height});
        if (c.isEmpty() || c.left < 0 || c.top < 0 || c.right > size.width || c.bottom > size.height) {
            throw DocumentError(compose::kDocumentDamagedMessage);
        }
        return c;
    };
    try {
        imaging::SlotPicture made =
            imaging::decodeSlotPicture(bytes, plan, cropFor, slotBounds.width(), slotBounds.height());
        return ReplayedSlot{made.photoSize, made.crop, std::move(made.picture)};
    } catch (const NotPlaceable&) {
        return std::nullopt;
    }
}

}  // namespace tessaly::document

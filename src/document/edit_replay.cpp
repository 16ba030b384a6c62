#include "document/edit_replay.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "document/composition_document.h"
#include "edit/brightness.h"
#include "imaging/quarter_turns.h"
#include "imaging/rect_fitting.h"

namespace tessaly::document {

ReplayedPhoto replayEdits(imaging::Bitmap decoded, const imaging::PhotoEdits& edits, const imaging::Rect& slotBounds) {
    using Kind = imaging::PhotoEditKind;
    const auto lastRevert =
        std::find_if(edits.rbegin(), edits.rend(), [](const imaging::PhotoEdit& e) { return e.kind == Kind::Revert; });
    ReplayedPhoto result{std::move(decoded), {}};
    imaging::Bitmap& photo = result.photo;
    std::optional<imaging::Rect> crop;
    for (auto it = lastRevert.base(); it != edits.end(); ++it) {
        switch (it->kind) {
            case Kind::TurnClockwise:
                photo = imaging::rotatedClockwise(photo);
                crop.reset();  // a crop of the unturned photo; the dialog records the new one on OK
                break;
            case Kind::TurnCounterClockwise:
                photo = imaging::rotatedCounterClockwise(photo);
                crop.reset();
                break;
            case Kind::MirrorHorizontal:
                imaging::mirrorHorizontallyInPlace(photo);
                break;
            case Kind::MirrorVertical:
                imaging::mirrorVerticallyInPlace(photo);
                break;
            case Kind::Brighter:
                edit::adjustBrightnessInPlace(photo, edit::kBrighter);
                break;
            case Kind::Darker:
                edit::adjustBrightnessInPlace(photo, edit::kDarker);
                break;
            case Kind::Revert:
                break;
            case Kind::Crop:
                crop = it->crop;
                break;
        }
    }
    const imaging::Rect whole{0, 0, photo.width(), photo.height()};
    result.crop = crop ? *crop : imaging::coverFitRect(slotBounds, whole);
    const imaging::Rect& c = result.crop;
    if (c.isEmpty() || c.left < 0 || c.top < 0 || c.right > photo.width() || c.bottom > photo.height()) {
        throw DocumentError(kDocumentDamagedMessage);
    }
    return result;
}

}  // namespace tessaly::document

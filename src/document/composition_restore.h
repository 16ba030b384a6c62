#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "compose/composition_canvas.h"
#include "document/composition_document.h"
#include "imaging/bitmap.h"

namespace tessaly::document {

// One slot brought back from its unchanged file: what the slot keeps (the file's bytes, the edited photo's size
// and its slot picture; the photo itself, decoded and edited to make the picture, is let go) and its crop.
struct RestoredSlot {
    compose::KeptPhoto kept;
    imaging::Rect crop;
    std::string path;
    imaging::PhotoHistory history;
};

// A composition ready to be laid on a canvas: everything that reads files or computes pixels is done.
struct RestoredComposition {
    int layoutPhotoCount = 0;
    std::vector<std::optional<RestoredSlot>> restoredSlots;
    std::optional<int> selectedSlot;
    // The photos that moved, changed or vanished since the document was written; their slots stay empty.
    std::vector<std::string> missingPhotos;
};

// Decodes every recorded photo whose file still has its stamp (side by side on all cores), replays its edits and
// reduces it to its slot picture, one photo per core at a time.
// A file that is gone, unreadable or different leaves its slot empty and is named in missingPhotos. Throws
// DocumentError when an edit list cannot be replayed on its photo (a document no trimming wrote). Pure: no canvas
// is touched, so it runs on a worker.
[[nodiscard]] RestoredComposition restoreComposition(const CompositionDocument& document);

// Lays a restored composition on the canvas: the layout (every slot and photo before it discarded), the slots,
// the selection. Quick; the UI thread calls it.
void applyRestored(compose::CompositionCanvas& canvas, RestoredComposition restored);

// compose::kPhotosNotRestoredMessage followed by the names, one a line; empty when nothing is missing.
[[nodiscard]] std::string missingPhotosMessage(const std::vector<std::string>& missingPhotos);

}  // namespace tessaly::document

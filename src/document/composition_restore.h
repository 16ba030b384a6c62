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
    // The document's history, as it was written.
    std::vector<HistoryStep> undoSteps;
    std::vector<HistoryStep> redoSteps;
};

// The bytes of a photo already in memory (a slot's), which a slot recorded with the same path and stamp takes instead
// of reading its file again.
struct KnownPhoto {
    std::string path;
    imaging::FileStamp stamp;
    compose::SourceBytes bytes;
};

// Slots of a layout brought back from their records, as restoreComposition brings every slot back: records[i] is
// for slot indices[i] of the layout with that photo count. Each photo is taken from `known` when there, else read
// from its file, which must still hold the recorded bytes; it is decoded, its edits replayed and its slot picture
// made, side by side on all cores. A photo that is gone, unreadable or different gives nullopt and is named in
// missing. Throws DocumentError when an edit list cannot be replayed on its photo. Pure: it runs on a worker.
[[nodiscard]] std::vector<std::optional<RestoredSlot>> restoreSlots(int layoutPhotoCount,
                                                                    const std::vector<int>& indices,
                                                                    const std::vector<SlotRecord>& records,
                                                                    const std::vector<KnownPhoto>& known,
                                                                    std::vector<std::string>& missing);

// Every recorded photo of the document brought back (restoreSlots), and its history. Throws DocumentError for a
// layout or selection no composition has. Pure: no canvas is touched, so it runs on a worker.
[[nodiscard]] RestoredComposition restoreComposition(const CompositionDocument& document);

// Lays a restored composition on the canvas: the layout (every slot and photo before it discarded), the slots,
// the selection. Quick; the UI thread calls it.
void applyRestored(compose::CompositionCanvas& canvas, RestoredComposition restored);

// compose::kPhotosNotRestoredMessage followed by the names, one a line; empty when nothing is missing.
[[nodiscard]] std::string missingPhotosMessage(const std::vector<std::string>& missingPhotos);

}  // namespace tessaly::document

#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "compose/photo_placement.h"
#include "document/composition_document.h"
#include "document/composition_restore.h"
#include "imaging/bitmap.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"
#include "order/order_request.h"

namespace tessaly::composition {

// What a change did, for whoever keeps the composition (the autosave) or records it.
enum class Change {
    Layout,     // a layout chosen: every slot and photo before it discarded
    Selection,  // another slot selected
    Photos,     // photos placed, swapped or trimmed
    Opened,     // another composition opened in place of this one
    Cleared,    // the slots emptied once the print was ordered
};

// The slots an undo or a redo brings back, to be made (makeSlots, pure, on a worker) before it is applied.
struct SlotsToMake {
    int layoutPhotoCount = 0;
    std::vector<int> indices;                   // of the slots that get a photo
    std::vector<document::SlotRecord> records;  // what each of them gets
    std::vector<document::KnownPhoto> known;    // the photos in the slots now, whose bytes need no reading
};

// Those slots made: their photos, or nullopt for one that could not be brought back (named in missing).
struct MadeSlots {
    std::vector<std::optional<document::RestoredSlot>> photos;  // in the order of SlotsToMake::indices
    std::vector<std::string> missing;
};

// Makes the slots (document::restoreSlots). Throws document::DocumentError for edits no photo of them takes.
[[nodiscard]] MadeSlots makeSlots(const SlotsToMake& work);

// Why placing stopped: the first photo, in the order given, that could not be placed.
struct PlaceOutcome {
    enum class Kind { Placed, Unreadable, TooSmall };
    Kind kind = Kind::Placed;
    std::size_t index = 0;     // of that photo among the targets
    std::string reason;        // Unreadable: the decoder's text
    bool outOfMemory = false;  // Unreadable for want of memory
    [[nodiscard]] bool placed() const { return kind == Kind::Placed; }
};

// The composition the user makes: the one place where it changes, for the window and the command line alike.
//
// It owns the canvas (the layout, the slots with their photos, the selection) and makes every change a user can make
// to it: choose a layout, select a slot, place photos, swap two slots' photos, take a trimming result, open a saved
// composition, empty the slots after an order. Each change ends in one call of the listener, whatever number of
// slots it touched. Its queries are what the faces need: the selection, whether it has photos or is complete, the
// print, the order request and its document.
//
// Work that reads files or makes pixels runs before the change, pure, on copies (on a worker in the window):
// compose::decodePhotoFiles for placing, compose::swappedSlotPictures for a swap, compose::trimmedSlotPicture for a
// trimming result, document::restoreComposition for opening. The changes themselves are quick.
class Composition {
   public:
    using Listener = std::function<void(Change)>;

    Composition() = default;
    Composition(const Composition&) = delete;
    Composition& operator=(const Composition&) = delete;

    // Each listener is told after every change, in the order they were added. The returned number takes it away.
    int addListener(Listener listener);
    void removeListener(int id);
    // Told of each slot and selection change as it happens, for a view to repaint just that.
    void setCanvasObserver(compose::CanvasObserver* observer) { mCanvas.setObserver(observer); }

    // ---------------------------------------------------------------------------------------------- what it is
    [[nodiscard]] const compose::CompositionCanvas& canvas() const { return mCanvas; }
    // The chosen layout; null before one is chosen.
    [[nodiscard]] const compose::Layout* layout() const;
    [[nodiscard]] std::optional<int> selectedSlot() const { return mCanvas.selectedSlot(); }
    [[nodiscard]] const compose::PhotoSlot& slot(int index) const { return mCanvas.slot(index); }
    [[nodiscard]] int slotCount() const { return static_cast<int>(mCanvas.slotList().size()); }
    // Some slot holds a photo: there is work to keep, and choosing a layout or opening another composition would
    // discard it.
    [[nodiscard]] bool hasPhotos() const;
    // Every slot holds a photo: the print can be ordered.
    [[nodiscard]] bool isComplete() const { return mCanvas.allSlotsFilled(); }
    // Some slot's crop is smaller than its slot: the print enlarges it.
    [[nodiscard]] bool printEnlargesAnySlot() const;
    // The smallest photo slot `index` takes (half the slot each way), as the trimming frame's smallest.
    [[nodiscard]] imaging::Rect minimumPhotoSize(int index) const { return mCanvas.minimumPhotoSize(index); }
    // Where files dropped onto slot `slot` (or beside the slots: -1) go, as compose::dropTargets.
    [[nodiscard]] std::vector<std::pair<int, std::string>> dropTargets(int slot,
                                                                       const std::vector<std::string>& files) const;
    // The bounds of each target's slot, for decoding its photo straight into its slot picture.
    [[nodiscard]] std::vector<imaging::Rect> slotBoundsOf(
        const std::vector<std::pair<int, std::string>>& targets) const;

    // The 2100 x 1500 print.
    [[nodiscard]] imaging::Bitmap print() const { return mCanvas.flattenCanvas(); }
    // The document of the composition, its history included; none before a layout is chosen.
    [[nodiscard]] std::optional<document::CompositionDocument> document() const;
    // Its text (writeDocument); empty before a layout is chosen.
    [[nodiscard]] std::string documentText() const;
    // The order of this composition: `request` (who orders, how many, the codes) with the print, the layout and the
    // document of its slots (no history) filled in.
    [[nodiscard]] order::OrderRequest orderRequest(order::OrderRequest request = {}) const;

    // ---------------------------------------------------------------------------------------------- changes
    // Discards every slot and photo, lays out the layout's slots and selects the first.
    void chooseLayout(const compose::Layout& layout);
    void selectSlot(int index);
    // Places decoded photos (compose::decodePhotoFiles of the targets' paths and slotBoundsOf) into their slots,
    // targets[i] = (slot, path) for decoded[i]: all of them, each selected in turn and the selection moved on past
    // it, or none, when a photo could not be read or is under its slot's minimum size; the outcome names the first
    // such photo in the order given.
    PlaceOutcome place(const std::vector<std::pair<int, std::string>>& targets,
                       std::vector<compose::DecodedPhotoFile> decoded);
    // The photos of slots from and to change places (compose::CompositionCanvas::swapSlotPhotos), with the pictures
    // compose::swappedSlotPictures made of the two slots.
    compose::PlaceResult swap(int from, int to, compose::SwapPictures pictures);
    // What the trimming dialog hands back on OK for slot index: the crop, the edited photo and the edits that made it
    // from the slot's, and (for a slot keeping its file's bytes) its new picture from compose::trimmedSlotPicture,
    // made now when not given.
    void applyTrim(int index,
                   const imaging::Rect& crop,
                   imaging::Bitmap photo,
                   std::span<const imaging::PhotoEdit> editsMade,
                   imaging::Bitmap picture = {});
    // A composition brought back from its document (document::restoreComposition) in place of this one. Returns the
    // photos that could not be brought back.
    std::vector<std::string> open(document::RestoredComposition restored);
    // The print was ordered: every slot's photo goes; the layout and the selection stay; the history is cleared.
    void clearAfterOrder();

    // ---------------------------------------------------------------------------------------------- history
    [[nodiscard]] bool canUndo() const { return !mUndo.empty(); }
    [[nodiscard]] bool canRedo() const { return !mRedo.empty(); }
    [[nodiscard]] std::size_t undoCount() const { return mUndo.size(); }
    [[nodiscard]] std::size_t redoCount() const { return mRedo.size(); }
    // What undoing (redoing) the last step needs made first (makeSlots); nothing to make when there is no step.
    [[nodiscard]] SlotsToMake undoWork() const;
    [[nodiscard]] SlotsToMake redoWork() const;
    // Takes the composition back (forward) by one step, its slots made of undoWork() (redoWork()). Returns the
    // photos that could not be brought back: their slots stay empty. Nothing when there is no step.
    std::vector<std::string> undo(MadeSlots made);
    std::vector<std::string> redo(MadeSlots made);

   private:
    enum class Scope { TouchedSlots, WholeLayout };
    // The document of the canvas alone, before a change.
    [[nodiscard]] std::optional<document::CompositionDocument> snapshot() const;
    // After a change: records its step (from the document before it) and tells the listeners.
    void changedFrom(const std::optional<document::CompositionDocument>& before, Change change, Scope scope);
    void changed(Change change);
    [[nodiscard]] SlotsToMake workFor(const document::HistoryStep& step, bool back) const;
    std::vector<std::string> apply(const document::HistoryStep& step, bool back, MadeSlots made);

    compose::CompositionCanvas mCanvas;
    std::vector<document::HistoryStep> mUndo;
    std::vector<document::HistoryStep> mRedo;
    std::vector<std::pair<int, Listener>> mListeners;
    int mNextListener = 0;
};

}  // namespace tessaly::composition

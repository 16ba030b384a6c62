/*
 * Implements the composition's queries and changes over one canvas, along with its undo and redo
 * history. Each change first snapshots the canvas document, then alters the canvas. changedFrom
 * then compares the before and after documents slot by slot, records the difference as a history
 * step, and tells every listener once. Undo and redo run in two halves: undoWork or redoWork
 * describes the slots to rebuild, the free makeSlots builds them from that description alone, and
 * undo or redo applies the result. The step then moves between the two stacks, and any newly
 * recorded step empties the redo stack.
 */
#include "composition/composition.h"

#include <memory>
#include <stdexcept>
#include <utility>

#include "compose/drop_targets.h"
#include "compose/print_quality.h"

namespace tessaly::composition {

const compose::Layout* Composition::layout() const {
    // The layout is not stored. It is found again from the current slot count, so it is whatever
    // layout has that many photos.
    return mCanvas.hasLayout() ? compose::layoutForPhotoCount(slotCount()) : nullptr;
}

bool Composition::hasPhotos() const {
    return mCanvas.hasLayout() && !mCanvas.allSlotsEmpty();
}

bool Composition::printEnlargesAnySlot() const {
    return compose::anySlotEnlargedOnPrint(mCanvas);
}

std::vector<std::pair<int, std::string>> Composition::dropTargets(int slot,
                                                                  const std::vector<std::string>& files) const {
    return compose::dropTargets(mCanvas, slot, files);
}

// Returns one rectangle per target, in the targets' order, each read from the slot that the
// target's first member names.
std::vector<imaging::Rect> Composition::slotBoundsOf(const std::vector<std::pair<int, std::string>>& targets) const {
    std::vector<imaging::Rect> bounds;
    bounds.reserve(targets.size());
    for (const auto& target : targets) {
        bounds.push_back(mCanvas.slot(target.first).bounds());
    }
    return bounds;
}

// Copies the current undo and redo stacks into the canvas document, so a saved or autosaved file
// carries its history; snapshot leaves them out.
std::optional<document::CompositionDocument> Composition::document() const {
    std::optional<document::CompositionDocument> kept = document::documentOf(mCanvas);
    if (kept) {
        kept->undoSteps = mUndo;
        kept->redoSteps = mRedo;
    }
    return kept;
}

std::optional<document::CompositionDocument> Composition::snapshot() const {
    return document::documentOf(mCanvas);
}

std::string Composition::documentText() const {
    const std::optional<document::CompositionDocument> kept = document();
    return kept ? document::writeDocument(*kept) : std::string();
}

// Fields of request other than the image, the layout count and the document text pass through
// unchanged. Before a layout exists, the document text is empty.
order::OrderRequest Composition::orderRequest(order::OrderRequest request) const {
    request.image = std::make_shared<const imaging::Bitmap>(print());
    request.layout = slotCount();
    // The record of what was ordered: the print's slots, not the steps that led to them (ordering ends them).
    const std::optional<document::CompositionDocument> ordered = snapshot();
    request.compositionDocument = ordered ? document::writeDocument(*ordered) : std::string();
    return request;
}

void Composition::chooseLayout(const compose::Layout& layout) {
    // The snapshot must come before applyLayout. WholeLayout scope then puts every slot of both
    // documents into the step, so undo can bring back photos the new layout discarded.
    const std::optional<document::CompositionDocument> before = snapshot();
    mCanvas.applyLayout(compose::paddedSlotRects(layout));
    changedFrom(before, Change::Layout, Scope::WholeLayout);
}

void Composition::selectSlot(int index) {
    // Reselecting the selected slot tells no listener. A selection alone never goes through
    // changedFrom, so it is never recorded as a step.
    if (mCanvas.selectedSlot() == index) {
        return;
    }
    mCanvas.selectSlot(index);
    changed(Change::Selection);
}

PlaceOutcome Composition::place(const std::vector<std::pair<int, std::string>>& targets,
                                std::vector<compose::DecodedPhotoFile> decoded) {
    // Targets and decoded photos pair by index, so a length mismatch is rejected before anything
    // changes.
    if (decoded.size() != targets.size()) {
        throw std::invalid_argument("place: one decoded photo per target");
    }
    // The first photo that cannot go where it is meant to, for whichever reason, is the one the user hears of.
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const compose::DecodedPhotoFile& d = decoded[i];
        if (d.failed) {
            return {PlaceOutcome::Kind::Unreadable, i, d.error, d.outOfMemory};
        }
        // A decoded item counts as made when it has either a picture or a photo, and it must also
        // fit the target slot's minimum size.
        const bool made = !d.picture.isEmpty() || !d.photo.isEmpty();
        if (!made || !mCanvas.fitsSlot(d.size, targets[i].first)) {
            return {PlaceOutcome::Kind::TooSmall, i, {}, false};
        }
    }
    const std::optional<document::CompositionDocument> before = snapshot();
    // When placePhotos reports an index, changedFrom is skipped, so no step is recorded and no
    // listener is told.
    if (const std::optional<std::size_t> tooSmall = compose::placePhotos(mCanvas, targets, decoded)) {
        return {PlaceOutcome::Kind::TooSmall, *tooSmall, {}, false};
    }
    changedFrom(before, Change::Photos, Scope::TouchedSlots);
    // A default PlaceOutcome has kind Placed.
    return {};
}

compose::PlaceResult Composition::swap(int from, int to, compose::SwapPictures pictures) {
    const std::optional<document::CompositionDocument> before = snapshot();
    const compose::PlaceResult result = mCanvas.swapSlotPhotos(from, to, std::move(pictures));
    if (result == compose::PlaceResult::Placed) {
        // Swapping a slot with itself is reported as a selection change. Either way, a step is
        // recorded only if the two documents differ.
        changedFrom(before, from == to ? Change::Selection : Change::Photos, Scope::TouchedSlots);
    }
    return result;
}

void Composition::applyTrim(int index,
                            const imaging::Rect& crop,
                            imaging::Bitmap photo,
                            std::span<const imaging::PhotoEdit> editsMade,
                            imaging::Bitmap picture) {
    // TouchedSlots scope keeps only the slot records that differ, so a trim normally records just
    // the trimmed slot.
    const std::optional<document::CompositionDocument> before = snapshot();
    mCanvas.setSlotCropAndPhoto(index, crop, std::move(photo), editsMade, std::move(picture));
    changedFrom(before, Change::Photos, Scope::TouchedSlots);
}

std::vector<std::string> Composition::open(document::RestoredComposition restored) {
    // Copied because restored is moved into the canvas below.
    std::vector<std::string> missing = restored.missingPhotos;
    // The opened composition's own history comes with it: it is how that composition came to be.
    mUndo = std::move(restored.undoSteps);
    mRedo = std::move(restored.redoSteps);
    document::applyRestored(mCanvas, std::move(restored));
    changed(Change::Opened);
    return missing;
}

void Composition::clearAfterOrder() {
    // Empties every slot and both stacks, and reports Cleared without recording a step.
    mCanvas.clearSlots();
    mUndo.clear();
    mRedo.clear();
    changed(Change::Cleared);
}

void Composition::changedFrom(const std::optional<document::CompositionDocument>& before, Change change, Scope scope) {
    const std::optional<document::CompositionDocument> after = snapshot();
    // The first layout chosen has nothing to go back to.
    if (before && after) {
        document::HistoryStep step;
        step.layoutBefore = before->layoutPhotoCount;
        step.layoutAfter = after->layoutPhotoCount;
        step.selectedBefore = before->selectedSlot;
        step.selectedAfter = after->selectedSlot;
        // A changed photo count, or WholeLayout scope, records every slot on both sides. Otherwise
        // only slots whose records differ, or that exist on one side only, are recorded. For
        // example, with 4 slots before and after and only slot 2 changed, before and after each
        // hold just index 2.
        const bool whole = scope == Scope::WholeLayout || before->layoutPhotoCount != after->layoutPhotoCount;
        for (std::size_t i = 0; i < before->slotRecords.size(); ++i) {
            if (whole || i >= after->slotRecords.size() || before->slotRecords[i] != after->slotRecords[i]) {
                step.before.push_back({static_cast<int>(i), before->slotRecords[i]});
            }
        }
        for (std::size_t i = 0; i < after->slotRecords.size(); ++i) {
            if (whole || i >= before->slotRecords.size() || before->slotRecords[i] != after->slotRecords[i]) {
                step.after.push_back({static_cast<int>(i), after->slotRecords[i]});
            }
        }
        // A change that altered no record is dropped and keeps the redo stack. A recorded step
        // empties redo, and the oldest step is erased once the stack exceeds kMaxHistorySteps.
        if (!step.before.empty() || !step.after.empty()) {
            mUndo.push_back(std::move(step));
            mRedo.clear();
            if (mUndo.size() > document::kMaxHistorySteps) {
                mUndo.erase(mUndo.begin());
            }
        }
    }
    // Listeners are told whether or not a step was recorded.
    changed(change);
}

SlotsToMake Composition::undoWork() const {
    return mUndo.empty() ? SlotsToMake{} : workFor(mUndo.back(), true);
}

SlotsToMake Composition::redoWork() const {
    return mRedo.empty() ? SlotsToMake{} : workFor(mRedo.back(), false);
}

SlotsToMake Composition::workFor(const document::HistoryStep& step, bool back) const {
    SlotsToMake work;
    work.layoutPhotoCount = back ? step.layoutBefore : step.layoutAfter;
    // A state without a record means its slot will end up empty and needs nothing made. Indices
    // and records are listed in the step's order, which apply follows when it consumes the made
    // photos.
    for (const document::SlotState& state : back ? step.before : step.after) {
        if (state.record) {
            work.indices.push_back(state.index);
            work.records.push_back(*state.record);
        }
    }
    // Lists each current slot that is remade from its bytes, so makeSlots can reuse those bytes
    // rather than read the file again.
    for (const compose::PhotoSlot& slot : mCanvas.slotList()) {
        if (slot.remadeFromBytes()) {
            work.known.push_back({slot.fileName, slot.history.source, slot.sourceBytes});
        }
    }
    return work;
}

// Depends only on its argument, so it can run away from the composition. With no slot to fill, it
// returns no photos and no missing names.
MadeSlots makeSlots(const SlotsToMake& work) {
    MadeSlots made;
    if (work.indices.empty()) {
        return made;
    }
    made.photos = document::restoreSlots(work.layoutPhotoCount, work.indices, work.records, work.known, made.missing);
    return made;
}

std::vector<std::string> Composition::undo(MadeSlots made) {
    if (mUndo.empty()) {
        return {};
    }
    // The step moves to the redo stack even when some photos are missing, so it can still be
    // redone.
    document::HistoryStep step = std::move(mUndo.back());
    mUndo.pop_back();
    std::vector<std::string> missing = apply(step, true, std::move(made));
    mRedo.push_back(std::move(step));
    return missing;
}

std::vector<std::string> Composition::redo(MadeSlots made) {
    if (mRedo.empty()) {
        return {};
    }
    document::HistoryStep step = std::move(mRedo.back());
    mRedo.pop_back();
    std::vector<std::string> missing = apply(step, false, std::move(made));
    mUndo.push_back(std::move(step));
    return missing;
}

std::vector<std::string> Composition::apply(const document::HistoryStep& step, bool back, MadeSlots made) {
    const int layoutCount = back ? step.layoutBefore : step.layoutAfter;
    // A count that matches no layout throws before the canvas changes.
    const compose::Layout* layout = compose::layoutForPhotoCount(layoutCount);
    if (layout == nullptr) {
        throw std::invalid_argument("a history step of no layout");
    }
    // The layout is reapplied only when it differs from the current one. Slots the step does not
    // name then stay as applyLayout leaves them.
    const bool otherLayout = this->layout() != layout;
    if (otherLayout) {
        mCanvas.applyLayout(compose::paddedSlotRects(*layout));
    }
    std::size_t next = 0;
    // Made photos are taken in order, and only by states that have a record. An index outside the
    // slots is skipped without taking one, and a record whose photo is nullopt, or that has none
    // left, empties its slot.
    for (const document::SlotState& state : back ? step.before : step.after) {
        if (state.index < 0 || state.index >= slotCount()) {
            continue;
        }
        std::optional<document::RestoredSlot> slot;
        if (state.record && next < made.photos.size()) {
            slot = std::move(made.photos[next++]);
        }
        if (slot) {
            mCanvas.restoreSlot(
                state.index, std::move(slot->kept), slot->crop, std::move(slot->path), std::move(slot->history));
        } else {
            mCanvas.clearSlot(state.index);
        }
    }
    const std::optional<int> selected = back ? step.selectedBefore : step.selectedAfter;
    // The step's selection is restored only when it names an existing slot.
    if (selected && *selected >= 0 && *selected < slotCount()) {
        mCanvas.selectSlot(*selected);
    }
    // Applying a step records no new step. Layout is reported only when the layout itself changed.
    changed(otherLayout ? Change::Layout : Change::Photos);
    return std::move(made.missing);
}

int Composition::addListener(Listener listener) {
    // Ids come from a counter that only increases, starting at 1.
    mListeners.emplace_back(++mNextListener, std::move(listener));
    return mNextListener;
}

void Composition::removeListener(int id) {
    // An id that matches no entry removes nothing.
    std::erase_if(mListeners, [id](const auto& entry) { return entry.first == id; });
}

void Composition::changed(Change change) {
    // A copy: a listener may add or take away listeners.
    const std::vector<std::pair<int, Listener>> listeners = mListeners;
    // A listener removed during this loop is still called for this change, and one added during it
    // is not.
    for (const auto& [id, listener] : listeners) {
        listener(change);
    }
}

}  // namespace tessaly::composition

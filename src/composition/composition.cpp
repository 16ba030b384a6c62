#include "composition/composition.h"

#include <memory>
#include <stdexcept>

#include "compose/drop_targets.h"
#include "compose/print_quality.h"

namespace tessaly::composition {

const compose::Layout* Composition::layout() const {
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

std::vector<imaging::Rect> Composition::slotBoundsOf(const std::vector<std::pair<int, std::string>>& targets) const {
    std::vector<imaging::Rect> bounds;
    bounds.reserve(targets.size());
    for (const auto& target : targets) {
        bounds.push_back(mCanvas.slot(target.first).bounds());
    }
    return bounds;
}

std::optional<document::CompositionDocument> Composition::document() const {
    return document::documentOf(mCanvas);
}

std::string Composition::documentText() const {
    const std::optional<document::CompositionDocument> kept = document();
    return kept ? document::writeDocument(*kept) : std::string();
}

order::OrderRequest Composition::orderRequest(order::OrderRequest request) const {
    request.image = std::make_shared<const imaging::Bitmap>(print());
    request.layout = slotCount();
    request.compositionDocument = documentText();
    return request;
}

void Composition::chooseLayout(const compose::Layout& layout) {
    mCanvas.applyLayout(compose::paddedSlotRects(layout));
    changed(Change::Layout);
}

void Composition::selectSlot(int index) {
    if (mCanvas.selectedSlot() == index) {
        return;
    }
    mCanvas.selectSlot(index);
    changed(Change::Selection);
}

PlaceOutcome Composition::place(const std::vector<std::pair<int, std::string>>& targets,
                                std::vector<compose::DecodedPhotoFile> decoded) {
    if (decoded.size() != targets.size()) {
        throw std::invalid_argument("place: one decoded photo per target");
    }
    // The first photo that cannot go where it is meant to, for whichever reason, is the one the user hears of.
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        const compose::DecodedPhotoFile& d = decoded[i];
        if (d.failed) {
            return {PlaceOutcome::Kind::Unreadable, i, d.error, d.outOfMemory};
        }
        const bool made = !d.picture.isEmpty() || !d.photo.isEmpty();
        if (!made || !mCanvas.fitsSlot(d.size, targets[i].first)) {
            return {PlaceOutcome::Kind::TooSmall, i, {}, false};
        }
    }
    if (const std::optional<std::size_t> tooSmall = compose::placePhotos(mCanvas, targets, decoded)) {
        return {PlaceOutcome::Kind::TooSmall, *tooSmall, {}, false};
    }
    changed(Change::Photos);
    return {};
}

compose::PlaceResult Composition::swap(int from, int to, compose::SwapPictures pictures) {
    const compose::PlaceResult result = mCanvas.swapSlotPhotos(from, to, std::move(pictures));
    if (result == compose::PlaceResult::Placed) {
        changed(from == to ? Change::Selection : Change::Photos);
    }
    return result;
}

void Composition::applyTrim(int index,
                            const imaging::Rect& crop,
                            imaging::Bitmap photo,
                            std::span<const imaging::PhotoEdit> editsMade,
                            imaging::Bitmap picture) {
    mCanvas.setSlotCropAndPhoto(index, crop, std::move(photo), editsMade, std::move(picture));
    changed(Change::Photos);
}

std::vector<std::string> Composition::open(document::RestoredComposition restored) {
    std::vector<std::string> missing = restored.missingPhotos;
    document::applyRestored(mCanvas, std::move(restored));
    changed(Change::Opened);
    return missing;
}

void Composition::clearAfterOrder() {
    mCanvas.clearSlots();
    changed(Change::Cleared);
}

int Composition::addListener(Listener listener) {
    mListeners.emplace_back(++mNextListener, std::move(listener));
    return mNextListener;
}

void Composition::removeListener(int id) {
    std::erase_if(mListeners, [id](const auto& entry) { return entry.first == id; });
}

void Composition::changed(Change change) {
    // A copy: a listener may add or take away listeners.
    const std::vector<std::pair<int, Listener>> listeners = mListeners;
    for (const auto& [id, listener] : listeners) {
        listener(change);
    }
}

}  // namespace tessaly::composition

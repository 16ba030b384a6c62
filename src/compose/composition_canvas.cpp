#include "composition_canvas.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "imaging/draft_stretch.h"
#include "imaging/parallel_items.h"
#include "imaging/photo_decoder.h"
#include "imaging/rect_fitting.h"

namespace tessaly::compose {

namespace {

std::int32_t roundHalfEven(float value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

bool cropFits(const imaging::Rect& crop, const imaging::Bitmap& photo) {
    return !crop.isEmpty() && crop.left >= 0 && crop.top >= 0 && crop.right <= photo.width() &&
           crop.bottom <= photo.height();
}

}  // namespace

imaging::Rect PhotoSlot::bounds() const {
    return {roundHalfEven(location.left),
            roundHalfEven(location.top),
            roundHalfEven(location.right),
            roundHalfEven(location.bottom)};
}

void CompositionCanvas::applyLayout(const std::array<imaging::Rect, kMaxSlots>& rects) {
    mSlots.clear();
    mSelected.reset();
    for (const imaging::Rect& rect : rects) {
        if (rect.isEmpty()) {
            continue;
        }
        PhotoSlot slot;
        slot.location = imaging::toFloatRect(rect);
        mSlots.push_back(std::move(slot));
    }
    mSlotPrints.assign(mSlots.size(), imaging::Bitmap());
    mHasLayout = true;
    if (mObserver != nullptr) {
        mObserver->layoutApplied();
    }
    if (mChanged) {
        mChanged();
    }
    selectNextSlot();
}

void CompositionCanvas::selectSlot(int index) {
    if (index < 0 || static_cast<std::size_t>(index) >= mSlots.size()) {
        throw std::out_of_range("no slot " + std::to_string(index) + " in a layout of " +
                                std::to_string(mSlots.size()) + " slots");
    }
    if (mSelected == index) {
        return;
    }
    const std::optional<int> previous = mSelected;
    mSelected = index;
    if (mObserver != nullptr) {
        mObserver->selectionChanged(previous, mSelected);
    }
    if (mChanged) {
        mChanged();
    }
}

void CompositionCanvas::selectNextSlot() {
    const int next = mSelected.value_or(-1) + 1;
    if (static_cast<std::size_t>(next) < mSlots.size()) {
        selectSlot(next);
    }
}

std::optional<int> CompositionCanvas::slotAt(int canvasX, int canvasY) const {
    // Later slots lie above earlier ones.
    for (int i = static_cast<int>(mSlots.size()) - 1; i >= 0; --i) {
        if (mSlots[static_cast<std::size_t>(i)].bounds().contains(canvasX, canvasY)) {
            return i;
        }
    }
    return std::nullopt;
}

imaging::Rect CompositionCanvas::minimumPhotoSize(int index) const {
    const imaging::Rect bounds = slot(index).bounds();
    return {0, 0, bounds.width() / 2, bounds.height() / 2};
}

PlaceResult CompositionCanvas::placePhoto(imaging::Bitmap photo,
                                          const std::string& fileName,
                                          const imaging::FileStamp& source) {
    if (!mSelected) {
        return PlaceResult::NoSlotSelected;
    }
    const int index = *mSelected;
    if (photo.isEmpty() || !fitsSlot(photo, index)) {
        return PlaceResult::TooSmall;
    }
    PhotoSlot& target = mSlots[static_cast<std::size_t>(index)];
    const imaging::Rect crop = imaging::coverFitRect(target.bounds(), {0, 0, photo.width(), photo.height()});
    target.photo = std::move(photo);
    target.cropRect = crop;
    target.fileName = fileName;
    target.history = {source, {}};
    slotContentChanged(index);
    selectNextSlot();
    return PlaceResult::Placed;
}

bool CompositionCanvas::fitsSlot(const imaging::Bitmap& photo, int index) const {
    const imaging::Rect minimum = minimumPhotoSize(index);
    return photo.width() >= minimum.right && photo.height() >= minimum.bottom;
}

PlaceResult CompositionCanvas::swapSlotPhotos(int from, int to) {
    PhotoSlot& a = mSlots.at(static_cast<std::size_t>(from));
    PhotoSlot& b = mSlots.at(static_cast<std::size_t>(to));
    if (from == to) {
        selectSlot(to);
        return PlaceResult::Placed;
    }
    if ((a.hasPhoto() && !fitsSlot(a.photo, to)) || (b.hasPhoto() && !fitsSlot(b.photo, from))) {
        return PlaceResult::TooSmall;
    }
    std::swap(a.photo, b.photo);
    std::swap(a.fileName, b.fileName);
    std::swap(a.history, b.history);
    for (PhotoSlot* slot : {&a, &b}) {
        slot->cropRect = slot->hasPhoto()
                             ? imaging::coverFitRect(slot->bounds(), {0, 0, slot->photo.width(), slot->photo.height()})
                             : imaging::Rect{};
        // The crops chosen for the old slot no longer apply: the fresh cover crop stands until the next trim.
        std::erase_if(slot->history.edits,
                      [](const imaging::PhotoEdit& e) { return e.kind == imaging::PhotoEditKind::Crop; });
    }
    slotContentChanged(from);
    slotContentChanged(to);
    selectSlot(to);
    return PlaceResult::Placed;
}

void CompositionCanvas::setSlotCropAndPhoto(int index,
                                            const imaging::Rect& crop,
                                            imaging::Bitmap photo,
                                            std::span<const imaging::PhotoEdit> editsMade) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    // A crop outside the photo would make every later drawing of the slot fail; refuse it here instead.
    if (!photo.isEmpty() && !cropFits(crop, photo)) {
        throw std::invalid_argument("the crop rectangle must be non-empty and inside the photo");
    }
    if (!editsMade.empty() || crop != target.cropRect) {
        target.history.edits.insert(target.history.edits.end(), editsMade.begin(), editsMade.end());
        target.history.edits.push_back({imaging::PhotoEditKind::Crop, crop});
    }
    target.cropRect = crop;
    target.photo = std::move(photo);
    slotContentChanged(index);
}

void CompositionCanvas::restoreSlot(
    int index, imaging::Bitmap photo, const imaging::Rect& crop, std::string fileName, imaging::PhotoHistory history) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    if (!cropFits(crop, photo)) {
        throw std::invalid_argument("the crop rectangle must be non-empty and inside the photo");
    }
    target.photo = std::move(photo);
    target.cropRect = crop;
    target.fileName = std::move(fileName);
    target.history = std::move(history);
    slotContentChanged(index);
}

void CompositionCanvas::slotContentChanged(int index) {
    // The kept print goes before the observer hears of the change, so a repaint makes it anew.
    mSlotPrints[static_cast<std::size_t>(index)] = imaging::Bitmap();
    if (mObserver != nullptr) {
        mObserver->slotChanged(index);
    }
    if (mChanged) {
        mChanged();
    }
}

bool CompositionCanvas::allSlotsFilled() const {
    if (mSlots.empty()) {
        return false;
    }
    for (const PhotoSlot& s : mSlots) {
        if (!s.hasPhoto()) {
            return false;
        }
    }
    return true;
}

bool CompositionCanvas::allSlotsEmpty() const {
    for (const PhotoSlot& s : mSlots) {
        if (s.hasPhoto()) {
            return false;
        }
    }
    return true;
}

void CompositionCanvas::clearSlots() {
    for (std::size_t i = 0; i < mSlots.size(); ++i) {
        const bool had = mSlots[i].hasPhoto();
        mSlots[i].photo = imaging::Bitmap();
        mSlots[i].history = {};
        if (had) {
            slotContentChanged(static_cast<int>(i));
        }
    }
}

void CompositionCanvas::drawSlot(imaging::Bitmap& target, const imaging::Rect& where, int index) const {
    const PhotoSlot& s = slot(index);
    if (!s.hasPhoto()) {
        fillRect(target, where, kEmptySlotColour);
        return;
    }
    if (s.cropRect.isEmpty()) {
        fillRect(target, where, kCanvasColour);
        return;
    }
    imaging::draftStretch(target, where, s.photo, s.cropRect);
}

imaging::Bitmap CompositionCanvas::flattenCanvas() const {
    if (!mHasLayout) {
        return {};
    }
    // Each slot's picture (its crop stretched to the slot's size) copied onto its rectangle: usually kept since
    // the view drew it, otherwise made now.
    makeSlotPrints();
    imaging::Bitmap canvas(kCanvasWidth, kCanvasHeight, kCanvasColour);
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i) {
        const PhotoSlot& s = mSlots[static_cast<std::size_t>(i)];
        if (!s.hasPhoto() || s.cropRect.isEmpty()) {
            drawSlot(canvas, s.bounds(), i);
            continue;
        }
        const imaging::Bitmap& picture = slotPrint(i);
        imaging::draftStretch(canvas, s.bounds(), picture, {0, 0, picture.width(), picture.height()});
    }
    return canvas;
}

void CompositionCanvas::makeSlotPrints() const {
    std::vector<int> missing;
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i) {
        const PhotoSlot& s = mSlots[static_cast<std::size_t>(i)];
        if (s.hasPhoto() && !s.cropRect.isEmpty() && mSlotPrints[static_cast<std::size_t>(i)].isEmpty()) {
            missing.push_back(i);
        }
    }
    // Each picture is its own element, so they are made side by side on all cores, each reduction reading a
    // whole photo; a failing slot's error reaches the caller.
    imaging::forEachItemOnAllCores(missing.size(), [&](std::size_t k) { (void)slotPrint(missing[k]); });
}

const imaging::Bitmap& CompositionCanvas::slotPrint(int index) const {
    imaging::Bitmap& kept = mSlotPrints.at(static_cast<std::size_t>(index));
    if (kept.isEmpty()) {
        kept = renderSlot(index);
    }
    return kept;
}

imaging::Bitmap CompositionCanvas::renderSlot(int index) const {
    const imaging::Rect bounds = slot(index).bounds();
    imaging::Bitmap image(bounds.width(), bounds.height());
    drawSlot(image, {0, 0, bounds.width(), bounds.height()}, index);
    return image;
}

void fillRect(imaging::Bitmap& target, const imaging::Rect& where, std::uint32_t colour) {
    const int left = std::max(where.left, 0);
    const int right = std::min(where.right, target.width());
    for (int y = std::max(where.top, 0); y < std::min(where.bottom, target.height()); ++y) {
        std::uint32_t* row = target.row(y);
        std::fill(row + left, row + std::max(left, right), colour);
    }
}

}  // namespace tessaly::compose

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
    return !crop.isEmpty() && crop.Left >= 0 && crop.Top >= 0 && crop.Right <= photo.width() &&
           crop.Bottom <= photo.height();
}

}  // namespace

imaging::Rect PhotoSlot::bounds() const {
    return {roundHalfEven(Location.Left),
            roundHalfEven(Location.Top),
            roundHalfEven(Location.Right),
            roundHalfEven(Location.Bottom)};
}

void CompositionCanvas::ApplyLayout(const std::array<imaging::Rect, kMaxSlots>& rects) {
    mSlots.clear();
    mSelected.reset();
    for (const imaging::Rect& rect : rects) {
        if (rect.isEmpty()) {
            continue;
        }
        PhotoSlot slot;
        slot.Location = imaging::toFloatRect(rect);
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
    SelectNextSlot();
}

void CompositionCanvas::SelectSlot(int index) {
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

void CompositionCanvas::SelectNextSlot() {
    const int next = mSelected.value_or(-1) + 1;
    if (static_cast<std::size_t>(next) < mSlots.size()) {
        SelectSlot(next);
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
    const imaging::Rect crop = imaging::CoverFitRect(target.bounds(), {0, 0, photo.width(), photo.height()});
    target.Photo = std::move(photo);
    target.CropRect = crop;
    target.FileName = fileName;
    target.History = {source, {}};
    slotContentChanged(index);
    SelectNextSlot();
    return PlaceResult::Placed;
}

bool CompositionCanvas::fitsSlot(const imaging::Bitmap& photo, int index) const {
    const imaging::Rect minimum = minimumPhotoSize(index);
    return photo.width() >= minimum.Right && photo.height() >= minimum.Bottom;
}

PlaceResult CompositionCanvas::swapSlotPhotos(int from, int to) {
    PhotoSlot& a = mSlots.at(static_cast<std::size_t>(from));
    PhotoSlot& b = mSlots.at(static_cast<std::size_t>(to));
    if (from == to) {
        SelectSlot(to);
        return PlaceResult::Placed;
    }
    if ((a.hasPhoto() && !fitsSlot(a.Photo, to)) || (b.hasPhoto() && !fitsSlot(b.Photo, from))) {
        return PlaceResult::TooSmall;
    }
    std::swap(a.Photo, b.Photo);
    std::swap(a.FileName, b.FileName);
    std::swap(a.History, b.History);
    for (PhotoSlot* slot : {&a, &b}) {
        slot->CropRect = slot->hasPhoto()
                             ? imaging::CoverFitRect(slot->bounds(), {0, 0, slot->Photo.width(), slot->Photo.height()})
                             : imaging::Rect{};
        // The crops chosen for the old slot no longer apply: the fresh cover crop stands until the next trim.
        std::erase_if(slot->History.edits,
                      [](const imaging::PhotoEdit& e) { return e.kind == imaging::PhotoEditKind::Crop; });
    }
    slotContentChanged(from);
    slotContentChanged(to);
    SelectSlot(to);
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
    if (!editsMade.empty() || crop != target.CropRect) {
        target.History.edits.insert(target.History.edits.end(), editsMade.begin(), editsMade.end());
        target.History.edits.push_back({imaging::PhotoEditKind::Crop, crop});
    }
    target.CropRect = crop;
    target.Photo = std::move(photo);
    slotContentChanged(index);
}

void CompositionCanvas::restoreSlot(
    int index, imaging::Bitmap photo, const imaging::Rect& crop, std::string fileName, imaging::PhotoHistory history) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    if (!cropFits(crop, photo)) {
        throw std::invalid_argument("the crop rectangle must be non-empty and inside the photo");
    }
    target.Photo = std::move(photo);
    target.CropRect = crop;
    target.FileName = std::move(fileName);
    target.History = std::move(history);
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

bool CompositionCanvas::AllSlotsFilled() const {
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

bool CompositionCanvas::AllSlotsEmpty() const {
    for (const PhotoSlot& s : mSlots) {
        if (s.hasPhoto()) {
            return false;
        }
    }
    return true;
}

void CompositionCanvas::ClearSlots() {
    for (std::size_t i = 0; i < mSlots.size(); ++i) {
        const bool had = mSlots[i].hasPhoto();
        mSlots[i].Photo = imaging::Bitmap();
        mSlots[i].History = {};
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
    if (s.CropRect.isEmpty()) {
        fillRect(target, where, kCanvasColour);
        return;
    }
    imaging::DraftStretch(target, where, s.Photo, s.CropRect);
}

imaging::Bitmap CompositionCanvas::FlattenCanvas() const {
    if (!mHasLayout) {
        return {};
    }
    // Each slot's picture (its crop stretched to the slot's size) copied onto its rectangle: usually kept since
    // the view drew it, otherwise made now.
    makeSlotPrints();
    imaging::Bitmap canvas(kCanvasWidth, kCanvasHeight, kCanvasColour);
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i) {
        const PhotoSlot& s = mSlots[static_cast<std::size_t>(i)];
        if (!s.hasPhoto() || s.CropRect.isEmpty()) {
            drawSlot(canvas, s.bounds(), i);
            continue;
        }
        const imaging::Bitmap& picture = slotPrint(i);
        imaging::DraftStretch(canvas, s.bounds(), picture, {0, 0, picture.width(), picture.height()});
    }
    return canvas;
}

void CompositionCanvas::makeSlotPrints() const {
    std::vector<int> missing;
    for (int i = 0; i < static_cast<int>(mSlots.size()); ++i) {
        const PhotoSlot& s = mSlots[static_cast<std::size_t>(i)];
        if (s.hasPhoto() && !s.CropRect.isEmpty() && mSlotPrints[static_cast<std::size_t>(i)].isEmpty()) {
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
    const int left = std::max(where.Left, 0);
    const int right = std::min(where.Right, target.width());
    for (int y = std::max(where.Top, 0); y < std::min(where.Bottom, target.height()); ++y) {
        std::uint32_t* row = target.row(y);
        std::fill(row + left, row + std::max(left, right), colour);
    }
}

}  // namespace tessaly::compose

/*
 * Holds a layout's photo slots and draws them onto the fixed-size print canvas. A slot keeps its
 * photo in one of two ways: as a decoded bitmap in PhotoSlot::photo, or as the file's bytes plus
 * an edit history. In the second case the slot's picture is made from the bytes by decoding,
 * replaying the edits, cropping and scaling, and is stored in mSlotPrints while the bitmap is
 * dropped. Placing, swapping, trimming, restoring and clearing all replace a slot's print through
 * fillSlot or slotContentChanged, which then tell the observer. Prints of bitmap-kept slots are
 * rendered lazily by slotPrint, and flattenCanvas first makes the missing ones in parallel.
 */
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
#include "imaging/photo_edit_replay.h"
#include "imaging/rect_fitting.h"

namespace tessaly::compose {

namespace {

// Halves go to even in the default rounding mode: 2.5 gives 2 and 3.5 gives 4.
std::int32_t roundHalfEven(float value) {
    return static_cast<std::int32_t>(std::nearbyint(value));
}

// Edges are exclusive, so a crop may reach exactly to the photo's width and height but not past
// them.
bool cropFits(const imaging::Rect& crop, const imaging::PhotoSize& size) {
    return !crop.isEmpty() && crop.left >= 0 && crop.top >= 0 && crop.right <= size.width && crop.bottom <= size.height;
}

imaging::PhotoSize sizeOf(const imaging::Bitmap& photo) {
    return {photo.width(), photo.height()};
}

// A slot's kept bytes decoded whole, as when the photo was placed.
imaging::Bitmap decodedKeptBytes(const std::vector<std::uint8_t>& bytes) {
    imaging::Bitmap decoded = imaging::decodePhoto(bytes).pixels;
    // An empty decode is turned into an exception, so remakePhoto never replays edits on an empty
    // picture.
    if (decoded.isEmpty()) {
        throw std::invalid_argument("the kept photo bytes decode to no picture");
    }
    return decoded;
}

}  // namespace

// Makes a picture of the slot's size. An empty crop gives a plain canvas-colour fill; otherwise
// the crop of the photo is stretched over the whole picture.
imaging::Bitmap slotPicture(const imaging::Bitmap& photo, const imaging::Rect& crop, const imaging::Rect& slotBounds) {
    imaging::Bitmap picture(slotBounds.width(), slotBounds.height());
    const imaging::Rect where{0, 0, slotBounds.width(), slotBounds.height()};
    if (crop.isEmpty()) {
        fillRect(picture, where, kCanvasColour);
    } else {
        imaging::draftStretch(picture, where, photo, crop);
    }
    return picture;
}

// Plans the edits once and decodes the bytes straight to a slot-sized picture. The crop is the
// plan's own crop when it has one, and otherwise a cover fit of the slot over the photo at its
// decoded size, worked out only once that size is known.
imaging::SlotPicture keptSlotPicture(const std::vector<std::uint8_t>& bytes,
                                     const imaging::PhotoEdits& edits,
                                     const imaging::Rect& slotBounds) {
    const imaging::PhotoEditPlan plan = imaging::planPhotoEdits(edits);
    return imaging::decodeSlotPicture(
        bytes,
        plan,
        [&](imaging::PhotoSize size) {
            return plan.crop ? *plan.crop : imaging::coverFitRect(slotBounds, {0, 0, size.width, size.height});
        },
        slotBounds.width(),
        slotBounds.height());
}

// Replays the slot's history, then the edits just made, then the new crop as a final Crop edit,
// the same edits setSlotCropAndPhoto appends to the history. It throws when the slot keeps no
// bytes.
imaging::Bitmap trimmedSlotPicture(const PhotoSlot& slot,
                                   const imaging::Rect& crop,
                                   std::span<const imaging::PhotoEdit> editsMade) {
    if (!slot.remadeFromBytes()) {
        throw std::invalid_argument("trimmedSlotPicture: the slot keeps no bytes");
    }
    imaging::PhotoEdits edits = slot.history.edits;
    edits.insert(edits.end(), editsMade.begin(), editsMade.end());
    edits.push_back({imaging::PhotoEditKind::Crop, crop});
    return keptSlotPicture(*slot.sourceBytes, edits, slot.bounds()).picture;
}

// Decodes the whole file and replays the full plan, which throws when the bytes decode to nothing.
imaging::Bitmap remakePhoto(const std::vector<std::uint8_t>& bytes, const imaging::PhotoEdits& edits) {
    return imaging::editedPhoto(decodedKeptBytes(bytes), imaging::planPhotoEdits(edits));
}

// Returns an empty bitmap for an empty slot and the kept bitmap when the slot has no bytes.
// Otherwise it rebuilds the edited photo, decoding the whole file on each call.
imaging::Bitmap photoOf(const PhotoSlot& slot) {
    if (!slot.hasPhoto()) {
        return {};
    }
    if (!slot.remadeFromBytes()) {
        return slot.photo;
    }
    return remakePhoto(*slot.sourceBytes, slot.history.edits);
}

// Returns empty pictures when both slots are the same or either photo is too small for the other
// slot, the cases in which swapSlotPhotos does not swap. Otherwise it makes each byte-kept photo's
// picture for the other slot, with its crop edits removed so that the cover fit applies.
SwapPictures swappedSlotPictures(const PhotoSlot& from, const PhotoSlot& to) {
    const auto fits = [](const PhotoSlot& photo, const PhotoSlot& at) {
        return !photo.hasPhoto() || photoFitsSlot(photo.photoSize, at.bounds());
    };
    SwapPictures pictures;
    if (&from == &to || !fits(from, to) || !fits(to, from)) {
        return pictures;
    }
    // The photo of `source` with its fresh cover crop at `at`, remade one at a time; a swap forgets the crops.
    const auto pictureAt = [](const PhotoSlot& source, const PhotoSlot& at) {
        if (!source.hasPhoto() || !source.remadeFromBytes()) {
            return imaging::Bitmap();
        }
        imaging::PhotoEdits edits = source.history.edits;
        std::erase_if(edits, [](const imaging::PhotoEdit& e) { return e.kind == imaging::PhotoEditKind::Crop; });
        imaging::SlotPicture made = keptSlotPicture(*source.sourceBytes, edits, at.bounds());
        // The fit check and the fresh cover crop rely on the recorded photoSize, so bytes that
        // decode to another size are refused.
        if (made.photoSize != source.photoSize) {
            throw std::invalid_argument("the kept photo bytes decode to another picture");
        }
        return std::move(made.picture);
    };
    pictures.atTo = pictureAt(from, to);
    pictures.atFrom = pictureAt(to, from);
    return pictures;
}

// A photo fits when each of its sides is at least half the slot's, with integer halving: a slot
// 301 wide needs a width of 150.
bool photoFitsSlot(const imaging::PhotoSize& size, const imaging::Rect& slotBounds) {
    return size.width >= slotBounds.width() / 2 && size.height >= slotBounds.height() / 2;
}

// Rounds the slot's float location to whole pixels, halves to even: left 10.5 gives 10 and right
// 11.5 gives 12.
imaging::Rect PhotoSlot::bounds() const {
    return {roundHalfEven(location.left),
            roundHalfEven(location.top),
            roundHalfEven(location.right),
            roundHalfEven(location.bottom)};
}

// Empty rectangles in the fixed array are skipped, so slot indices count only the non-empty ones.
// All photos and the selection are dropped and every print is emptied. The observer hears of the
// new layout before slot 0, if there is one, is selected.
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
    selectNextSlot();
}

// An index out of range throws. Selecting the slot that is already selected does nothing and tells
// no one.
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
}

// Moves to the slot after the selection, or to slot 0 when nothing is selected; at the last slot
// the selection stays where it is.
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

// Half the slot's rounded bounds with integer halving, the same thresholds photoFitsSlot checks.
imaging::Rect CompositionCanvas::minimumPhotoSize(int index) const {
    const imaging::Rect bounds = slot(index).bounds();
    return {0, 0, bounds.width() / 2, bounds.height() / 2};
}

// Fills the selected slot, then moves the selection on. The cover crop is worked out from the
// photo's size before the photo is moved. With bytes, the print is made from them with no edits
// and the bitmap is dropped, so the slot keeps only bytes and print. Without bytes, the bitmap is
// kept and its print is made later. The history restarts from the source stamp with no edits.
PlaceResult CompositionCanvas::placePhoto(imaging::Bitmap photo,
                                          const std::string& fileName,
                                          const imaging::FileStamp& source,
                                          SourceBytes bytes) {
    if (!mSelected) {
        return PlaceResult::NoSlotSelected;
    }
    const int index = *mSelected;
    if (photo.isEmpty() || !fitsSlot(photo, index)) {
        return PlaceResult::TooSmall;
    }
    const imaging::Rect crop = coverCrop(sizeOf(photo), index);
    KeptPhoto kept{sizeOf(photo), std::move(bytes), {}};
    if (kept.bytes) {
        // Made from the bytes like every picture of a slot keeping them, not from the photo at hand.
        kept.picture = keptSlotPicture(*kept.bytes, {}, slot(index).bounds()).picture;
        photo = imaging::Bitmap();
    }
    PhotoSlot& target = mSlots[static_cast<std::size_t>(index)];
    target.photo = std::move(photo);
    target.fileName = fileName;
    target.history = {source, {}};
    fillSlot(index, crop, std::move(kept));
    selectNextSlot();
    return PlaceResult::Placed;
}

// Takes a photo decoded elsewhere, which needs its bytes and a picture of the slot's exact size,
// or the call throws. An empty kept.crop stands for the cover crop. A crop equal to the cover adds
// no edit, since keptSlotPicture uses the cover fit when the plan holds no crop.
PlaceResult CompositionCanvas::placeKeptPhoto(KeptPhoto kept,
                                              const std::string& fileName,
                                              const imaging::FileStamp& source,
                                              std::vector<imaging::Rect> faces) {
    if (!mSelected) {
        return PlaceResult::NoSlotSelected;
    }
    const int index = *mSelected;
    const imaging::Rect bounds = slot(index).bounds();
    if (!kept.bytes || kept.picture.width() != bounds.width() || kept.picture.height() != bounds.height()) {
        throw std::invalid_argument("a kept photo needs its bytes and its picture for the slot");
    }
    // A photo with no width is reported as too small, not thrown.
    if (kept.size.width <= 0 || !fitsSlot(kept.size, index)) {
        return PlaceResult::TooSmall;
    }
    const imaging::Rect cover = coverCrop(kept.size, index);
    const imaging::Rect crop = kept.crop.isEmpty() ? cover : kept.crop;
    if (crop.left < 0 || crop.top < 0 || crop.right > kept.size.width || crop.bottom > kept.size.height) {
        throw std::invalid_argument("a kept photo's crop must lie inside the photo");
    }
    PhotoSlot& target = mSlots[static_cast<std::size_t>(index)];
    target.photo = imaging::Bitmap();
    target.fileName = fileName;
    target.history = {source, {}, std::move(faces)};
    if (crop != cover) {
        target.history.edits.push_back({imaging::PhotoEditKind::Crop, crop});
    }
    fillSlot(index, crop, std::move(kept));
    selectNextSlot();
    return PlaceResult::Placed;
}

// The common ending of placing, trimming and restoring. Size, bytes and crop are set here, while
// the caller has already set the photo, file name and history. An empty picture leaves the print
// to be rendered lazily.
void CompositionCanvas::fillSlot(int index, const imaging::Rect& crop, KeptPhoto kept) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    target.photoSize = kept.size;
    target.sourceBytes = std::move(kept.bytes);
    target.cropRect = crop;
    slotContentChanged(index, std::move(kept.picture));
}

bool CompositionCanvas::fitsSlot(const imaging::Bitmap& photo, int index) const {
    return fitsSlot(sizeOf(photo), index);
}

bool CompositionCanvas::fitsSlot(const imaging::PhotoSize& size, int index) const {
    return photoFitsSlot(size, slot(index).bounds());
}

imaging::Rect CompositionCanvas::coverCrop(const imaging::PhotoSize& size, int index) const {
    return imaging::coverFitRect(slot(index).bounds(), {0, 0, size.width, size.height});
}

// The pictures are made before any slot changes, so a decoding failure leaves both slots as they
// were.
PlaceResult CompositionCanvas::swapSlotPhotos(int from, int to) {
    return swapSlotPhotos(from, to, swappedSlotPictures(slot(from), slot(to)));
}

// Same slot: only selects it. A photo too small for the other slot: TooSmall, with nothing
// changed. Missing pictures for a byte-kept photo: throws. Otherwise every photo field is swapped,
// each slot gets a fresh cover crop with its crop edits removed, both prints are replaced, and the
// selection moves to `to`.
PlaceResult CompositionCanvas::swapSlotPhotos(int from, int to, SwapPictures pictures) {
    PhotoSlot& a = mSlots.at(static_cast<std::size_t>(from));
    PhotoSlot& b = mSlots.at(static_cast<std::size_t>(to));
    if (from == to) {
        selectSlot(to);
        return PlaceResult::Placed;
    }
    if ((a.hasPhoto() && !fitsSlot(a.photoSize, to)) || (b.hasPhoto() && !fitsSlot(b.photoSize, from))) {
        return PlaceResult::TooSmall;
    }
    // A photo remade from its bytes needs its picture made for the new slot.
    if ((a.remadeFromBytes() && pictures.atTo.isEmpty()) || (b.remadeFromBytes() && pictures.atFrom.isEmpty())) {
        throw std::invalid_argument("swapSlotPhotos: the new slot pictures are missing");
    }
    std::swap(a.photo, b.photo);
    std::swap(a.photoSize, b.photoSize);
    std::swap(a.sourceBytes, b.sourceBytes);
    std::swap(a.fileName, b.fileName);
    std::swap(a.history, b.history);
    for (PhotoSlot* slot : {&a, &b}) {
        slot->cropRect = slot->hasPhoto() ? imaging::coverFitRect(slot->bounds(),
                                                                  {0, 0, slot->photoSize.width, slot->photoSize.height})
                                          : imaging::Rect{};
        // The crops chosen for the old slot no longer apply: the fresh cover crop stands until the next trim.
        std::erase_if(slot->history.edits,
                      [](const imaging::PhotoEdit& e) { return e.kind == imaging::PhotoEditKind::Crop; });
    }
    // Slots without bytes get an empty print, which slotPrint later renders again from the swapped
    // bitmap.
    slotContentChanged(from, a.remadeFromBytes() ? std::move(pictures.atFrom) : imaging::Bitmap());
    slotContentChanged(to, b.remadeFromBytes() ? std::move(pictures.atTo) : imaging::Bitmap());
    selectSlot(to);
    return PlaceResult::Placed;
}

// Applies a finished trim. With bytes, the given picture is used, or one is made by
// trimmedSlotPicture, and it must match the slot's size before the bitmap is dropped. With an
// empty photo, no crop check is made and no bytes are kept.
void CompositionCanvas::setSlotCropAndPhoto(int index,
                                            const imaging::Rect& crop,
                                            imaging::Bitmap photo,
                                            std::span<const imaging::PhotoEdit> editsMade,
                                            imaging::Bitmap picture) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    // A crop outside the photo would make every later drawing of the slot fail; refuse it here instead.
    if (!photo.isEmpty() && !cropFits(crop, sizeOf(photo))) {
        throw std::invalid_argument("the crop rectangle must be non-empty and inside the photo");
    }
    KeptPhoto kept{sizeOf(photo), photo.isEmpty() ? nullptr : target.sourceBytes, {}};
    if (kept.bytes) {
        // Made from the file's bytes like every other slot picture, so that a reopened composition prints the same.
        kept.picture = picture.isEmpty() ? trimmedSlotPicture(target, crop, editsMade) : std::move(picture);
        if (kept.picture.width() != target.bounds().width() || kept.picture.height() != target.bounds().height()) {
            throw std::invalid_argument("the trimmed slot picture is not of the slot's size");
        }
        photo = imaging::Bitmap();
    }
    // The history grows only when edits were made or the crop moved: those edits first, then the
    // crop as a final Crop edit.
    if (!editsMade.empty() || crop != target.cropRect) {
        target.history.edits.insert(target.history.edits.end(), editsMade.begin(), editsMade.end());
        target.history.edits.push_back({imaging::PhotoEditKind::Crop, crop});
    }
    target.photo = std::move(photo);
    fillSlot(index, crop, std::move(kept));
}

// Restores a bitmap-kept slot: the crop must lie inside the photo, no bytes are kept, and the
// print is left empty to be rendered later.
void CompositionCanvas::restoreSlot(
    int index, imaging::Bitmap photo, const imaging::Rect& crop, std::string fileName, imaging::PhotoHistory history) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    if (!cropFits(crop, sizeOf(photo))) {
        throw std::invalid_argument("the crop rectangle must be non-empty and inside the photo");
    }
    const imaging::PhotoSize size = sizeOf(photo);
    target.photo = std::move(photo);
    target.fileName = std::move(fileName);
    target.history = std::move(history);
    fillSlot(index, crop, KeptPhoto{size, nullptr, {}});
}

// Restores a byte-kept slot, which needs a crop inside the recorded size, its bytes and a print of
// the slot's exact size; any of these missing throws before the slot changes.
void CompositionCanvas::restoreSlot(
    int index, KeptPhoto kept, const imaging::Rect& crop, std::string fileName, imaging::PhotoHistory history) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    if (!cropFits(crop, kept.size) || !kept.bytes || kept.picture.width() != target.bounds().width() ||
        kept.picture.height() != target.bounds().height()) {
        throw std::invalid_argument("a kept photo needs a crop inside it, its bytes and its slot picture");
    }
    target.photo = imaging::Bitmap();
    target.fileName = std::move(fileName);
    target.history = std::move(history);
    fillSlot(index, crop, std::move(kept));
}

// An empty picture marks the print to be rendered again when it is next needed.
void CompositionCanvas::slotContentChanged(int index, imaging::Bitmap picture) {
    // The kept print goes before the observer hears of the change, so a repaint makes it anew.
    mSlotPrints[static_cast<std::size_t>(index)] = std::move(picture);
    if (mObserver != nullptr) {
        mObserver->slotChanged(index);
    }
}

// A layout with no slots counts as not filled, while allSlotsEmpty counts it as empty.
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
        clearSlot(static_cast<int>(i));
    }
}

// Only a slot that had a photo has its print emptied and the observer told.
void CompositionCanvas::clearSlot(int index) {
    PhotoSlot& target = mSlots.at(static_cast<std::size_t>(index));
    const bool had = target.hasPhoto();
    target.photo = imaging::Bitmap();
    target.photoSize = {};
    target.sourceBytes.reset();
    target.history = {};
    if (had) {
        slotContentChanged(index);
    }
}

// An empty slot is filled with the empty-slot colour and an empty crop with the canvas colour. A
// byte-kept slot's print is stretched whole; otherwise the crop of the bitmap is stretched into
// where.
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
    if (s.remadeFromBytes()) {
        const imaging::Bitmap& picture = slotPrint(index);
        imaging::draftStretch(target, where, picture, {0, 0, picture.width(), picture.height()});
        return;
    }
    imaging::draftStretch(target, where, s.photo, s.cropRect);
}

// Without a layout the result is an empty bitmap.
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
        // Empty slots and slots with an empty crop are painted as plain fills by drawSlot and need
        // no print.
        if (!s.hasPhoto() || s.cropRect.isEmpty()) {
            drawSlot(canvas, s.bounds(), i);
            continue;
        }
        const imaging::Bitmap& picture = slotPrint(i);
        imaging::draftStretch(canvas, s.bounds(), picture, {0, 0, picture.width(), picture.height()});
    }
    return canvas;
}

// The indices needing a print are collected first, so the parallel step writes only distinct
// elements of mSlotPrints and never resizes it.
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

// Renders on first use and returns a reference into mSlotPrints, which stays valid until that
// slot's print is replaced.
const imaging::Bitmap& CompositionCanvas::slotPrint(int index) const {
    imaging::Bitmap& kept = mSlotPrints.at(static_cast<std::size_t>(index));
    if (kept.isEmpty()) {
        kept = renderSlot(index);
    }
    return kept;
}

// A byte-kept slot has no bitmap to draw from, so its existing print is returned as it is; any
// other slot is drawn into a bitmap of its rounded bounds.
imaging::Bitmap CompositionCanvas::renderSlot(int index) const {
    const PhotoSlot& s = slot(index);
    if (s.remadeFromBytes()) {
        return mSlotPrints.at(static_cast<std::size_t>(index));  // made when the photo was at hand
    }
    const imaging::Rect bounds = s.bounds();
    imaging::Bitmap image(bounds.width(), bounds.height());
    drawSlot(image, {0, 0, bounds.width(), bounds.height()}, index);
    return image;
}

// Clips where to the target: a rectangle {-5, 0, 10, 4} on an 8-pixel-wide target fills columns 0
// to 7 of rows 0 to 3, and right below left fills nothing.
void fillRect(imaging::Bitmap& target, const imaging::Rect& where, std::uint32_t colour) {
    const int left = std::max(where.left, 0);
    const int right = std::min(where.right, target.width());
    for (int y = std::max(where.top, 0); y < std::min(where.bottom, target.height()); ++y) {
        std::uint32_t* row = target.row(y);
        std::fill(row + left, row + std::max(left, right), colour);
    }
}

}  // namespace tessaly::compose

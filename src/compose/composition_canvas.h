#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compose/layout_catalogue.h"
#include "compose/messages.h"
#include "imaging/bitmap.h"
#include "imaging/photo_decoder.h"
#include "imaging/photo_edit_replay.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"
#include "imaging/slot_picture.h"

namespace tessaly::compose {

inline constexpr std::uint32_t kCanvasColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kEmptySlotColour = 0xFF999999;

// A photo file's bytes as they were decoded, shared by whoever remakes the photo from them and never changed.
using SourceBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

// Whether a photo of that size may go into a slot of those bounds: at least half the slot's width and half its
// height (integer division). The one place this rule is written.
[[nodiscard]] bool photoFitsSlot(const imaging::PhotoSize& size, const imaging::Rect& slotBounds);

// One slot of the divided photo: where it sits on the canvas and the photo it shows.
//
// A slot filled from a file keeps the file's bytes, the edits made since (history) and its slot picture
// (CompositionCanvas::slotPrint), not the whole decoded photo: the picture is all the view draws and the print
// copies, and the photo is remade (CompositionCanvas::slotPhoto) when the trimming dialog, a swap or an edit needs
// it. A photo placed without its bytes (of unknown origin) is kept whole in photo.
struct PhotoSlot {
    imaging::FloatRect location;    // canvas pixels, whole numbers
    imaging::Bitmap photo;          // the whole edited photo when the slot keeps no bytes; empty otherwise
    imaging::PhotoSize photoSize;   // the whole edited photo's size; 0 x 0 while the slot has no photo
    SourceBytes sourceBytes;        // the file's bytes the photo was decoded from; null for a photo kept whole
    imaging::Rect cropRect;         // part of the photo stretched over location; inside it and not empty when filled
    std::string fileName;           // file last placed here
    imaging::PhotoHistory history;  // the file as placed and the edits made since: what a saved composition keeps

    [[nodiscard]] imaging::Rect bounds() const;  // location rounded to integers
    [[nodiscard]] bool hasPhoto() const { return photoSize.width > 0; }
    // The whole photo is remade from sourceBytes rather than kept.
    [[nodiscard]] bool remadeFromBytes() const { return sourceBytes != nullptr; }
};

// A photo as a slot keeps it when it has its file's bytes: the photo's size, the bytes and its slot picture.
struct KeptPhoto {
    imaging::PhotoSize size;
    SourceBytes bytes;
    imaging::Bitmap picture;  // slotPicture of the photo for the slot's crop
    imaging::Rect crop = {};  // that crop; empty: the centred cover crop
};

// The slot picture: crop of photo stretched by draftStretch to a slot of slotBounds' size, white for an empty crop.
[[nodiscard]] imaging::Bitmap slotPicture(const imaging::Bitmap& photo,
                                          const imaging::Rect& crop,
                                          const imaging::Rect& slotBounds);

// The picture a slot keeping its file's bytes shows: imaging::decodeSlotPicture of the bytes with the edits planned,
// the crop the last one recorded or, when there is none, the centred cover crop for slotBounds. Throws what the
// decoder throws, and std::invalid_argument for a recorded crop outside the edited photo.
[[nodiscard]] imaging::SlotPicture keptSlotPicture(const std::vector<std::uint8_t>& bytes,
                                                   const imaging::PhotoEdits& edits,
                                                   const imaging::Rect& slotBounds);

// The photo a slot shows, remade: bytes decoded as when it was placed, then its edits replayed (up to the last
// Revert nothing counts). Throws what the decoder throws, and std::invalid_argument when the bytes decode to
// nothing.
[[nodiscard]] imaging::Bitmap remakePhoto(const std::vector<std::uint8_t>& bytes, const imaging::PhotoEdits& edits);

// The whole edited photo of a slot: a copy of the photo it keeps, or remade from its bytes and edits
// (remakePhoto); empty for an empty slot. Pure: a worker runs it on a copy of the slot.
[[nodiscard]] imaging::Bitmap photoOf(const PhotoSlot& slot);

// The picture a slot keeping its file's bytes shows after the trimming dialog's OK: its edits followed by editsMade
// and the crop (keptSlotPicture). Pure: a worker runs it on a copy of the slot.
[[nodiscard]] imaging::Bitmap trimmedSlotPicture(const PhotoSlot& slot,
                                                 const imaging::Rect& crop,
                                                 std::span<const imaging::PhotoEdit> editsMade);

// The two slot pictures a swap needs: at each slot, the picture of the photo coming to it with its fresh cover
// crop; empty where no picture is needed (an empty slot, or a photo kept whole whose picture is made when drawn).
struct SwapPictures {
    imaging::Bitmap atFrom;
    imaging::Bitmap atTo;
};
// The pictures for swapping the photos of slots from and to (CompositionCanvas::swapSlotPhotos); empty ones when
// the swap would be refused. The photos are remade one after the other. Pure: a worker runs it on copies of the
// two slots.
[[nodiscard]] SwapPictures swappedSlotPictures(const PhotoSlot& from, const PhotoSlot& to);

// Told about every change, so a view can repaint just what changed.
class CanvasObserver {
   public:
    virtual ~CanvasObserver() = default;
    virtual void layoutApplied() = 0;
    virtual void selectionChanged(std::optional<int> previous, std::optional<int> current) = 0;
    virtual void slotChanged(int index) = 0;
};

enum class PlaceResult { Placed, NoSlotSelected, TooSmall };

// The composition: a white 2100 x 1500 canvas, its slots in layout order and the selected slot.
class CompositionCanvas {
   public:
    void setObserver(CanvasObserver* observer) { mObserver = observer; }

    // Discards every slot and photo, lays an empty slot over each non-empty rectangle and selects the first.
    void applyLayout(const std::array<imaging::Rect, kMaxSlots>& rects);
    [[nodiscard]] bool hasLayout() const { return mHasLayout; }

    [[nodiscard]] const std::vector<PhotoSlot>& slotList() const { return mSlots; }
    [[nodiscard]] const PhotoSlot& slot(int index) const { return mSlots.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] std::optional<int> selectedSlot() const { return mSelected; }

    void selectSlot(int index);
    // Moves to the next slot in layout order; stays on the last one (no wrap).
    void selectNextSlot();
    // The slot under a canvas pixel (left/top inclusive, right/bottom exclusive), or none on margins and gaps.
    [[nodiscard]] std::optional<int> slotAt(int canvasX, int canvasY) const;

    // Half the slot's width and height (integer division): the smallest photo the slot accepts.
    [[nodiscard]] imaging::Rect minimumPhotoSize(int index) const;

    // Places a decoded photo (imaging::decodePhotoFile, on a worker in the window) into the selected slot with the
    // centred cover crop and selects the next slot. A photo under the minimum size changes nothing and returns
    // TooSmall (the caller shows kTooSmallMessage).
    // source is the file's stamp as it was decoded (imaging::stampFile), kept for saving the composition. With
    // the file's bytes (those the photo was decoded from), the slot makes its picture now from the bytes
    // (keptSlotPicture) and keeps the bytes instead of the photo.
    PlaceResult placePhoto(imaging::Bitmap photo,
                           const std::string& fileName,
                           const imaging::FileStamp& source = {},
                           SourceBytes bytes = nullptr);
    // The same for a photo already reduced to its slot picture for the selected slot's cover crop
    // (coverCrop(size, slot) and slotPicture), or for kept.crop, as placing many photos on all cores does. A crop
    // other than the cover crop is recorded as the slot's first edit (a Crop), so the slot is remade as placed.
    // faces: those found in the photo as shown, in its pixels (PhotoHistory::faces).
    PlaceResult placeKeptPhoto(KeptPhoto kept,
                               const std::string& fileName,
                               const imaging::FileStamp& source,
                               std::vector<imaging::Rect> faces = {});

    // Whether the photo is large enough for the slot: at least half its width and half its height.
    [[nodiscard]] bool fitsSlot(const imaging::Bitmap& photo, int index) const;
    [[nodiscard]] bool fitsSlot(const imaging::PhotoSize& size, int index) const;
    // The centred cover crop of a photo of that size for the slot.
    [[nodiscard]] imaging::Rect coverCrop(const imaging::PhotoSize& size, int index) const;

    // photoOf(slot(index)).
    [[nodiscard]] imaging::Bitmap slotPhoto(int index) const { return photoOf(slot(index)); }

    // A slot's photo dragged onto another slot: the two photos (with their turns, mirrors and brightness) and
    // file names change places, each with a fresh centred cover crop for its new slot; an empty slot takes the
    // photo and leaves its own emptiness behind. The target becomes the selected slot. TooSmall (nothing
    // changed) when a photo is under the minimum size of its new slot. Photos remade from their bytes are decoded
    // for their new slot pictures: on a worker, call swappedSlotPictures there on copies of the slots and pass
    // them here.
    PlaceResult swapSlotPhotos(int from, int to);
    PlaceResult swapSlotPhotos(int from, int to, SwapPictures pictures);

    // What the trimming dialog hands back on OK: the crop first, then the photo, and the edits that made the photo
    // from the slot's (edit::TrimSession::editsMade), which join the slot's history followed by the crop. A slot
    // keeping bytes takes the picture given (trimmedSlotPicture of the slot before the change, made on a worker) or,
    // without one, makes it now from its bytes; the photo itself is let go. An empty photo empties the slot.
    void setSlotCropAndPhoto(int index,
                             const imaging::Rect& crop,
                             imaging::Bitmap photo,
                             std::span<const imaging::PhotoEdit> editsMade,
                             imaging::Bitmap picture = {});
    // A slot of a reopened composition: its photo with the edits replayed, its crop and history as they were.
    // Throws std::invalid_argument for a crop outside the photo.
    void restoreSlot(int index,
                     imaging::Bitmap photo,
                     const imaging::Rect& crop,
                     std::string fileName,
                     imaging::PhotoHistory history);
    // The same for a photo already reduced to its picture for crop (slotPicture), keeping its bytes.
    void restoreSlot(
        int index, KeptPhoto kept, const imaging::Rect& crop, std::string fileName, imaging::PhotoHistory history);

    [[nodiscard]] bool allSlotsFilled() const;
    [[nodiscard]] bool allSlotsEmpty() const;
    // Empties every slot's photo; crops, file names, layout and selection stay.
    void clearSlots();
    // Empties one slot, as clearSlots does.
    void clearSlot(int index);
    // The print: white canvas, each slot's crop stretched by draftStretch to exactly its slot, empty slots grey.
    // Copies the slot pictures: nothing is decoded.
    [[nodiscard]] imaging::Bitmap flattenCanvas() const;
    // One slot as it is printed: location-sized, the crop stretched by draftStretch, grey when empty.
    [[nodiscard]] imaging::Bitmap renderSlot(int index) const;
    // renderSlot's picture, made on first use and kept until the slot's photo or crop changes. The view draws
    // the slots from it and the print copies it, so each slot's reduction is done once per change.
    [[nodiscard]] const imaging::Bitmap& slotPrint(int index) const;
    // Makes every slot picture not yet kept, side by side on all cores.
    void makeSlotPrints() const;
    // Draws slot `index` as printed onto `where` of target (clipped to it): its crop stretched by draftStretch,
    // grey when it has no photo, white when its crop is empty. A slot remade from its bytes draws its picture
    // stretched to `where`.
    void drawSlot(imaging::Bitmap& target, const imaging::Rect& where, int index) const;

   private:
    CanvasObserver* mObserver = nullptr;
    bool mHasLayout = false;
    // picture: the slot's new picture when it keeps bytes, else empty (made when first drawn).
    void slotContentChanged(int index, imaging::Bitmap picture = {});
    void fillSlot(int index, const imaging::Rect& crop, KeptPhoto kept);

    std::vector<PhotoSlot> mSlots;
    // One per slot, empty until slotPrint makes it (always there for a slot that keeps bytes). Distinct elements
    // may be made on distinct threads.
    mutable std::vector<imaging::Bitmap> mSlotPrints;
    std::optional<int> mSelected;
};

// Fills the part of `where` inside target with one colour.
void fillRect(imaging::Bitmap& target, const imaging::Rect& where, std::uint32_t colour);

}  // namespace tessaly::compose

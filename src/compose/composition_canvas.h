#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "compose/layout_catalogue.h"
#include "imaging/bitmap.h"
#include "imaging/photo_history.h"
#include "imaging/rect.h"

namespace tessaly::compose {

inline constexpr std::uint32_t kCanvasColour = 0xFFFFFFFF;
inline constexpr std::uint32_t kEmptySlotColour = 0xFF999999;
inline constexpr char kTooSmallMessage[] = "최소사이즈보다 작은 이미지 입니다.";
// What the order says when a slot has no photo yet (allSlotsFilled is false): nothing is flattened or sent.
inline constexpr char kFinishEditingMessage[] = "주문전에 편집을 완료하세요";

// One slot of the divided photo: where it sits on the canvas and the photo it shows.
struct PhotoSlot {
    imaging::FloatRect location;    // canvas pixels, whole numbers
    imaging::Bitmap photo;          // uncropped; empty while the slot has no photo
    imaging::Rect cropRect;         // part of photo stretched over location; inside photo and not empty when filled
    std::string fileName;           // file last placed here
    imaging::PhotoHistory history;  // the file as placed and the edits made since: what a saved composition keeps

    [[nodiscard]] imaging::Rect bounds() const;  // location rounded to integers
    [[nodiscard]] bool hasPhoto() const { return !photo.isEmpty(); }
};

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
    // Called after every change the observer hears of (layout, selection, a slot's photo or crop), for whoever keeps
    // the composition (the autosave) rather than draws it.
    void setChangeHandler(std::function<void()> handler) { mChanged = std::move(handler); }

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
    // source is the file's stamp as it was decoded (imaging::stampFile), kept for saving the composition.
    PlaceResult placePhoto(imaging::Bitmap photo, const std::string& fileName, const imaging::FileStamp& source = {});

    // Whether the photo is large enough for the slot: at least half its width and half its height.
    [[nodiscard]] bool fitsSlot(const imaging::Bitmap& photo, int index) const;

    // A slot's photo dragged onto another slot: the two photos (with their turns, mirrors and brightness) and
    // file names change places, each with a fresh centred cover crop for its new slot; an empty slot takes the
    // photo and leaves its own emptiness behind. The target becomes the selected slot. TooSmall (nothing
    // changed) when a photo is under the minimum size of its new slot.
    PlaceResult swapSlotPhotos(int from, int to);

    // What the trimming dialog hands back on OK: the crop first, then the photo, and the edits that made the photo
    // from the slot's (edit::TrimSession::editsMade), which join the slot's history followed by the crop.
    void setSlotCropAndPhoto(int index,
                             const imaging::Rect& crop,
                             imaging::Bitmap photo,
                             std::span<const imaging::PhotoEdit> editsMade);
    // A slot of a reopened composition: its photo with the edits replayed, its crop and history as they were.
    // Throws std::invalid_argument for a crop outside the photo.
    void restoreSlot(int index,
                     imaging::Bitmap photo,
                     const imaging::Rect& crop,
                     std::string fileName,
                     imaging::PhotoHistory history);

    [[nodiscard]] bool allSlotsFilled() const;
    [[nodiscard]] bool allSlotsEmpty() const;
    // Empties every slot's photo; crops, file names, layout and selection stay.
    void clearSlots();
    // The print: white canvas, each slot's crop stretched by draftStretch to exactly its slot, empty slots grey.
    [[nodiscard]] imaging::Bitmap flattenCanvas() const;
    // One slot as it is printed: location-sized, the crop stretched by draftStretch, grey when empty.
    [[nodiscard]] imaging::Bitmap renderSlot(int index) const;
    // renderSlot's picture, made on first use and kept until the slot's photo or crop changes. The view draws
    // the slots from it and the print copies it, so each slot's reduction is done once per change.
    [[nodiscard]] const imaging::Bitmap& slotPrint(int index) const;
    // Makes every slot picture not yet kept, side by side on all cores.
    void makeSlotPrints() const;
    // Draws slot `index` as printed onto `where` of target (clipped to it): its crop stretched by draftStretch,
    // grey when it has no photo, white when its crop is empty.
    void drawSlot(imaging::Bitmap& target, const imaging::Rect& where, int index) const;

   private:
    CanvasObserver* mObserver = nullptr;
    std::function<void()> mChanged;
    bool mHasLayout = false;
    void slotContentChanged(int index);

    std::vector<PhotoSlot> mSlots;
    // One per slot, empty until slotPrint makes it. Distinct elements may be made on distinct threads.
    mutable std::vector<imaging::Bitmap> mSlotPrints;
    std::optional<int> mSelected;
};

// Fills the part of `where` inside target with one colour.
void fillRect(imaging::Bitmap& target, const imaging::Rect& where, std::uint32_t colour);

}  // namespace tessaly::compose

/*
 * Builds the picture a slot shows from a photo file's bytes. A HEIF file first tries the
 * tile-by-tile grid path. Other photos, and HEIF files that path declines, go through the general
 * decoder. Its callback learns the shown size, fixes the crop and returns a reduction scale before
 * any pixel is decoded. A crop at least the slot's size is then box-reduced from that decode, and
 * a smaller crop is enlarged from the whole edited photo by the draft stretch. On both routes the
 * crop is checked against the edited photo's size.
 */
#include "imaging/slot_picture.h"

#include <algorithm>
#include <optional>
#include <stdexcept>
#include <utility>

#include "imaging/draft_stretch.h"
#include "imaging/edited_reduction.h"
#include "imaging/heif_photo.h"
#include "imaging/orientation.h"
#include "imaging/photo_format.h"

namespace tessaly::imaging {

namespace {

PhotoSize edited(PhotoSize shown, const PhotoEditPlan& plan) {
    return orientationSwapsSides(plan.orientation) ? PhotoSize{shown.height, shown.width} : shown;
}

Rect checkedCrop(const Rect& crop, PhotoSize size) {
    if (crop.isEmpty() || crop.left < 0 || crop.top < 0 || crop.right > size.width || crop.bottom > size.height) {
        throw std::invalid_argument("the crop must lie inside the photo and not be empty");
    }
    return crop;
}

}  // namespace

// Scales are tried largest first, so the first that fits wins. For example, a crop of 1000 x 800
// for a 200 x 150 slot fails 8 (1600 > 1000) and passes 4 (800 <= 1000, 600 <= 800), giving 4. The
// products are 64-bit so large sides cannot overflow.
int reductionScale(const Rect& crop, int width, int height) {
    for (const int scale : {8, 4, 2}) {
        if (static_cast<std::int64_t>(crop.width()) >= static_cast<std::int64_t>(scale) * width &&
            static_cast<std::int64_t>(crop.height()) >= static_cast<std::int64_t>(scale) * height) {
            return scale;
        }
    }
    return 1;
}

SlotPicture decodeSlotPicture(std::span<const std::uint8_t> bytes,
                              const PhotoEditPlan& plan,
                              const std::function<Rect(PhotoSize edited)>& cropFor,
                              int width,
                              int height) {
    if (width <= 0 || height <= 0) {
        throw std::invalid_argument("a slot picture needs a slot");
    }
    // The sniffed head is cut to the span's length, so a file shorter than kPhotoFormatHeadBytes
    // is still sniffed.
    if (sniffPhotoFormat(bytes.first(std::min(bytes.size(), kPhotoFormatHeadBytes))) == PhotoFormat::Heif) {
        // A phone's grid goes straight into the slot, tile by tile.
        std::optional<SlotPicture> grid = decodeHeifSlotPicture(
            bytes, plan, [&](PhotoSize edited) { return checkedCrop(cropFor(edited), edited); }, width, height);
        // An empty optional means the grid path did not take this file, and the general decode
        // below handles it.
        if (grid) {
            return std::move(*grid);
        }
    }
    SlotPicture result;
    std::optional<Rect> crop;
    const auto chooseCrop = [&](PhotoSize shown) {
        result.photoSize = edited(shown, plan);
        crop = checkedCrop(cropFor(result.photoSize), result.photoSize);
    };
    PhotoForReduction photo = decodePhotoForReduction(bytes, [&](PhotoSize shown) {
        chooseCrop(shown);
        return reductionScale(*crop, width, height);
    });
    if (photo.pixels.isEmpty()) {
        throw std::invalid_argument("the photo decodes to no picture");
    }
    // The decoder did not call the callback, so the crop is chosen now from the stored size, with
    // sides swapped when the decoder's orientation turns them.
    if (!crop) {
        const bool turned = orientationSwapsSides(photo.orientation);
        chooseCrop(turned ? PhotoSize{photo.stored.height, photo.stored.width} : photo.stored);
    }
    result.crop = *crop;
    // The edits apply to the photo as shown: after the decoder's own orientation.
    PhotoEditPlan stored = plan;
    // The pixels are still as stored, so the decoder's orientation comes first and the plan's
    // follows it.
    stored.orientation = followedBy(photo.orientation, plan.orientation);
    if (crop->width() >= width && crop->height() >= height) {
        result.picture = editedPartReduced(photo.pixels, stored, *crop, width, height, photo.scale, photo.stored);
        return result;
    }
    // Enlarged: bilinear reads the pixels around the crop, so the whole edited photo is made (a scale of 1 here).
    const Bitmap whole = editedPhoto(std::move(photo.pixels), stored);
    result.picture = Bitmap(width, height);
    draftStretch(result.picture, {0, 0, width, height}, whole, *crop);
    return result;
}

}  // namespace tessaly::imaging

#include "heif_photo.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <libheif/heif.h>

#include "imaging/colour_profile.h"
#include "imaging/edited_reduction.h"
#include "imaging/heif_grid.h"
#include "imaging/heif_grid_reduction.h"
#include "imaging/orientation.h"
#include "imaging/over_white.h"
#include "imaging/parallel_items.h"
#include "imaging/resample.h"

namespace tessaly::imaging {

namespace {

struct ContextDeleter {
    void operator()(heif_context* context) const { heif_context_free(context); }
};
struct HandleDeleter {
    void operator()(const heif_image_handle* handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter {
    void operator()(const heif_image* image) const { heif_image_release(image); }
};
struct OptionsDeleter {
    void operator()(heif_decoding_options* options) const { heif_decoding_options_free(options); }
};
using ContextPtr = std::unique_ptr<heif_context, ContextDeleter>;
using HandlePtr = std::unique_ptr<const heif_image_handle, HandleDeleter>;
using ImagePtr = std::unique_ptr<const heif_image, ImageDeleter>;
using OptionsPtr = std::unique_ptr<heif_decoding_options, OptionsDeleter>;
struct NclxDeleter {
    void operator()(heif_color_profile_nclx* nclx) const { heif_nclx_color_profile_free(nclx); }
};
using NclxPtr = std::unique_ptr<heif_color_profile_nclx, NclxDeleter>;

void check(const heif_error& error, const char* what) {
    if (error.code != heif_error_Ok) {
        throw ImageDecodeError(std::string("HEIF ") + what + ": " +
                               (error.message != nullptr ? error.message : "알 수 없는 오류"));
    }
}

struct HandleSize {
    int width = 0;  // as shown: rotation and crop applied
    int height = 0;
    int storedWidth = 0;  // as coded (ispe): what the decoder allocates before it crops
    int storedHeight = 0;
};

HandleSize sizeOf(const heif_image_handle* handle) {
    return {heif_image_handle_get_width(handle),
            heif_image_handle_get_height(handle),
            heif_image_handle_get_ispe_width(handle),
            heif_image_handle_get_ispe_height(handle)};
}

void checkSize(const HandleSize& size, std::uint64_t maxPixels) {
    if (size.width <= 0 || size.height <= 0) {
        throw ImageDecodeError("HEIF 사진에 크기가 없습니다");
    }
    for (const auto& [width, height] : {std::pair{size.width, size.height}, {size.storedWidth, size.storedHeight}}) {
        if (static_cast<std::uint64_t>(std::max(width, 0)) * static_cast<std::uint64_t>(std::max(height, 0)) >
            maxPixels) {
            throw ImageDecodeError(tooManyPixelsText("HEIF", width, height, maxPixels));
        }
    }
}

// The embedded thumbnail to show instead of the photo for a picture that fits bound x bound: the smallest that
// covers the fit on both sides and lies the same way (a thumbnail stored without the photo's rotation would not).
HandlePtr coveringThumbnail(const heif_image_handle* primary, PhotoSize fullSize, int bound, std::uint64_t maxPixels) {
    const PhotoSize target = fitWithin(fullSize.width, fullSize.height, bound);
    const int count = heif_image_handle_get_number_of_thumbnails(primary);
    if (count <= 0) {
        return nullptr;
    }
    std::vector<heif_item_id> ids(static_cast<std::size_t>(count));
    const int listed = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
    HandlePtr best;
    std::uint64_t bestPixels = 0;
    for (int i = 0; i < std::min(listed, count); ++i) {
        heif_image_handle* raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[static_cast<std::size_t>(i)], &raw).code != heif_error_Ok) {
            continue;
        }
        HandlePtr thumbnail(raw);
        const HandleSize size = sizeOf(thumbnail.get());
        const auto pixels = static_cast<std::uint64_t>(std::max(size.width, 0)) * std::max(size.height, 0);
        const bool sameWay = (size.width >= size.height) == (fullSize.width >= fullSize.height);
        const bool withinLimits =
            pixels <= maxPixels &&
            static_cast<std::uint64_t>(std::max(size.storedWidth, 0)) * std::max(size.storedHeight, 0) <= maxPixels;
        if (size.width >= target.width && size.height >= target.height && sameWay && withinLimits &&
            (!best || pixels < bestPixels)) {
            best = std::move(thumbnail);
            bestPixels = pixels;
        }
    }
    return best;
}

// libheif's interleaved R, G, B(, A) bytes as 0xAARRGGBB, laid over white.
Bitmap toBitmap(const heif_image* image, bool alpha, bool premultiplied) {
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    const int channels = alpha ? 4 : 3;
    if (plane == nullptr || width <= 0 || height <= 0 || stride < width * channels) {
        throw ImageDecodeError("HEIF 사진을 읽었으나 쓸 수 있는 화소가 없습니다");
    }
    Bitmap pixels(width, height);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = plane + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint32_t* out = pixels.row(y);
        for (int x = 0; x < width; ++x, in += channels) {
            std::uint32_t r = in[0], g = in[1], b = in[2];
            if (alpha && in[3] != 0xFF) {
                const std::uint32_t a = in[3];
                if (premultiplied) {
                    // Already multiplied by alpha: white shows through by what alpha leaves.
                    r = std::min<std::uint32_t>(255, r + 255 - a);
                    g = std::min<std::uint32_t>(255, g + 255 - a);
                    b = std::min<std::uint32_t>(255, b + 255 - a);
                } else {
                    r = channelOverWhite(r, a);
                    g = channelOverWhite(g, a);
                    b = channelOverWhite(b, a);
                }
            }
            out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return pixels;
}

// An nclx box's colour space. The matrix coefficients and range are libheif's to apply when it makes RGB; the
// primaries come as libheif reads their code, and the transfer is the curve of its code.
PhotoColour colourOfNclx(const heif_color_profile_nclx& nclx) {
    PhotoColour colour;
    const int primaries = nclx.color_primaries;
    const int transfer = nclx.transfer_characteristics;
    const bool unspecifiedPrimaries = primaries == heif_color_primaries_unspecified;
    if ((primaries == heif_color_primaries_ITU_R_BT_709_5 || unspecifiedPrimaries) &&
        (transfer == heif_transfer_characteristic_IEC_61966_2_1 ||
         transfer == heif_transfer_characteristic_unspecified)) {
        colour.kind = PhotoColour::Kind::Srgb;
        return colour;
    }
    colour.kind = PhotoColour::Kind::Chromaticities;
    switch (transfer) {
        case heif_transfer_characteristic_ITU_R_BT_709_5:
        case heif_transfer_characteristic_ITU_R_BT_601_6:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_10bit:
        case heif_transfer_characteristic_ITU_R_BT_2020_2_12bit:
            colour.transfer = TransferCurve::Bt709;
            break;
        case heif_transfer_characteristic_IEC_61966_2_1:
        case heif_transfer_characteristic_unspecified:
            colour.transfer = TransferCurve::Srgb;
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_M:
            colour.transfer = TransferCurve::Gamma;
            colour.gamma = 2.2;
            break;
        case heif_transfer_characteristic_ITU_R_BT_470_6_System_B_G:
            colour.transfer = TransferCurve::Gamma;
            colour.gamma = 2.8;
            break;
        case heif_transfer_characteristic_linear:
            colour.transfer = TransferCurve::Gamma;
            colour.gamma = 1.0;
            break;
        case heif_transfer_characteristic_ITU_R_BT_2100_0_PQ:
            colour.transfer = TransferCurve::Pq;
            break;
        case heif_transfer_characteristic_ITU_R_BT_2100_0_HLG:
            colour.transfer = TransferCurve::Hlg;
            break;
        default:
            colour.kind = PhotoColour::Kind::Unusable;
            return colour;
    }
    switch (primaries) {
        case heif_color_primaries_unspecified:
            // Taken as sRGB's, which are BT.709's.
            colour.white = {0.3127, 0.3290};
            colour.red = {0.64, 0.33};
            colour.green = {0.30, 0.60};
            colour.blue = {0.15, 0.06};
            return colour;
        case heif_color_primaries_ITU_R_BT_709_5:
        case heif_color_primaries_ITU_R_BT_470_6_System_M:
        case heif_color_primaries_ITU_R_BT_470_6_System_B_G:
        case heif_color_primaries_ITU_R_BT_601_6:
        case heif_color_primaries_SMPTE_240M:
        case heif_color_primaries_generic_film:
        case heif_color_primaries_ITU_R_BT_2020_2_and_2100_0:
        case heif_color_primaries_SMPTE_RP_431_2:
        case heif_color_primaries_SMPTE_EG_432_1:
        case heif_color_primaries_EBU_Tech_3213_E:
            break;
        default:
            colour.kind = PhotoColour::Kind::Unusable;
            return colour;
    }
    colour.white = {nclx.color_primary_white_x, nclx.color_primary_white_y};
    colour.red = {nclx.color_primary_red_x, nclx.color_primary_red_y};
    colour.green = {nclx.color_primary_green_x, nclx.color_primary_green_y};
    colour.blue = {nclx.color_primary_blue_x, nclx.color_primary_blue_y};
    return colour;
}

// The colr box of an image: an ICC profile (prof or rICC; preferred when there are both) or nclx.
PhotoColour colourOf(const heif_image_handle* handle) {
    PhotoColour colour;
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
        colour.kind = PhotoColour::Kind::Unusable;
        if (size > 0 && size <= kMaxColourProfileBytes) {
            colour.iccProfile.resize(size);
            if (heif_image_handle_get_raw_color_profile(handle, colour.iccProfile.data()).code == heif_error_Ok) {
                colour.kind = PhotoColour::Kind::IccProfile;
            }
        }
        return colour;
    }
    heif_color_profile_nclx* raw = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &raw);
    // libheif hands over what it allocated also when it refuses the box (primaries it does not know).
    const NclxPtr nclx(raw);
    if (error.code == heif_error_Color_profile_does_not_exist) {
        return colour;
    }
    if (error.code != heif_error_Ok || !nclx) {
        colour.kind = PhotoColour::Kind::Unusable;
        return colour;
    }
    return colourOfNclx(*nclx);
}

Bitmap decodeHandle(heif_context* context, const heif_image_handle* handle) {
    // A grid libheif decodes spreads its tiles over the cores that other work leaves free (none: this thread
    // alone), held while it decodes.
    const BorrowedCores threads(usableCores() - 1);
    heif_context_set_max_decoding_threads(context, threads.count() > 0 ? static_cast<int>(threads.count()) + 1 : 0);
    const OptionsPtr decoding(heif_decoding_options_alloc());
    if (!decoding) {
        throw ImageDecodeError("HEIF 디코더를 시작할 수 없습니다");
    }
    decoding->ignore_transformations = 0;  // rotation, mirror and crop as the file says
    decoding->convert_hdr_to_8bit = 1;
    const bool alpha = heif_image_handle_has_alpha_channel(handle) != 0;
    heif_image* raw = nullptr;
    check(heif_decode_image(handle,
                            &raw,
                            heif_colorspace_RGB,
                            alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB,
                            decoding.get()),
          "사진을 읽을 수 없습니다");
    const ImagePtr image(raw);
    return toBitmap(image.get(), alpha, heif_image_handle_is_premultiplied_alpha(handle) != 0);
}

// A HEIF file read by libheif as far as its primary image's description: the handle, its sizes checked.
struct OpenedHeif {
    ContextPtr context;
    HandlePtr primary;
    HandleSize size;
};

OpenedHeif openHeif(std::span<const std::uint8_t> bytes, std::uint64_t maxPixels) {
    // Once, before the first context, whichever thread comes first: libheif registers its decoders here. Never
    // undone: the decoders stay for the process's life.
    static const bool initialised = heif_init(nullptr).code == heif_error_Ok;
    if (!initialised) {
        throw ImageDecodeError("HEIF 디코더를 시작할 수 없습니다");
    }
    OpenedHeif opened;
    opened.context.reset(heif_context_alloc());
    if (!opened.context) {
        throw ImageDecodeError("HEIF 디코더를 시작할 수 없습니다");
    }
    // libheif checks every image's stored sides against this while it reads the file, and a grid's or overlay's
    // own canvas before allocating it, which the image's sizes do not bound. A side past twice the square root of
    // the pixel cap makes no photo within it that is not a sliver.
    const auto capSide =
        static_cast<int>(std::min<double>(kMaxHeifSide, 2.0 * std::sqrt(static_cast<double>(maxPixels))));
    heif_context_set_maximum_image_size_limit(opened.context.get(), std::max(capSide, 1));
    // libheif keeps pointing into bytes, which outlive the context.
    check(heif_context_read_from_memory_without_copy(opened.context.get(), bytes.data(), bytes.size(), nullptr),
          "파일을 읽을 수 없습니다");
    heif_image_handle* rawPrimary = nullptr;
    check(heif_context_get_primary_image_handle(opened.context.get(), &rawPrimary), "파일에 사진이 없습니다");
    opened.primary.reset(rawPrimary);
    opened.size = sizeOf(opened.primary.get());
    checkSize(opened.size, maxPixels);
    return opened;
}

// The layout of the primary image when it is a phone's grid the tile readers take, of the size libheif gives it
// (before its rotation); nullopt otherwise.
std::optional<HevcGridLayout> gridOf(const OpenedHeif& opened,
                                     std::span<const std::uint8_t> bytes,
                                     std::uint64_t maxPixels) {
    if (heif_image_handle_has_alpha_channel(opened.primary.get()) != 0) {
        return std::nullopt;
    }
    std::optional<HevcGridLayout> layout = readHevcGrid(bytes, maxPixels);
    if (!layout) {
        return std::nullopt;
    }
    const bool turned = layout->counterClockwiseTurns % 2 != 0;
    const int width = turned ? opened.size.height : opened.size.width;
    const int height = turned ? opened.size.width : opened.size.height;
    if (layout->width != width || layout->height != height) {
        return std::nullopt;
    }
    return layout;
}

// irot's counter-clockwise quarter turns as an orientation (imaging::oriented's numbering).
int orientationOfTurns(int counterClockwiseTurns) {
    static constexpr int kOrientations[] = {kOrientationAsStored, 8, 3, 6};
    return kOrientations[counterClockwiseTurns & 3];
}

}  // namespace

std::optional<SlotPicture> decodeHeifSlotPicture(std::span<const std::uint8_t> bytes,
                                                 const PhotoEditPlan& plan,
                                                 const std::function<Rect(PhotoSize edited)>& cropFor,
                                                 int width,
                                                 int height,
                                                 std::uint64_t maxPixels) {
    const OpenedHeif opened = openHeif(bytes, maxPixels);
    const std::optional<HevcGridLayout> layout = gridOf(opened, bytes, maxPixels);
    if (!layout) {
        return std::nullopt;
    }
    SlotPicture result;
    const PhotoSize shown{opened.size.width, opened.size.height};
    result.photoSize = orientationSwapsSides(plan.orientation) ? PhotoSize{shown.height, shown.width} : shown;
    result.crop = cropFor(result.photoSize);
    const Rect& crop = result.crop;
    if (crop.width() < width || crop.height() < height) {
        return std::nullopt;  // enlarged: bilinear reads around the crop, from the whole photo
    }
    const int orientation = followedBy(orientationOfTurns(layout->counterClockwiseTurns), plan.orientation);
    PartBlocks blocks = partBlocks(layout->width, layout->height, orientation, crop, width, height);
    const PreparedColour colour = prepareColour(colourOf(opened.primary.get()), SampleLayout::Rgb);
    GridReduction reduction;
    reduction.columnBounds = std::move(blocks.columnBounds);
    reduction.rowBounds = std::move(blocks.rowBounds);
    reduction.conversion = colour.conversion.get();
    reduction.brightnessSteps = plan.brightnessSteps;
    std::optional<Bitmap> reduced = reduceHevcGrid(*layout, bytes, reduction);
    if (!reduced) {
        return std::nullopt;
    }
    result.picture = oriented(std::move(*reduced), orientation);
    return result;
}

DecodedPhoto decodeHeifPhoto(std::span<const std::uint8_t> bytes, const PhotoDecodeOptions& options) {
    const OpenedHeif opened = openHeif(bytes, options.maxPixels);
    heif_context* const context = opened.context.get();
    const heif_image_handle* const primary = opened.primary.get();
    const HandleSize& size = opened.size;

    DecodedPhoto photo;
    photo.fullSize = {size.width, size.height};
    HandlePtr thumbnail;
    if (options.fitBound > 0) {
        thumbnail = coveringThumbnail(primary, photo.fullSize, options.fitBound, options.maxPixels);
    }
    // Converted after the decode, from whatever image served: an RGB bitmap at the size kept, whichever way libheif
    // made it.
    const PhotoColour primaryColour = colourOf(primary);
    if (thumbnail) {
        Bitmap small = decodeHandle(context, thumbnail.get());
        const PhotoSize target = fitWithin(photo.fullSize.width, photo.fullSize.height, options.fitBound);
        if (small.width() >= target.width && small.height() >= target.height) {
            // Phones give the thumbnail the photo's colr box; one without is taken to be the photo's colours.
            PhotoColour thumbnailColour = colourOf(thumbnail.get());
            photo.colour =
                bringToSrgb(small,
                            thumbnailColour.kind == PhotoColour::Kind::Unstated ? primaryColour : thumbnailColour,
                            SampleLayout::Rgb);
            photo.pixels = std::move(small);
            return photo;
        }
    }
    if (options.fitBound > 0) {
        // A phone's grid of tiles, reduced tile by tile as its samples become RGB, never assembled: the fit of the
        // stored photo (the fit of the turned photo is the turned fit), each block's mean rounded as the reduction
        // after it would: down before a colour conversion (the draft filter), to the nearest for the thumbnail's own
        // box filter.
        if (const std::optional<HevcGridLayout> layout = gridOf(opened, bytes, options.maxPixels)) {
            const PreparedColour prepared = prepareColour(primaryColour, SampleLayout::Rgb);
            const PhotoSize fit = fitWithin(layout->width, layout->height, options.fitBound);
            GridReduction reduction;
            for (int k = 0; k <= fit.width; ++k) {
                reduction.columnBounds.push_back(blockBoundary(k, layout->width, fit.width));
            }
            for (int k = 0; k <= fit.height; ++k) {
                reduction.rowBounds.push_back(blockBoundary(k, layout->height, fit.height));
            }
            reduction.rounding = prepared.conversion ? BlockRounding::Down : BlockRounding::Nearest;
            if (std::optional<Bitmap> reduced = reduceHevcGrid(*layout, bytes, reduction)) {
                photo.colour = prepared.handling;
                photo.pixels = oriented(std::move(*reduced), orientationOfTurns(layout->counterClockwiseTurns));
                if (prepared.conversion) {
                    convertInPlace(*prepared.conversion, photo.pixels, options.fitBound);
                }
                return photo;
            }
        }
    } else if (heif_image_handle_has_alpha_channel(primary) == 0) {
        // A phone's grid of tiles, decoded here tile by tile into one set of YCbCr planes, on the cores other work
        // leaves free, and converted in one pass.
        std::optional<HevcGrid> grid = decodeHevcGrid(bytes, options.maxPixels);
        const int turns = grid ? grid->counterClockwiseTurns : 0;
        const bool turned = turns % 2 != 0;
        const PhotoSize stored = turned ? PhotoSize{size.height, size.width} : PhotoSize{size.width, size.height};
        if (grid && grid->planes.width == stored.width && grid->planes.height == stored.height) {
            const PreparedColour prepared = prepareColour(primaryColour, SampleLayout::Rgb);
            photo.colour = prepared.handling;
            photo.pixels = planesToBitmap(grid->planes);
            grid.reset();  // the planes are let go before the turn and the colour conversion
            photo.pixels = oriented(std::move(photo.pixels), orientationOfTurns(turns));
            if (prepared.conversion) {
                convertInPlace(*prepared.conversion, photo.pixels);
            }
            return photo;
        }
    }
    // libheif holds its own planes and RGB picture beside the bitmap: a smaller cap than the tile readers'.
    checkSize(size, std::min(options.maxPixels, options.maxWholePixels / 2));
    photo.pixels = decodeHandle(context, primary);
    // What libheif made is what is shown, whatever rounding its crop took.
    photo.fullSize = {photo.pixels.width(), photo.pixels.height()};
    photo.colour = bringToSrgb(photo.pixels, primaryColour, SampleLayout::Rgb, options.fitBound);
    return photo;
}

}  // namespace tessaly::imaging

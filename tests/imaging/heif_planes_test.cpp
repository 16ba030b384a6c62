// YCbCr planes converted here (heif_planes.h): the real iPhone grid, decoded tile by tile (heif_grid.h) and
// converted with libheif's arithmetic for a grid's tiles, against libheif's own RGB of the whole file, whole and
// reduced; and the fused reduction against both box filters of the whole conversion over a table of chroma formats,
// matrices, ranges and odd sizes, on planes coded here by libheif's encoder (x265).
#include "imaging/heif_planes.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <libheif/heif.h>

#include "files/file_bytes.h"
#include "imaging/colour_profile.h"
#include "imaging/draft_stretch.h"
#include "imaging/over_white.h"
#include "imaging/photo_decoder.h"
#include "support/test_heif.h"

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
using ImagePtr = std::unique_ptr<const heif_image, ImageDeleter>;

// A file's primary image decoded by libheif in the colour space and chroma asked for.
struct LibheifDecode {
    std::unique_ptr<heif_context, ContextDeleter> context;
    std::unique_ptr<const heif_image_handle, HandleDeleter> handle;
    ImagePtr image;
};

LibheifDecode libheifDecode(const std::vector<std::uint8_t>& bytes, heif_colorspace space, heif_chroma chroma) {
    LibheifDecode decoded;
    decoded.context.reset(heif_context_alloc());
    EXPECT_EQ(
        heif_context_read_from_memory_without_copy(decoded.context.get(), bytes.data(), bytes.size(), nullptr).code,
        heif_error_Ok);
    heif_image_handle* handle = nullptr;
    EXPECT_EQ(heif_context_get_primary_image_handle(decoded.context.get(), &handle).code, heif_error_Ok);
    decoded.handle.reset(handle);
    heif_decoding_options* options = heif_decoding_options_alloc();
    options->convert_hdr_to_8bit = 1;
    heif_image* image = nullptr;
    EXPECT_EQ(heif_decode_image(handle, &image, space, chroma, options).code, heif_error_Ok);
    heif_decoding_options_free(options);
    decoded.image.reset(image);
    return decoded;
}

// libheif's own RGB of the file, transparency laid over white: the reference.
Bitmap libheifRgb(const std::vector<std::uint8_t>& bytes) {
    heif_context* probe = heif_context_alloc();
    (void)heif_context_read_from_memory_without_copy(probe, bytes.data(), bytes.size(), nullptr);
    heif_image_handle* handle = nullptr;
    (void)heif_context_get_primary_image_handle(probe, &handle);
    const bool alpha = handle != nullptr && heif_image_handle_has_alpha_channel(handle) != 0;
    heif_image_handle_release(handle);
    heif_context_free(probe);

    const LibheifDecode decoded =
        libheifDecode(bytes, heif_colorspace_RGB, alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB);
    const heif_image* image = decoded.image.get();
    const int width = heif_image_get_width(image, heif_channel_interleaved);
    const int height = heif_image_get_height(image, heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(image, heif_channel_interleaved, &stride);
    Bitmap pixels(width, height);
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = plane + static_cast<std::ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x, in += channels) {
            std::uint32_t r = in[0], g = in[1], b = in[2];
            if (alpha) {
                r = channelOverWhite(r, in[3]);
                g = channelOverWhite(g, in[3]);
                b = channelOverWhite(b, in[3]);
            }
            pixels.setPixel(x, y, 0xFF000000u | r << 16 | g << 8 | b);
        }
    }
    return pixels;
}

// The rounded block mean over the same blocks as the thumbnail's box filter, written out plainly.
Bitmap roundedBoxReduce(const Bitmap& source, int width, int height) {
    Bitmap out(width, height);
    for (int j = 0; j < height; ++j) {
        const int y0 = j * source.height() / height;
        const int y1 = (j + 1) * source.height() / height;
        for (int i = 0; i < width; ++i) {
            const int x0 = i * source.width() / width;
            const int x1 = (i + 1) * source.width() / width;
            std::uint32_t sums[3] = {0, 0, 0};
            for (int y = y0; y < y1; ++y) {
                for (int x = x0; x < x1; ++x) {
                    const std::uint32_t p = source.pixel(x, y);
                    sums[0] += (p >> 16) & 0xFFu;
                    sums[1] += (p >> 8) & 0xFFu;
                    sums[2] += p & 0xFFu;
                }
            }
            const auto count = static_cast<std::uint32_t>((y1 - y0) * (x1 - x0));
            out.setPixel(i,
                         j,
                         0xFF000000u | ((sums[0] + count / 2) / count) << 16 | ((sums[1] + count / 2) / count) << 8 |
                             ((sums[2] + count / 2) / count));
        }
    }
    return out;
}

// The planes libheif decodes a file's primary image into, in the YCbCr form asked for.
HeifPlanes planesOf(const LibheifDecode& decoded, int chroma) {
    const heif_image* image = decoded.image.get();
    HeifPlanes planes;
    planes.width = heif_image_get_primary_width(image);
    planes.height = heif_image_get_primary_height(image);
    planes.chromaShiftX = chroma == 444 ? 0 : 1;
    planes.chromaShiftY = chroma == 420 ? 1 : 0;
    const heif_channel channels[] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int i = 0; i < 3; ++i) {
        int stride = 0;
        planes.plane[i] = heif_image_get_plane_readonly(image, channels[i], &stride);
        planes.stride[i] = stride;
    }
    // The matrix and range the decoder found in the stream (its VUI), as libheif converts with them.
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_get_nclx_color_profile(image, &nclx).code == heif_error_Ok && nclx != nullptr) {
        planes.matrix = ycbcrMatrixFor(nclx->matrix_coefficients, nclx->full_range_flag != 0);
    }
    heif_nclx_color_profile_free(nclx);
    return planes;
}

heif_chroma heifChroma(int chroma) {
    return chroma == 444 ? heif_chroma_444 : chroma == 422 ? heif_chroma_422 : heif_chroma_420;
}

struct PlanesCase {
    const char* name;
    int width;
    int height;
    testing::TestYCbCrOptions options;
};

class HeifPlanesConversion : public ::testing::TestWithParam<PlanesCase> {};

// The fused reduction is the box filter over exactly the pixels the whole conversion makes: rounded down it is the
// draft filter (which reduces before a colour conversion), rounded to the nearest the thumbnail's. Planes of every
// chroma format, matrix and range, odd sizes, fits down to a few pixels and single rows and columns.
TEST_P(HeifPlanesConversion, ReducedIsTheBoxFilterOfTheWhole) {
    const PlanesCase& c = GetParam();
    const std::vector<std::uint8_t> bytes = testing::encodeTestHeifYCbCr(c.width, c.height, c.options);
    const LibheifDecode decoded = libheifDecode(bytes, heif_colorspace_YCbCr, heifChroma(c.options.chroma));
    ASSERT_EQ(heif_image_get_chroma_format(decoded.image.get()), heifChroma(c.options.chroma));
    HeifPlanes planes = planesOf(decoded, c.options.chroma);
    if (c.options.nclxMatrix > 0) {
        planes.matrix = ycbcrMatrixFor(c.options.nclxMatrix, c.options.fullRange);
    }
    const Bitmap whole = planesToBitmap(planes);
    ASSERT_EQ(whole.width(), c.width);
    ASSERT_EQ(whole.height(), c.height);
    const PhotoSize third = fitWithin(c.width, c.height, c.width / 3);
    for (const auto& [width, height] :
         {std::pair{third.width, third.height}, {7, 5}, {c.width, 1}, {1, c.height}, {c.width - 1, c.height - 1}}) {
        Bitmap drafted(width, height);
        draftStretch(drafted, {0, 0, width, height}, whole, {0, 0, c.width, c.height});
        EXPECT_EQ(planesToReducedBitmap(planes, width, height, BlockRounding::Down), drafted)
            << width << " x " << height;
        EXPECT_EQ(planesToReducedBitmap(planes, width, height, BlockRounding::Nearest),
                  roundedBoxReduce(whole, width, height))
            << width << " x " << height;
    }
}

using Options = testing::TestYCbCrOptions;

INSTANTIATE_TEST_SUITE_P(
    ChromaMatrixRange,
    HeifPlanesConversion,
    ::testing::Values(PlanesCase{"Yuv420", 96, 64, Options{}},
                      PlanesCase{"Yuv420Odd", 97, 61, Options{}},
                      PlanesCase{"Yuv422Odd", 75, 53, Options{.chroma = 422}},
                      PlanesCase{"Yuv444", 64, 48, Options{.chroma = 444}},
                      PlanesCase{"Bt709Full", 65, 47, Options{.nclxMatrix = 1}},
                      PlanesCase{"Bt601Limited", 66, 45, Options{.nclxMatrix = 6, .fullRange = false}},
                      PlanesCase{
                          "Bt709Limited444", 49, 33, Options{.chroma = 444, .nclxMatrix = 1, .fullRange = false}},
                      PlanesCase{"Bt2020Full422", 58, 40, Options{.chroma = 422, .nclxMatrix = 9}}),
    [](const ::testing::TestParamInfo<PlanesCase>& param) { return std::string(param.param.name); });

// The real phone photo: a grid of HEVC tiles with a Display P3 profile. Whole, it is exactly libheif's RGB brought
// to sRGB; as a thumbnail it comes from its embedded 320 x 240 picture.
TEST(HeifPlanesPhone, IphoneGridIsLibheifsRgbConverted) {
    const std::vector<std::uint8_t> bytes =
        files::readFileBytes(std::filesystem::path(TESSALY_TEST_DATA_DIR) / "heic-iphone7.heic");
    Bitmap reference = libheifRgb(bytes);
    ASSERT_EQ(reference.width(), 4032);
    ASSERT_EQ(reference.height(), 3024);
    PhotoColour p3;
    const LibheifDecode decoded = libheifDecode(bytes, heif_colorspace_RGB, heif_chroma_interleaved_RGB);
    p3.kind = PhotoColour::Kind::IccProfile;
    p3.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(decoded.handle.get()));
    ASSERT_EQ(heif_image_handle_get_raw_color_profile(decoded.handle.get(), p3.iccProfile.data()).code, heif_error_Ok);
    ASSERT_EQ(bringToSrgb(reference, p3, SampleLayout::Rgb), ColourHandling::Converted);

    const DecodedPhoto photo = decodePhoto(bytes);
    EXPECT_EQ(photo.colour, ColourHandling::Converted);
    EXPECT_EQ(photo.pixels, reference);

    // A fit the embedded 320 x 240 picture does not cover: reduced from the tiles' planes, rounded down, before
    // the conversion, exactly as the draft filter reduces libheif's RGB.
    const Bitmap libheifOwn = libheifRgb(bytes);
    const PhotoSize fit = fitWithin(4032, 3024, 400);
    Bitmap drafted(fit.width, fit.height);
    draftStretch(drafted, {0, 0, fit.width, fit.height}, libheifOwn, {0, 0, 4032, 3024});
    ASSERT_EQ(bringToSrgb(drafted, p3, SampleLayout::Rgb), ColourHandling::Converted);
    EXPECT_EQ(decodePhoto(bytes, {.fitBound = 400}).pixels, drafted);

    const DecodedPhoto thumbnail = decodePhoto(bytes, {.fitBound = 130});
    EXPECT_EQ(thumbnail.fullSize, (PhotoSize{4032, 3024}));
    EXPECT_GE(thumbnail.pixels.width(), 130);
    EXPECT_LE(thumbnail.pixels.width(), 320);
}

// The phone photo taken sideways or mirrored: its boxes turn and mirror the grid, and the tiles decoded here come
// out exactly as libheif shows the file. (A reduced decode is reduced before the turn, so its blocks start at
// the stored picture's corner: a thumbnail, never printed.)
TEST(HeifPlanesPhone, TurnedAndMirroredGridIsLibheifsPicture) {
    const std::vector<std::uint8_t> original =
        files::readFileBytes(std::filesystem::path(TESSALY_TEST_DATA_DIR) / "heic-iphone7.heic");
    PhotoColour p3;
    {
        const LibheifDecode decoded = libheifDecode(original, heif_colorspace_RGB, heif_chroma_interleaved_RGB);
        p3.kind = PhotoColour::Kind::IccProfile;
        p3.iccProfile.resize(heif_image_handle_get_raw_color_profile_size(decoded.handle.get()));
        ASSERT_EQ(heif_image_handle_get_raw_color_profile(decoded.handle.get(), p3.iccProfile.data()).code,
                  heif_error_Ok);
    }
    const struct {
        std::vector<std::string> properties;
        int width;
        int height;
    } cases[] = {
        {{"irot=1"}, 3024, 4032},
        {{"imir=1"}, 4032, 3024},
        {{"irot=3", "imir=0"}, 3024, 4032},
        {{"irot=2", "imir=1"}, 4032, 3024},
    };
    for (const auto& c : cases) {
        const std::string name = ::testing::PrintToString(c.properties);
        const std::vector<std::uint8_t> bytes = testing::withHeifTransforms(original, c.properties);
        Bitmap reference = libheifRgb(bytes);
        ASSERT_EQ(reference.width(), c.width) << name;
        ASSERT_EQ(reference.height(), c.height) << name;
        ASSERT_EQ(bringToSrgb(reference, p3, SampleLayout::Rgb), ColourHandling::Converted);
        EXPECT_EQ(decodePhoto(bytes).pixels, reference) << name;
    }
}

}  // namespace
}  // namespace tessaly::imaging

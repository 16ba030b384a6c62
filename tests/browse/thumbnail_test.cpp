/*
 * Tests how thumbnails are made, from the box reduction that shrinks pixels to makeThumbnail on
 * JPEG variants, camera-tagged orientations, PNG, WebP, HEIC and AVIF, transparency, unreadable
 * files, and the batch helper at several thread counts. Most checks build an oracle: the source
 * picture reduced by boxReduce in one step and, where tagged, placed as the tag says. A thumbnail
 * passes when its mean per-channel difference from that oracle is under 3. Expected sizes are the
 * photo as shown fitted within 130 on the longer side, never enlarged.
 */
#include "browse/thumbnail.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/photo_decoder.h"
#include "support/orientation_oracle.h"
#include "support/temp_dir.h"
#include "support/test_heif.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"
#include "support/test_webp.h"
#include "support/thumbnail_batch.h"

namespace tessaly::browse {
namespace {

namespace fs = std::filesystem;
using imaging::Bitmap;
using imaging::PhotoSize;

TEST(BoxReduce, EachTargetPixelIsTheRoundedMeanOfItsBlock) {
    // A five-by-two source cut into two blocks across and one down, so each block spans both rows:
    // the first holds four pixels, the second six.
    Bitmap source(5, 2);
    // Columns 0-1 form the first block, 2-4 the second (5 * 1 / 2 = 2).
    const std::uint32_t values[2][5] = {{0xFF000000, 0xFF0A0A0A, 0xFF646464, 0xFF000000, 0xFF000000},
                                        {0xFF000001, 0xFF0A0A0A, 0xFF000000, 0xFF000000, 0xFF2D2D2D}};
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 5; ++x) {
            source.setPixel(x, y, values[y][x]);
        }
    }
    const Bitmap out = boxReduce(source, 2, 1);
    ASSERT_EQ(out.width(), 2);
    ASSERT_EQ(out.height(), 1);
    EXPECT_EQ(out.pixel(0, 0), 0xFF050505u);  // blue (0+10+1+10)/4 = 5.25
    EXPECT_EQ(out.pixel(1, 0), 0xFF181818u);  // (100 + 45) / 6 = 24.17
}

// Equal sizes give blocks of one pixel, so the result must equal the source exactly. A uniform
// picture must keep its very colour even though 400 / 130 is not whole and the blocks differ in
// width, so rounding may not drift.
TEST(BoxReduce, SameSizeIsACopyAndUniformStaysUniform) {
    const Bitmap pattern = testing::makePatternBitmap(17, 9);
    EXPECT_EQ(boxReduce(pattern, 17, 9), pattern);
    const Bitmap grey(400, 300, 0xFF7F8081);
    EXPECT_EQ(boxReduce(grey, 130, 98), Bitmap(130, 98, 0xFF7F8081));
}

// Mean absolute difference per channel between two bitmaps of one size.
double meanDifference(const Bitmap& a, const Bitmap& b) {
    // Compares only the blue, green and red bytes and ignores alpha; b is read at a's coordinates,
    // so both must have a's size. The threshold of 3.0 used below is an average of under three
    // levels out of 255.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            for (int shift : {0, 8, 16}) {
                sum += std::abs(static_cast<int>((a.pixel(x, y) >> shift) & 0xFF) -
                                static_cast<int>((b.pixel(x, y) >> shift) & 0xFF));
            }
        }
    }
    return sum / (3.0 * static_cast<double>(a.pixelCount()));
}

// Gradients in three directions: survives JPEG almost unchanged, yet shows any turn or mirror.
Bitmap makeSmoothPicture(int width, int height) {
    // Red rises with x, green with y and blue along a diagonal, so each of the eight orientations
    // gives a different picture. For an 800-wide picture, x = 400 gives red 400 × 255 / 800 = 127;
    // blue's numerator tops out at width + height − 2, so it stays under 255.
    Bitmap image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const auto r = static_cast<std::uint32_t>(x * 255 / width);
            const auto g = static_cast<std::uint32_t>(y * 255 / height);
            const auto b = static_cast<std::uint32_t>((width - 1 - x + y) * 255 / (width + height));
            image.setPixel(x, y, 0xFF000000u | (r << 16) | (g << 8) | b);
        }
    }
    return image;
}

// What the test encoder stores for a greyscale file.
Bitmap toGrey(const Bitmap& colour) {
    // Integer luma with weights 299, 587 and 114 per thousand, truncated: pure red 255 gives 255 ×
    // 299 / 1000 = 76. The oracle for a greyscale file has to start from this, since the file
    // holds no colour.
    Bitmap grey(colour.width(), colour.height());
    for (int y = 0; y < colour.height(); ++y) {
        for (int x = 0; x < colour.width(); ++x) {
            const std::uint32_t p = colour.pixel(x, y);
            const std::uint32_t v = (((p >> 16) & 0xFF) * 299 + ((p >> 8) & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
            grey.setPixel(x, y, 0xFF000000u | (v << 16) | (v << 8) | v);
        }
    }
    return grey;
}

// One JPEG case: the stored picture's size, the encoder options, and the size the thumbnail must
// be fitted to.
struct PhotoCase {
    const char* label;
    int width, height;
    testing::TestJpegOptions options;
    PhotoSize expected;
};

class ThumbnailOfPhoto : public ::testing::TestWithParam<PhotoCase> {};

TEST_P(ThumbnailOfPhoto, HasTheFittedSizeAndLooksLikeThePhoto) {
    const PhotoCase& c = GetParam();
    testing::TempDir dir;
    const Bitmap original = makeSmoothPicture(c.width, c.height);
    const fs::path path = dir / "photo.jpg";
    testing::writeTestJpeg(path, original, c.options);

    // The thumbnail is made from the path alone, so the size and colour model must be read from
    // the file itself.
    const std::optional<Bitmap> thumbnail = makeThumbnail(path.string());
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ(thumbnail->width(), c.expected.width);
    EXPECT_EQ(thumbnail->height(), c.expected.height);

    // Oracle: the original picture reduced in one step. A turned, mirrored or shifted thumbnail is far off.
    const Bitmap reference =
        boxReduce(c.options.greyscale ? toGrey(original) : original, c.expected.width, c.expected.height);
    EXPECT_LT(meanDifference(*thumbnail, reference), 3.0);
}

// The longer side is fitted to 130 and the other rounded: 1600 × 1200 gives 1200 × 130 / 1600 =
// 97.5, so 98, and 900 × 1200 gives 98 × 130 the other way. The 40 × 30 photo keeps its size, so a
// small photo is not enlarged.
INSTANTIATE_TEST_SUITE_P(Photos,
                         ThumbnailOfPhoto,
                         ::testing::Values(PhotoCase{"landscape", 1600, 1200, {}, {130, 98}},
                                           PhotoCase{"portrait", 900, 1200, {}, {98, 130}},
                                           PhotoCase{"tiny", 40, 30, {}, {40, 30}},
                                           PhotoCase{"progressive", 800, 600, {.progressive = true}, {130, 98}},
                                           PhotoCase{"greyscale", 640, 480, {.greyscale = true}, {130, 98}},
                                           PhotoCase{"cmyk", 520, 390, {.cmyk = true}, {130, 98}}),
                         [](const ::testing::TestParamInfo<PhotoCase>& p) { return std::string(p.param.label); });

// The orientation is the camera tag's value, written in the given byte order of the tag block; the
// expected size is that of the picture as shown.
struct OrientedCase {
    const char* label;
    int width, height, orientation;
    testing::ExifByteOrder order;
    PhotoSize expected;
};

class ThumbnailOfTaggedPhoto : public ::testing::TestWithParam<OrientedCase> {};

// A photo stored sideways with its camera tag gets the thumbnail of the photo as a viewer shows it: the fit of
// the turned size, made from turned pixels.
TEST_P(ThumbnailOfTaggedPhoto, IsTheThumbnailOfThePhotoAsShown) {
    const OrientedCase& c = GetParam();
    testing::TempDir dir;
    const Bitmap original = makeSmoothPicture(c.width, c.height);
    const fs::path path = dir / "photo.jpg";
    testing::writeBytes(path, testing::withExifOrientation(testing::encodeTestJpeg(original), c.orientation, c.order));

    const std::optional<Bitmap> thumbnail = makeThumbnail(path.string());
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ((PhotoSize{thumbnail->width(), thumbnail->height()}), c.expected);

    // Oracle: the stored picture reduced to the stored fit, then placed pixel by pixel as the tag says (reducing
    // and turning commute on a smooth picture). A thumbnail turned the wrong way is far off.
    const bool swaps = c.orientation >= 5;
    const Bitmap reduced =
        boxReduce(original, swaps ? c.expected.height : c.expected.width, swaps ? c.expected.width : c.expected.height);
    EXPECT_LT(meanDifference(*thumbnail, testing::orientedByDefinition(reduced, c.orientation)), 3.0);
}

// The 4000 × 3000 photo with tag 6 is shown 3000 × 4000 and so fits 98 × 130; values 2 and 3 keep
// the stored shape; the 40 × 30 photo turned shows 30 × 40, again not enlarged. Both byte orders
// appear, so either reading of the tag is checked.
INSTANTIATE_TEST_SUITE_P(
    Photos,
    ThumbnailOfTaggedPhoto,
    ::testing::Values(OrientedCase{"camera12MpTurned", 4000, 3000, 6, testing::ExifByteOrder::Intel, {98, 130}},
                      OrientedCase{"turnedBack", 1040, 780, 8, testing::ExifByteOrder::Motorola, {98, 130}},
                      OrientedCase{"transposed", 1600, 1200, 5, testing::ExifByteOrder::Intel, {98, 130}},
                      OrientedCase{"portraitTransversed", 900, 1200, 7, testing::ExifByteOrder::Motorola, {130, 98}},
                      OrientedCase{"halfTurn", 800, 600, 3, testing::ExifByteOrder::Motorola, {130, 98}},
                      OrientedCase{"mirrored", 640, 480, 2, testing::ExifByteOrder::Intel, {130, 98}},
                      OrientedCase{"tinyTurned", 40, 30, 6, testing::ExifByteOrder::Intel, {30, 40}}),
    [](const ::testing::TestParamInfo<OrientedCase>& p) { return std::string(p.param.label); });

// One format case: the file name to write, how to encode the picture into that format, and the tag
// the encoded file carries.
struct FormatCase {
    const char* label;
    const char* fileName;
    std::function<std::vector<std::uint8_t>(const Bitmap&)> encode;
    int orientation;  // how the file says to show the stored picture
    PhotoSize expected;
};

// Keeps the colours and sets alpha falling down the rows: 255 on the top row, and on the last row
// of a 390-high picture 255 − 389 × 255 / 390 = 255 − 254 = 1.
Bitmap withFallingAlpha(const Bitmap& picture) {
    Bitmap out = picture;
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            out.setPixel(
                x, y, (out.pixel(x, y) & 0x00FFFFFFu) | static_cast<std::uint32_t>(255 - y * 255 / out.height()) << 24);
        }
    }
    return out;
}

// The picture as paper shows it: each channel round((c * a + 255 * (255 - a)) / 255).
Bitmap overWhite(const Bitmap& picture) {
    // The added 127 rounds the division by 255. A fully clear pixel becomes 255 in each channel
    // whatever its colour, and a fully opaque one keeps its colour.
    Bitmap out(picture.width(), picture.height());
    for (int y = 0; y < out.height(); ++y) {
        for (int x = 0; x < out.width(); ++x) {
            const std::uint32_t p = picture.pixel(x, y);
            const std::uint32_t a = p >> 24;
            std::uint32_t result = 0xFF000000u;
            for (int shift : {0, 8, 16}) {
                result |= ((((p >> shift) & 0xFF) * a + 255 * (255 - a) + 127) / 255) << shift;
            }
            out.setPixel(x, y, result);
        }
    }
    return out;
}

class ThumbnailOfFormat : public ::testing::TestWithParam<FormatCase> {};

// Every format the listing offers gets its thumbnail through the same decoder: the fitted size of the photo as
// shown, looking like it, transparency over white; from the file and from its bytes alike.
TEST_P(ThumbnailOfFormat, HasTheFittedSizeAndLooksLikeThePhoto) {
    const FormatCase& c = GetParam();
    testing::TempDir dir;
    const Bitmap original = makeSmoothPicture(800, 600);
    const fs::path path = dir / c.fileName;
    testing::writeBytes(path, c.encode(original));

    const std::optional<Bitmap> thumbnail = makeThumbnail(path.string());
    ASSERT_TRUE(thumbnail.has_value());
    EXPECT_EQ((PhotoSize{thumbnail->width(), thumbnail->height()}), c.expected);
    // Every pixel must come out fully opaque, whatever alpha the file had.
    for (std::size_t i = 0; i < thumbnail->pixelCount(); ++i) {
        ASSERT_EQ(thumbnail->data()[i] >> 24, 0xFFu);
    }
    // As for tagged JPEGs, tags 5 to 8 mean the stored picture is reduced to the turned-back size
    // before the tag is applied.
    const bool swaps = c.orientation >= 5;
    const Bitmap reduced =
        boxReduce(original, swaps ? c.expected.height : c.expected.width, swaps ? c.expected.width : c.expected.height);
    EXPECT_LT(meanDifference(*thumbnail, testing::orientedByDefinition(reduced, c.orientation)), 3.0);
}

// From an 800 × 600 picture, files tagged 6 or 8 must come out 98 × 130. The HEIC case that also
// stores a thumbnail bounded at 240 must still give the fitted, turned picture that looks like the
// photo. AVIF is written by the same encoder with a flag.
INSTANTIATE_TEST_SUITE_P(
    Formats,
    ThumbnailOfFormat,
    ::testing::Values(
        FormatCase{"png", "shot.png", [](const Bitmap& b) { return testing::encodeTestPngOf(b); }, 1, {130, 98}},
        FormatCase{"webp", "saved.webp", [](const Bitmap& b) { return testing::encodeTestWebp(b); }, 1, {130, 98}},
        FormatCase{"webpTurned",
                   "saved.webp",
                   [](const Bitmap& b) { return testing::encodeTestWebp(b, {.exifOrientation = 6}); },
                   6,
                   {98, 130}},
        FormatCase{"heic", "IMG_0001.HEIC", [](const Bitmap& b) { return testing::encodeTestHeif(b); }, 1, {130, 98}},
        FormatCase{"heicTurned",
                   "IMG_0002.HEIC",
                   [](const Bitmap& b) { return testing::encodeTestHeif(b, {.orientation = 6}); },
                   6,
                   {98, 130}},
        FormatCase{
            "heicWithItsThumbnail",
            "IMG_0003.heic",
            [](const Bitmap& b) { return testing::encodeTestHeif(b, {.orientation = 8, .thumbnailBound = 240}); },
            8,
            {98, 130}},
        FormatCase{"avif",
                   "photo.avif",
                   [](const Bitmap& b) { return testing::encodeTestHeif(b, {.avif = true}); },
                   1,
                   {130, 98}}),
    [](const ::testing::TestParamInfo<FormatCase>& p) { return std::string(p.param.label); });

// Transparency is laid over white before reducing: a screenshot fading out shows white, never black.
TEST(ThumbnailOfTransparentPhoto, IsLaidOverWhite) {
    testing::TempDir dir;
    const Bitmap original = withFallingAlpha(makeSmoothPicture(520, 390));
    // Each file is written and read in turn. The oracle lays the full picture over white first and
    // reduces after, and alpha fades to almost nothing at the bottom, so a thumbnail blended over
    // black there would be far off.
    for (const auto& [name, bytes] : {std::pair{"fading.png", testing::encodeTestPngOf(original)},
                                      {"fading.webp", testing::encodeTestWebp(original, {.lossless = true})},
                                      {"fading.heic", testing::encodeTestHeif(original, {.alpha = true})}}) {
        testing::writeBytes(dir / name, bytes);
        const std::optional<Bitmap> thumbnail = makeThumbnail((dir / name).string());
        ASSERT_TRUE(thumbnail.has_value()) << name;
        EXPECT_LT(meanDifference(*thumbnail, boxReduce(overWhite(original), 130, 98)), 3.0) << name;
    }
}

TEST(ThumbnailOfBadFile, GivesNoThumbnailAndDoesNotHang) {
    testing::TempDir dir;
    const std::vector<std::uint8_t> good = testing::encodeTestJpeg(testing::makePatternBitmap(400, 300));
    // Each file fails in its own way: no bytes, half a JPEG, plain text, a header stating 60000 ×
    // 60000 with no picture data behind it, and a folder bearing a photo's name.
    testing::writeBytes(dir / "zero.jpg", {});
    testing::writeBytes(dir / "truncated.jpg", std::vector<std::uint8_t>(good.begin(), good.begin() + good.size() / 2));
    testing::writeBytes(dir / "text.jpg", std::vector<std::uint8_t>{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'});
    testing::writeBytes(dir / "huge-header.jpg", testing::jpegHeaderOnly(60000, 60000));
    fs::create_directory(dir / "folder.jpg");
    // A FIFO with no writer: opening it to read in blocking mode waits for a writer, so a maker
    // that did so would hang the test.
    ASSERT_EQ(::mkfifo((dir / "pipe.jpg").c_str(), 0600), 0);

    const Bitmap picture = testing::makePatternBitmap(400, 300);
    const auto half = [](std::vector<std::uint8_t> bytes) {
        bytes.resize(bytes.size() / 2);
        return bytes;
    };
    testing::writeBytes(dir / "truncated.png", half(testing::encodeTestPngOf(picture)));
    testing::writeBytes(dir / "truncated.webp", half(testing::encodeTestWebp(picture)));
    testing::writeBytes(dir / "truncated.heic", half(testing::encodeTestHeif(picture)));
    // A HEIC whose stored size is set to 15000 × 15000, and one whose file type box names a movie
    // brand rather than an image one; both must be turned down.
    testing::writeBytes(dir / "huge-header.heic",
                        testing::withHeifStoredSize(testing::encodeTestHeif(picture), 15000, 15000));
    testing::writeBytes(dir / "movie.heic", {0, 0, 0, 0x14, 'f', 't', 'y', 'p', 'q', 't', ' ', ' ', 0, 0, 0, 0});
    ASSERT_EQ(::mkfifo((dir / "pipe.heic").c_str(), 0600), 0);

    // Each name must give an empty result; missing.jpg is never written.
    for (const char* name : {"zero.jpg",
                             "truncated.jpg",
                             "text.jpg",
                             "huge-header.jpg",
                             "folder.jpg",
                             "pipe.jpg",
                             "missing.jpg",
                             "truncated.png",
                             "truncated.webp",
                             "truncated.heic",
                             "huge-header.heic",
                             "movie.heic",
                             "pipe.heic"}) {
        EXPECT_FALSE(makeThumbnail((dir / name).string()).has_value()) << name;
    }
}

TEST(ThumbnailBatch, KeepsTheOrderOfThePathsWhateverTheThreadCount) {
    testing::TempDir dir;
    std::vector<std::string> paths;
    std::vector<PhotoSize> expected;
    // Indices 3 and 7 hold two bytes that are no photo, and their expected size stays empty, which
    // the checks read as no thumbnail. Every other photo has its own size, 300 + 40i by 200 + 70i.
    for (int i = 0; i < 9; ++i) {
        const fs::path path = dir / ("p" + std::to_string(i) + ".jpg");
        if (i % 4 == 3) {
            testing::writeBytes(path, {0x00, 0x01});
            expected.push_back({});
        } else {
            // Every photo a different size, so a swapped result shows.
            const int w = 300 + 40 * i, h = 200 + 70 * i;
            testing::writeTestJpeg(path, testing::makePatternBitmap(w, h));
            expected.push_back(imaging::fitWithin(w, h, kThumbnailSize));
        }
        paths.push_back(path.string());
    }
    std::vector<std::vector<std::optional<Bitmap>>> runs;
    // Thread counts include 0 and 64, more threads than paths; each run must give one result per
    // path, in path order.
    for (unsigned threads : {1u, 3u, 0u, 64u}) {
        runs.push_back(testing::makeThumbnails(paths, threads));
        const auto& results = runs.back();
        ASSERT_EQ(results.size(), paths.size());
        for (std::size_t i = 0; i < paths.size(); ++i) {
            if (expected[i].width == 0) {
                EXPECT_FALSE(results[i].has_value()) << i;
            } else {
                ASSERT_TRUE(results[i].has_value()) << i;
                EXPECT_EQ((PhotoSize{results[i]->width(), results[i]->height()}), expected[i]) << i;
            }
        }
    }
    // Every run must equal the one-thread run, not only match its sizes.
    for (std::size_t r = 1; r < runs.size(); ++r) {
        EXPECT_EQ(runs[r], runs[0]) << "run " << r;
    }
    // An empty list gives an empty result, with the thread count left at its default.
    EXPECT_TRUE(testing::makeThumbnails({}).empty());
}

// A folder from a phone: HEIC, PNG and WebP thumbnails made on many threads at once are those made one by one.
TEST(ThumbnailBatch, MakesThumbnailsOfEveryFormatOnManyThreadsAlike) {
    testing::TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 12; ++i) {
        const Bitmap picture = testing::makePatternBitmap(200 + 20 * i, 150 + 10 * i);
        // The files carry no extension, and every one must succeed, so the format has to be found
        // from the bytes.
        const fs::path path = dir / ("p" + std::to_string(i));
        switch (i % 4) {
            case 0:
                testing::writeBytes(path, testing::encodeTestHeif(picture, {.orientation = 6}));
                break;
            case 1:
                testing::writeBytes(path, testing::encodeTestHeif(picture, {.avif = true}));
                break;
            case 2:
                testing::writeBytes(path, testing::encodeTestPngOf(picture));
                break;
            default:
                testing::writeBytes(path, testing::encodeTestWebp(picture));
                break;
        }
        paths.push_back(path.string());
    }
    const std::vector<std::optional<Bitmap>> oneByOne = testing::makeThumbnails(paths, 1);
    for (const auto& thumbnail : oneByOne) {
        ASSERT_TRUE(thumbnail.has_value());
    }
    // Three rounds on eight threads, each compared whole with the one-by-one results, to catch
    // output that depends on which thread made it.
    for (int round = 0; round < 3; ++round) {
        EXPECT_EQ(testing::makeThumbnails(paths, 8), oneByOne) << round;
    }
}

}  // namespace
}  // namespace tessaly::browse

/*
 * Tests ThumbnailCache against the shared thumbnail folder layout that other programs also read
 * and write. store writes a PNG under large/, named by thumbnailCacheName(fileUri(path)); find
 * reads normal/ or large/ back, checks the Thumb::URI and Thumb::MTime text against the photo's
 * FileStamp, and reduces the picture to the box asked for. storeFailure writes a marker under
 * fail/tessaly/, which find reports as failedBefore. Each fixture test builds its own TempDir
 * whose cache/thumbnails subfolder is the cache root. Parameterised suites pass foreign entries,
 * damaged files and unwritable roots through the same calls, and the last suites check
 * thumbnailRootFor and readFileStamp on their own.
 */
#include "browse/thumbnail_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "browse/file_uri.h"
#include "files/file_bytes.h"
#include "imaging/png_codec.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace tessaly::browse {
namespace {

namespace fs = std::filesystem;
using imaging::Bitmap;
using imaging::PngTextEntry;
using Samples = std::array<std::uint16_t, 4>;
using TextList = std::vector<std::pair<std::string, std::string>>;

// Uses lstat, so a symbolic link reports its own mode rather than its target's; the 07777 mask
// drops the file-type bits and keeps permissions plus set-id and sticky bits, so results compare
// directly with 0600 and 0700.
unsigned modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Directory order is unspecified, so callers compare only against one-name vectors or a count,
// where order cannot matter; "." and ".." are never listed.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

// Creates any missing parent folders first, so tests can plant entries in large/ or normal/ before
// the cache has made those folders.
void writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(path.parent_path());
    testing::writeBytes(path, bytes);
}

class ThumbnailCacheTest : public ::testing::Test {
   protected:
    // A photo folder name with a blank and Hangul, as phones name them.
    [[nodiscard]] std::string photo() const {
        // The name's bytes are appended to the string as given; photos/ is never created, so every
        // photo named in these tests is absent from disk.
        return (mTemp / "photos").string() + "/sea \xeb\xb0\x94\xeb\x8b\xa4.jpg";
    }
    // Uses the same name the cache computes for photo(), so tests can plant or inspect its entry
    // in a given subfolder.
    [[nodiscard]] fs::path entry(const char* folder) const {
        return mRoot / folder / thumbnailCacheName(fileUri(photo()));
    }
    // What other programs write: only the keys they must, here before the pixels.
    [[nodiscard]] TextList requiredText() const {
        // The MTime value is read from mStamp at each call, so after mStamp.mtime changes this
        // must be called again to get text that matches.
        return {{"Thumb::URI", fileUri(photo())}, {"Thumb::MTime", std::to_string(mStamp.mtime)}};
    }
    // An RGBA entry of width x height in one colour.
    [[nodiscard]] std::vector<std::uint8_t> foreignEntry(int width, int height, const TextList& text) const {
        // colourType 6 is PNG's RGBA; every pixel is 20, 40, 220 at full alpha, which the cache
        // returns as 0xFF1428DC: alpha FF, then 0x14, 0x28 and 0xDC.
        testing::TestPngRecipe recipe;
        recipe.width = width;
        recipe.height = height;
        recipe.colourType = 6;
        recipe.text = text;
        recipe.sample = [](int, int) { return Samples{20, 40, 220, 255}; };
        return testing::encodeTestPng(recipe);
    }

    // Members initialise in declaration order, so mTemp must stay above mRoot, and mRoot above
    // mCache, which is built from it.
    testing::TempDir mTemp;
    fs::path mRoot = mTemp.path() / "cache" / "thumbnails";
    ThumbnailCache mCache{mRoot};
    // The first field is the modification second and the second is the size in bytes, the values
    // entries carry as Thumb::MTime and Thumb::Size.
    FileStamp mStamp{1700000000, 123456};
};

TEST_F(ThumbnailCacheTest, StoredThumbnailIsFoundReducedToTheList) {
    const Bitmap picture = testing::makePatternBitmap(256, 192);
    // No MIME type is passed, and the entry for this .jpg photo records image/jpeg.
    ASSERT_TRUE(mCache.store(photo(), mStamp, picture));

    const ThumbnailCache::Lookup found = mCache.find(photo(), mStamp);
    ASSERT_TRUE(found.picture.has_value());
    EXPECT_FALSE(found.failedBefore);
    // 256x192 is fitted to the list's 130 px box at 130/256, so the height is 192 × 130/256 =
    // 97.5, which the expected size rounds to 98.
    EXPECT_EQ(*found.picture, boxReduce(picture, 130, 98));

    // The entry as any other program reads it: the whole 256 px picture and the keys of the standard.
    const std::vector<std::uint8_t> bytes = files::readFileBytes(entry("large"));
    // decoded.text keeps file order, so the comparison below also fixes the order of the six keys.
    const imaging::DecodedPng decoded = imaging::decodePngWithText(bytes, {});
    EXPECT_EQ(decoded.image, picture);
    const std::vector<PngTextEntry> expected = {{"Thumb::URI", fileUri(photo())},
                                                {"Thumb::MTime", "1700000000"},
                                                {"Thumb::Size", "123456"},
                                                {"Thumb::Mime", "image/jpeg"},
                                                {"Software", "Tessaly"},
                                                {"Tessaly::Colour", "sRGB"}};
    EXPECT_EQ(decoded.text, expected);
    // Ahead of the pixels, for readers that stop at the image data.
    const std::string raw(bytes.begin(), bytes.end());
    // In a tEXt chunk the type is directly followed by the keyword, so this finds the URI chunk
    // itself, not some other mention of the key.
    EXPECT_LT(raw.find("tEXtThumb::URI"), raw.find("IDAT"));
}

TEST_F(ThumbnailCacheTest, PicturesOverTheLargeSizeAreStoredReduced) {
    // 1000x500 is over the 256 px large size; scaled by 256/1000 it becomes 256x128. The explicit
    // "image/png" replaces the default MIME type.
    ASSERT_TRUE(mCache.store(photo(), mStamp, testing::makePatternBitmap(1000, 500), "image/png"));
    const imaging::DecodedPng decoded = imaging::decodePngWithText(files::readFileBytes(entry("large")), {});
    EXPECT_EQ(decoded.image.width(), 256);
    EXPECT_EQ(decoded.image.height(), 128);
    // at(3) relies on Mime coming fourth, after URI, MTime and Size.
    EXPECT_EQ(decoded.text.at(3), (PngTextEntry{"Thumb::Mime", "image/png"}));
    // A 64 px box reduces the same entry by 64/256, so 256x128 becomes 64x32.
    const ThumbnailCache::Lookup found = mCache.find(photo(), mStamp, 64);
    ASSERT_TRUE(found.picture.has_value());
    EXPECT_EQ(found.picture->width(), 64);
    EXPECT_EQ(found.picture->height(), 32);
}

TEST_F(ThumbnailCacheTest, ThePhotoIsNamedByItsResolvedPath) {
    // "./", "x//.." and the doubled slash cancel out to photo(). Neither photos/ nor x/ exists,
    // yet the entry lands under the same name as photo()'s.
    const std::string roundabout = (mTemp / "photos").string() + "/./x//../sea \xeb\xb0\x94\xeb\x8b\xa4.jpg";
    ASSERT_TRUE(mCache.store(roundabout, mStamp, testing::makePatternBitmap(40, 30)));
    EXPECT_TRUE(fs::exists(entry("large")));
    EXPECT_TRUE(mCache.find(photo(), mStamp).picture.has_value());
}

// One row holds the gtest name suffix, a photo path, and the single file name that store must
// create in large/.
struct EntryNameCase {
    const char* name;
    std::string path;
    const char* entryName;
};

class EntryName : public ThumbnailCacheTest, public ::testing::WithParamInterface<EntryNameCase> {};

TEST_P(EntryName, IsTheOneFileManagersUse) {
    ASSERT_TRUE(mCache.store(GetParam().path, mStamp, testing::makePatternBitmap(8, 8)));
    // Exactly one name is expected: the entry itself, with no temporary file left beside it.
    EXPECT_EQ(namesIn(mRoot / "large"), std::vector<std::string>{GetParam().entryName});
}

// python3: hashlib.md5(GLib.filename_to_uri(path_bytes, None).encode()).hexdigest() + ".png" (GLib 2.74 via gi).
INSTANTIATE_TEST_SUITE_P(
    GLibOracle,
    EntryName,
    ::testing::Values(EntryNameCase{"Blank", "/srv/photos/a b.jpg", "774a835576098727988f72ff962b468a.png"},
                      EntryNameCase{
                          "Cp949Bytes", "/srv/photos/\xbb\xe7\xc1\xf8.jpg", "5cfc4a5d6373773c2a07a8bad00e06a6.png"}),
    [](const auto& row) { return std::string(row.param.name); });

// Another program's entry: which keys it holds, where, in which folder, and whether it describes the photo.
struct ForeignCase {
    const char* name;
    const char* folder;
    // "$URI" and "$MTIME" stand for the photo's own values.
    TextList text;
    // Pairs that the recipe writes after the pixel data, so a reader must look past IDAT to find
    // them.
    TextList textAfterImage;
    // Whether find should return the picture for this entry.
    bool valid;
};

class ForeignEntry : public ThumbnailCacheTest, public ::testing::WithParamInterface<ForeignCase> {
   protected:
    // Replaces the two placeholders with the photo's URI and mStamp's second and copies other
    // values unchanged, so rows stay constant data while the real values come from the fixture.
    [[nodiscard]] TextList resolved(const TextList& text) const {
        TextList out;
        for (const auto& [key, value] : text) {
            out.emplace_back(key,
                             value == "$URI"     ? fileUri(photo())
                             : value == "$MTIME" ? std::to_string(mStamp.mtime)
                                                 : value);
        }
        return out;
    }
};

TEST_P(ForeignEntry, IsUsedOnlyWhenItDescribesThePhoto) {
    const ForeignCase& c = GetParam();
    // Large entries are 256x192 and normal ones 128x96, both 4:3. A valid large entry therefore
    // comes back at 130x98, and a normal one comes back unchanged.
    const bool large = std::string(c.folder) == "large";
    testing::TestPngRecipe recipe;
    recipe.width = large ? 256 : 128;
    recipe.height = large ? 192 : 96;
    recipe.colourType = 6;
    recipe.text = resolved(c.text);
    recipe.textAfterImage = resolved(c.textAfterImage);
    recipe.sample = [](int, int) { return Samples{20, 40, 220, 255}; };
    writeFile(entry(c.folder), testing::encodeTestPng(recipe));

    const ThumbnailCache::Lookup found = mCache.find(photo(), mStamp);
    // No fail/ entry exists, so even a rejected entry must not read as a failure.
    EXPECT_FALSE(found.failedBefore);
    ASSERT_EQ(found.picture.has_value(), c.valid);
    if (c.valid) {
        // large/ entries are reduced to the list's 130 px box, normal/ ones (128 px) are used as they are.
        EXPECT_EQ(found.picture->width(), large ? 130 : 128);
        EXPECT_EQ(found.picture->height(), large ? 98 : 96);
        // Reducing a one-colour picture keeps that colour, so any pixel shows the samples' 20, 40,
        // 220 at full alpha.
        EXPECT_EQ(found.picture->pixel(7, 7), 0xFF1428DCu);
    }
}

// The rows give the acceptance rule. URI and MTime must both be present and match, before or after
// the pixels and in either folder. MTime must be the exact decimal second, so a fraction or a
// leading blank fails. A second URI naming another file does not spoil a first one that matches.
// Thumb::Size is checked only when present. An entry carrying our own Software value counts only
// together with Tessaly::Colour sRGB.
INSTANTIATE_TEST_SUITE_P(
    Keys,
    ForeignEntry,
    ::testing::Values(
        ForeignCase{"UriAndMTimeOnlyInLarge", "large", {{"Thumb::URI", "$URI"}, {"Thumb::MTime", "$MTIME"}}, {}, true},
        ForeignCase{
            "UriAndMTimeOnlyInNormal", "normal", {{"Thumb::URI", "$URI"}, {"Thumb::MTime", "$MTIME"}}, {}, true},
        ForeignCase{"AllKeys",
                    "normal",
                    {{"Thumb::URI", "$URI"},
                     {"Thumb::MTime", "$MTIME"},
                     {"Thumb::Size", "123456"},
                     {"Thumb::Mime", "image/jpeg"},
                     {"Software", "GNOME::ThumbnailFactory"}},
                    {},
                    true},
        ForeignCase{"KeysAfterThePixels", "large", {}, {{"Thumb::MTime", "$MTIME"}, {"Thumb::URI", "$URI"}}, true},
        ForeignCase{
            "OtherUri", "large", {{"Thumb::URI", "file:///elsewhere/sea.jpg"}, {"Thumb::MTime", "$MTIME"}}, {}, false},
        ForeignCase{"UriOfTheSameName",
                    "large",
                    {{"Thumb::URI", "$URI"}, {"Thumb::URI", "file:///elsewhere/sea.jpg"}, {"Thumb::MTime", "$MTIME"}},
                    {},
                    true},
        ForeignCase{"OtherMTime", "large", {{"Thumb::URI", "$URI"}, {"Thumb::MTime", "1700000001"}}, {}, false},
        ForeignCase{
            "MTimeWithFraction", "large", {{"Thumb::URI", "$URI"}, {"Thumb::MTime", "1700000000.5"}}, {}, false},
        ForeignCase{"MTimeWithBlank", "large", {{"Thumb::URI", "$URI"}, {"Thumb::MTime", " 1700000000"}}, {}, false},
        ForeignCase{"NoMTime", "normal", {{"Thumb::URI", "$URI"}}, {}, false},
        ForeignCase{"NoUri", "normal", {{"Thumb::MTime", "$MTIME"}}, {}, false},
        // Ours from before photos were converted to sRGB: made again, their colours may be the photo's numbers.
        ForeignCase{"OursBeforeColourConversion",
                    "large",
                    {{"Thumb::URI", "$URI"}, {"Thumb::MTime", "$MTIME"}, {"Software", "Tessaly"}},
                    {},
                    false},
        ForeignCase{
            "OursInSrgb",
            "large",
            {{"Thumb::URI", "$URI"}, {"Thumb::MTime", "$MTIME"}, {"Software", "Tessaly"}, {"Tessaly::Colour", "sRGB"}},
            {},
            true},
        ForeignCase{"OtherSize",
                    "normal",
                    {{"Thumb::URI", "$URI"}, {"Thumb::MTime", "$MTIME"}, {"Thumb::Size", "999"}},
                    {},
                    false}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ThumbnailCacheTest, ForeignTranslucentPixelsAreLaidOverWhite) {
    testing::TestPngRecipe recipe;
    recipe.width = 4;
    recipe.height = 2;
    recipe.colourType = 6;
    recipe.text = requiredText();
    // Column 0 is half transparent, column 1 fully transparent and the rest opaque; both rows
    // repeat this pattern, so (1,1) tests the clear column.
    recipe.sample = [](int x, int) {
        return x == 0 ? Samples{200, 100, 0, 128} : x == 1 ? Samples{9, 9, 9, 0} : Samples{1, 2, 3, 255};
    };
    writeFile(entry("normal"), testing::encodeTestPng(recipe));
    const ThumbnailCache::Lookup found = mCache.find(photo(), mStamp);
    ASSERT_TRUE(found.picture.has_value());
    // 200 * 128/255 + 255 * 127/255 = 227.4; 100 * 128/255 + 127 = 177.2; 0 + 127 = 127.
    EXPECT_EQ(found.picture->pixel(0, 0), 0xFFE3B17Fu);
    // Alpha 0 discards the colour 9, 9, 9 entirely and leaves white.
    EXPECT_EQ(found.picture->pixel(1, 1), 0xFFFFFFFFu);
    EXPECT_EQ(found.picture->pixel(3, 0), 0xFF010203u);
}

// The list's own box reads normal/ first (a quarter of the pixels), then large/; a denser screen's larger box
// reads large/ only, as a normal/ entry would have to be enlarged.
TEST_F(ThumbnailCacheTest, TheListsBoxReadsNormalFirstALargerBoxLargeOnly) {
    // The normal entry is blue (20, 40, 220) and the large one is red (250, 0, 0) without alpha
    // (colourType 2), so the pixel colour shows which folder answered.
    writeFile(entry("normal"), foreignEntry(128, 96, requiredText()));
    testing::TestPngRecipe large;
    large.width = 256;
    large.height = 256;
    large.colourType = 2;
    large.text = requiredText();
    large.sample = [](int, int) { return Samples{250, 0, 0}; };
    writeFile(entry("large"), testing::encodeTestPng(large));
    ThumbnailCache::Lookup found = mCache.find(photo(), mStamp);
    ASSERT_TRUE(found.picture.has_value());
    EXPECT_EQ(found.picture->pixel(0, 0), 0xFF1428DCu);  // normal/
    // 260 exceeds normal/'s 128 px, so only large/ is read.
    found = mCache.find(photo(), mStamp, 260);
    ASSERT_TRUE(found.picture.has_value());
    EXPECT_EQ(found.picture->pixel(0, 0), 0xFFFA0000u);  // large/

    // The photo changed and only the large entry was made again (by some other program): the list's box
    // falls back to it.
    mStamp.mtime += 60;
    // requiredText now carries the new second, so only the large entry matches; the normal entry
    // on disk still holds the old one.
    large.text = requiredText();
    writeFile(entry("large"), testing::encodeTestPng(large));
    // The stale normal entry is passed over rather than ending the search.
    found = mCache.find(photo(), mStamp);
    ASSERT_TRUE(found.picture.has_value());
    EXPECT_EQ(found.picture->pixel(0, 0), 0xFFFA0000u);

    // Only a normal entry is valid: the larger box finds nothing.
    mStamp.mtime += 60;
    // Now the normal entry matches, while the large one carries the older second.
    writeFile(entry("normal"), foreignEntry(128, 96, requiredText()));
    EXPECT_TRUE(mCache.find(photo(), mStamp).picture.has_value());
    // The larger box does not fall back to normal/.
    EXPECT_FALSE(mCache.find(photo(), mStamp, 260).picture.has_value());
}

// Whatever sits where the large entry should be, it reads as absent and the normal entry is still used.
struct DamageCase {
    const char* name;
    // plant receives the large entry's path, the text that makes an entry match the photo, and the
    // temporary folder for files outside the cache.
    std::function<void(const fs::path& entry, const TextList& text, const fs::path& temp)> plant;
};

class DamagedEntry : public ThumbnailCacheTest, public ::testing::WithParamInterface<DamageCase> {};

// An RGB 256x192 picture, valid as a large entry when its text matches. Red follows x and green
// follows y, and y stays under 256 for 192 rows.
std::vector<std::uint8_t> validLarge(const TextList& text) {
    testing::TestPngRecipe recipe;
    recipe.width = 256;
    recipe.height = 192;
    recipe.colourType = 2;
    recipe.text = text;
    recipe.sample = [](int x, int y) {
        return Samples{static_cast<std::uint16_t>(x), static_cast<std::uint16_t>(y % 256), 0};
    };
    return testing::encodeTestPng(recipe);
}

TEST_P(DamagedEntry, ReadsAsAbsent) {
    // Only the large entry exists, in damaged form, so find has nothing else to read.
    GetParam().plant(entry("large"), requiredText(), mTemp.path());
    ThumbnailCache::Lookup found = mCache.find(photo(), mStamp);
    EXPECT_FALSE(found.picture.has_value());
    // A damaged entry is not taken as a recorded failure.
    EXPECT_FALSE(found.failedBefore);

    writeFile(entry("normal"), foreignEntry(128, 96, requiredText()));
    found = mCache.find(photo(), mStamp);
    ASSERT_TRUE(found.picture.has_value());
    // Width 128 means the normal entry was used as it is, so the damaged large one was skipped.
    EXPECT_EQ(found.picture->width(), 128);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds,
    DamagedEntry,
    ::testing::Values(
        DamageCase{"Empty", [](const fs::path& e, const TextList&, const fs::path&) { writeFile(e, {}); }},
        DamageCase{"NotAPng",
                   [](const fs::path& e, const TextList&, const fs::path&) {
                       // These bytes do not begin with the PNG signature.
                       writeFile(e, {'<', 'h', 't', 'm', 'l', '>'});
                   }},
        DamageCase{"Truncated",
                   [](const fs::path& e, const TextList& text, const fs::path&) {
                       std::vector<std::uint8_t> bytes = validLarge(text);
                       // Keeps two thirds of the bytes, so the file ends well before IEND.
                       bytes.resize(bytes.size() * 2 / 3);
                       writeFile(e, bytes);
                   }},
        DamageCase{"PixelCrcWrong",
                   [](const fs::path& e, const TextList& text, const fs::path&) {
                       std::vector<std::uint8_t> bytes = validLarge(text);
                       // The file ends with IEND, which has no data and so is 12 bytes of length,
                       // type and CRC; size − 13 is therefore the byte just before it.
                       bytes[bytes.size() - 13] ^= 0x40;  // the last byte of the IDAT CRC
                       writeFile(e, bytes);
                   }},
        DamageCase{"HugeDimensions",
                   [](const fs::path& e, const TextList& text, const fs::path&) {
                       // The header claims 60000 × 60000 pixels, 3.6 billion, while IDAT holds
                       // only 4096 zero bytes; the text still matches, so only the size can
                       // disqualify the entry.
                       std::vector<std::uint8_t> bytes = testing::pngSignature();
                       std::vector<std::vector<std::uint8_t>> chunks = {
                           testing::pngChunk("IHDR", testing::pngHeaderData(60000, 60000, 8, 6))};
                       // tEXt data is the keyword, a zero byte, then the value.
                       for (const auto& [key, value] : text) {
                           std::vector<std::uint8_t> data(key.begin(), key.end());
                           data.push_back(0);
                           data.insert(data.end(), value.begin(), value.end());
                           chunks.push_back(testing::pngChunk("tEXt", data));
                       }
                       chunks.push_back(
                           testing::pngChunk("IDAT", testing::zlibCompress(std::vector<std::uint8_t>(4096))));
                       chunks.push_back(testing::pngChunk("IEND", {}));
                       for (const auto& chunk : chunks) {
                           bytes.insert(bytes.end(), chunk.begin(), chunk.end());
                       }
                       writeFile(e, bytes);
                   }},
        DamageCase{"OverTheFileSizeCap",
                   [](const fs::path& e, const TextList& text, const fs::path&) {
                       TextList padded = text;
                       // The Comment value alone is kMaxEntryBytes characters, while the entry
                       // otherwise matches the photo.
                       padded.emplace_back("Comment", std::string(ThumbnailCache::kMaxEntryBytes, 'c'));
                       writeFile(e, validLarge(padded));
                   }},
        DamageCase{"Folder", [](const fs::path& e, const TextList&, const fs::path&) { fs::create_directories(e); }},
        DamageCase{"Fifo",
                   [](const fs::path& e, const TextList&, const fs::path&) {
                       fs::create_directories(e.parent_path());
                       ASSERT_EQ(::mkfifo(e.c_str(), 0600), 0);  // reading it would wait for a writer forever
                   }},
        DamageCase{"LinkToAValidEntryOutside",
                   [](const fs::path& e, const TextList& text, const fs::path& temp) {
                       // The target is a whole valid entry with matching text, so only the link
                       // itself can make it read as absent.
                       writeFile(temp / "outside.png", validLarge(text));
                       fs::create_directories(e.parent_path());
                       fs::create_symlink(temp / "outside.png", e);
                   }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ThumbnailCacheTest, FailureEntriesHoldUntilThePhotoChanges) {
    ASSERT_TRUE(mCache.storeFailure(photo(), mStamp));
    // The failure marker uses the same name as the large entry, but sits under fail/tessaly/.
    const fs::path failure = mRoot / "fail" / "tessaly" / thumbnailCacheName(fileUri(photo()));
    EXPECT_EQ(modeOf(failure), 0600u);
    const imaging::DecodedPng decoded = imaging::decodePngWithText(files::readFileBytes(failure), {});
    // The marker is a 1x1 PNG whose first two keys are the same URI and MTime a thumbnail carries.
    EXPECT_EQ(decoded.image.width(), 1);
    EXPECT_EQ(decoded.image.height(), 1);
    EXPECT_EQ(decoded.text.at(0), (PngTextEntry{"Thumb::URI", fileUri(photo())}));
    EXPECT_EQ(decoded.text.at(1), (PngTextEntry{"Thumb::MTime", "1700000000"}));

    ThumbnailCache::Lookup found = mCache.find(photo(), mStamp);
    EXPECT_FALSE(found.picture.has_value());
    // failedBefore is set while picture stays empty.
    EXPECT_TRUE(found.failedBefore);

    FileStamp changed = mStamp;
    changed.mtime += 1;
    // One second later the marker no longer matches, so no failure is reported.
    EXPECT_FALSE(mCache.find(photo(), changed).failedBefore);

    // A thumbnail made since (by a program that can read the file) wins over the old failure.
    ASSERT_TRUE(mCache.store(photo(), mStamp, testing::makePatternBitmap(50, 40)));
    found = mCache.find(photo(), mStamp);
    EXPECT_TRUE(found.picture.has_value());
    // A matching large entry takes precedence over a matching failure marker.
    EXPECT_FALSE(found.failedBefore);
}

TEST_F(ThumbnailCacheTest, WritesPrivateFoldersAndFilesAndNoTemporaries) {
    // The cache folder does not exist before the first store, so the 0700 checks below cover
    // folders that store and storeFailure create themselves.
    ASSERT_FALSE(fs::exists(mTemp / "cache"));
    ASSERT_TRUE(mCache.store(photo(), mStamp, testing::makePatternBitmap(64, 48)));
    ASSERT_TRUE(mCache.storeFailure(photo(), mStamp));
    for (const fs::path& folder :
         {mTemp / "cache", mRoot, mRoot / "large", mRoot / "fail", mRoot / "fail" / "tessaly"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder;
    }
    EXPECT_EQ(modeOf(entry("large")), 0600u);
    const std::string name = thumbnailCacheName(fileUri(photo()));
    // One name in each folder means no temporary file is left beside either entry.
    EXPECT_EQ(namesIn(mRoot / "large"), std::vector<std::string>{name});
    EXPECT_EQ(namesIn(mRoot / "fail" / "tessaly"), std::vector<std::string>{name});
}

TEST_F(ThumbnailCacheTest, ReadersSeeTheOldOrTheNewEntryNeverPartOfOne) {
    const Bitmap first = testing::makePatternBitmap(256, 192);
    // second is one flat colour and first is a pattern, so their reduced forms differ, and a mix
    // of the two matches neither.
    const Bitmap second(256, 192, 0xFF336699u);
    // These are what find returns for each entry at the list's 130x98 box.
    const Bitmap firstShown = boxReduce(first, 130, 98);
    const Bitmap secondShown = boxReduce(second, 130, 98);
    ASSERT_TRUE(mCache.store(photo(), mStamp, first));

    std::atomic<bool> writing = true;
    std::atomic<int> torn = 0;
    std::atomic<int> failedWrites = 0;
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
        readers.emplace_back([&] {
            // The do-while makes each reader look at least once, even if every write finishes
            // before the thread starts.
            do {
                const ThumbnailCache::Lookup found = mCache.find(photo(), mStamp);
                // A missing picture also counts, because the entry must exist for the whole time
                // it is being replaced.
                if (!found.picture || (*found.picture != firstShown && *found.picture != secondShown)) {
                    ++torn;
                }
            } while (writing);
        });
    }
    // 200 stores alternate second and first on the same entry name while both readers race them.
    for (int i = 0; i < 200; ++i) {
        if (!mCache.store(photo(), mStamp, i % 2 == 0 ? second : first)) {
            ++failedWrites;
        }
    }
    writing = false;
    for (std::thread& reader : readers) {
        reader.join();
    }
    EXPECT_EQ(torn, 0);
    EXPECT_EQ(failedWrites, 0);
    // Repeated replacement leaves a single file and no temporaries.
    EXPECT_EQ(namesIn(mRoot / "large").size(), 1u);
}

TEST_F(ThumbnailCacheTest, WritersOnSeveralThreadsEachLeaveAWholeEntry) {
    std::vector<std::string> photos;
    // 24 photos get separate entries; thread t takes photos t, t+4, t+8 and so on, six each, so
    // every photo is written by exactly one thread.
    for (int i = 0; i < 24; ++i) {
        photos.push_back((mTemp / "photos").string() + "/" + std::to_string(i) + ".jpg");
    }
    std::atomic<int> failedWrites = 0;
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        writers.emplace_back([&, t] {
            for (std::size_t i = static_cast<std::size_t>(t); i < photos.size(); i += 4) {
                if (!mCache.store(photos[i],
                                  mStamp,
                                  Bitmap(20 + static_cast<int>(i), 10, 0xFF000000u + static_cast<std::uint32_t>(i)))) {
                    ++failedWrites;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_EQ(failedWrites, 0);
    for (std::size_t i = 0; i < photos.size(); ++i) {
        const ThumbnailCache::Lookup found = mCache.find(photos[i], mStamp);
        ASSERT_TRUE(found.picture.has_value()) << photos[i];
        EXPECT_EQ(found.picture->width(), 20 + static_cast<int>(i));
        EXPECT_EQ(found.picture->pixel(0, 0), 0xFF000000u + static_cast<std::uint32_t>(i));
    }
}

// A cache that cannot be written: nothing is stored, nothing is found, nothing is thrown.
struct UnwritableCase {
    const char* name;
    // Prepares the temporary folder and returns the cache root to use.
    std::function<fs::path(const fs::path& temp, const std::string& name)> prepare;
};

class UnwritableCache : public ThumbnailCacheTest, public ::testing::WithParamInterface<UnwritableCase> {};

TEST_P(UnwritableCache, StoresNothingAndReportsIt) {
    // The entry name is passed so that a row can block exactly the file store would write.
    const fs::path root = GetParam().prepare(mTemp.path(), thumbnailCacheName(fileUri(photo())));
    // A separate cache on the prepared root; the fixture's mCache is not used here.
    const ThumbnailCache cache(root);
    EXPECT_FALSE(cache.store(photo(), mStamp, testing::makePatternBitmap(64, 48)));
    EXPECT_FALSE(cache.find(photo(), mStamp).picture.has_value());
    // With an empty root, root / "large" would name a folder relative to the working folder, so
    // that row is skipped.
    if (!root.empty() && fs::is_directory(root / "large")) {
        // Nothing half-written is left beside what was there.
        EXPECT_EQ(namesIn(root / "large"), std::vector<std::string>{thumbnailCacheName(fileUri(photo()))});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roots,
    UnwritableCache,
    ::testing::Values(UnwritableCase{"NoRoot", [](const fs::path&, const std::string&) { return fs::path(); }},
                      UnwritableCase{"RootUnderAFile",
                                     [](const fs::path& temp, const std::string&) {
                                         // The root's parent is a regular file, so no folder can
                                         // be created under it.
                                         writeFile(temp / "file", {'x'});
                                         return temp / "file" / "thumbnails";
                                     }},
                      UnwritableCase{"LargeIsAFile",
                                     [](const fs::path& temp, const std::string&) {
                                         writeFile(temp / "thumbnails" / "large", {'x'});
                                         return temp / "thumbnails";
                                     }},
                      UnwritableCase{"EntryNameTakenByAFolder",
                                     [](const fs::path& temp, const std::string& name) {
                                         // A folder holds the entry's own name, so the file cannot
                                         // take its place; the check in the test then expects that
                                         // folder alone.
                                         fs::create_directories(temp / "thumbnails" / "large" / name);
                                         return temp / "thumbnails";
                                     }}),
    [](const auto& row) { return std::string(row.param.name); });

TEST_F(ThumbnailCacheTest, NothingIsWrittenForFilesInTheCacheOrWithoutPicture) {
    // Once "." and ".." are resolved, each path lies inside mRoot: directly in large/, from
    // normal/ up into fail/, or from cache/x/ back into thumbnails/.
    for (const std::string& inside : {(mRoot / "large" / "x.png").string(),
                                      (mRoot / "normal" / ".." / "fail" / "y.png").string(),
                                      (mTemp / "cache" / "x" / ".." / "thumbnails" / "z.png").string()}) {
        EXPECT_FALSE(mCache.store(inside, mStamp, testing::makePatternBitmap(10, 10))) << inside;
        EXPECT_FALSE(mCache.storeFailure(inside, mStamp)) << inside;
    }
    // An empty Bitmap is refused as well.
    EXPECT_FALSE(mCache.store(photo(), mStamp, Bitmap()));
    // Checked before the sibling store below, which does create mRoot: none of the refused calls
    // made a folder.
    EXPECT_FALSE(fs::exists(mRoot));
    // A sibling folder whose name merely starts like the cache's is no part of it.
    EXPECT_TRUE(mCache.store(mRoot.string() + "-old/x.jpg", mStamp, testing::makePatternBitmap(10, 10)));
}

struct RootCase {
    const char* name;
    // nullptr stands for an unset variable, and "" for one that is set but empty.
    const char* xdgCacheHome;
    const char* home;
    // "" is the empty path returned when neither variable gives an absolute folder.
    const char* expected;
};

class ThumbnailRoot : public ::testing::TestWithParam<RootCase> {};

TEST_P(ThumbnailRoot, FollowsTheXdgBaseDirectories) {
    // XDG_CACHE_HOME counts only when absolute; otherwise HOME/.cache is used, again only for an
    // absolute HOME, and failing both the result is the empty path.
    EXPECT_EQ(thumbnailRootFor(GetParam().xdgCacheHome, GetParam().home), fs::path(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(
    Environment,
    ThumbnailRoot,
    ::testing::Values(RootCase{"XdgCacheHome", "/data/cache", "/users/kim", "/data/cache/thumbnails"},
                      RootCase{"RelativeXdgIsIgnored", "cache", "/users/kim", "/users/kim/.cache/thumbnails"},
                      RootCase{"EmptyXdgIsIgnored", "", "/users/kim", "/users/kim/.cache/thumbnails"},
                      RootCase{"NoXdg", nullptr, "/users/kim", "/users/kim/.cache/thumbnails"},
                      RootCase{"RelativeHome", nullptr, "kim", ""},
                      RootCase{"Nothing", nullptr, nullptr, ""}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(FileStampOf, IsTheModificationSecondAndTheSize) {
    testing::TempDir temp;
    const fs::path file = temp / "photo.jpg";
    writeFile(file, {1, 2, 3, 4, 5});
    // times[0] is the access time and times[1] the modification time; the 999999999 ns must be
    // dropped, not rounded up to the next second.
    const timespec times[2] = {{1600000000, 0}, {1700000000, 999999999}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    // 5 is the number of bytes written above.
    EXPECT_EQ(readFileStamp(file.string()), (FileStamp{1700000000, 5}));
    // A missing file yields no stamp at all rather than one of zeros.
    EXPECT_FALSE(readFileStamp((temp / "missing.jpg").string()).has_value());
}

}  // namespace
}  // namespace tessaly::browse

// Runs the built tessaly-cli on small generated photos.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "document/composition_document.h"
#include "files/file_bytes.h"
#include "files/json_text.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/photo_decoder.h"
#include "imaging/png_codec.h"
#include "support/external_decoders.h"
#include "support/orientation_oracle.h"
#include "support/program_run.h"
#include "support/temp_dir.h"
#include "support/test_heif.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"
#include "support/test_webp.h"

namespace tessaly::cli {
namespace {

namespace fs = std::filesystem;
using imaging::Bitmap;

using CliRun = testing::ProgramRun;
using testing::readText;

// A fixture with a folder of photos; run() starts the CLI in it and collects exit code, stdout and stderr.
class CliTest : public ::testing::Test {
   protected:
    // The built program's path comes first, then the given arguments; running in mDir keeps
    // relative names and any stray files inside the temporary folder.
    CliRun run(const std::vector<std::string>& args) {
        std::vector<std::string> all = {TESSALY_CLI};
        all.insert(all.end(), args.begin(), args.end());
        return testing::runProgram(all, std::nullopt, mDir.path());
    }

    // Writes a pattern JPEG of the given size into mDir and returns its full path, ready to pass
    // as an argument.
    std::string photo(const std::string& name, int width, int height) {
        const fs::path path = mDir / name;
        testing::writeTestJpeg(path, testing::makePatternBitmap(width, height));
        return path.string();
    }

    // Files other than the run's own output captures.
    std::vector<std::string> outputFiles() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(mDir.path())) {
            const std::string name = entry.path().filename().string();
            // Any .png and any name containing .tmp counts, so a half-written temporary output is
            // caught as well as a finished print, while input photos and .tessaly documents are
            // not counted.
            if (name.ends_with(".png") || name.find(".tmp") != std::string::npos) {
                names.push_back(name);
            }
        }
        return names;
    }

    testing::TempDir mDir;
};

// The expected print is built in-process with the steps the command is asked for: padded slots of
// layout 4, then each photo placed in argument order. The written PNG must equal its flattened
// canvas exactly.
TEST_F(CliTest, WritesExactlyTheFlattenedComposition) {
    // Reduction, a photo of its slot's size (copy), an enlargement and a tall photo into a wide slot.
    const std::vector<std::string> photos = {
        photo("a.jpg", 1400, 900), photo("b.jpg", 925, 625), photo("c.jpg", 600, 400), photo("d.jpg", 700, 1100)};
    const std::string out = (mDir / "x.png").string();
    std::vector<std::string> args = {"compose", "--layout", "4", "--out", out};
    args.insert(args.end(), photos.begin(), photos.end());
    const CliRun r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(r.out.empty());

    compose::CompositionCanvas expected;
    expected.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(4)));
    for (const std::string& p : photos) {
        ASSERT_EQ(expected.placePhoto(imaging::decodePhotoFile(p).pixels, p), compose::PlaceResult::Placed);
    }
    const Bitmap written = testing::decodePng(files::readFileBytes(out));
    ASSERT_EQ(written.width(), 2100);
    ASSERT_EQ(written.height(), 1500);
    EXPECT_TRUE(written == expected.flattenCanvas());
    // Independently: margins and gaps white; the slot-sized photo sits pixel for pixel in slot 2.
    EXPECT_EQ(written.pixel(0, 0), 0xFFFFFFFFu);
    EXPECT_EQ(written.pixel(1050, 400), 0xFFFFFFFFu);
    EXPECT_EQ(written.pixel(500, 750), 0xFFFFFFFFu);
    const Bitmap b = imaging::decodeJpegFile(photos[1]);
    // The second photo is exactly 925 x 625, its slot's size, so it is copied without scaling. Its
    // corners and a middle point, offset by the slot's top-left at 100, 775, must equal the
    // decoded JPEG.
    for (const auto& [x, y] : {std::pair{0, 0}, {924, 624}, {400, 300}}) {
        EXPECT_EQ(written.pixel(100 + x, 775 + y), b.pixel(x, y)) << x << "," << y;
    }
}

// Photos from phones, screenshots and the web are composed like camera JPEGs, whatever their names say. Each is
// of its slot's size, so the print holds it one for one: compared with decoders other than ours.
TEST_F(CliTest, ComposesPhotosOfEveryFormat) {
    // The picture is 925 x 625, the size of the slots in layout 4, so no scaling gets in the way
    // of a pixel-for-pixel comparison.
    const Bitmap picture = testing::makePatternBitmap(925, 625);
    Bitmap translucent = picture;
    for (int y = 0; y < translucent.height(); ++y) {
        for (int x = 0; x < translucent.width(); ++x) {
            // Keeps the colour bytes and sets the top byte, which the checks below treat as alpha,
            // to zero left of x 300 and to opaque elsewhere.
            translucent.setPixel(x, y, (picture.pixel(x, y) & 0x00FFFFFFu) | (x < 300 ? 0u : 0xFF000000u));
        }
    }
    const fs::path jpeg = mDir / "camera.JPEG";
    const fs::path png = mDir / "screenshot.png";
    const fs::path webp = mDir / "saved.webp";
    const fs::path heic = mDir / "IMG_0001.HEIC";
    testing::writeTestJpeg(jpeg, picture);
    testing::writeBytes(png, testing::encodeTestPngOf(translucent));
    testing::writeBytes(webp, testing::encodeTestWebp(picture, {.lossless = true}));
    testing::writeBytes(heic, testing::encodeTestHeif(picture));
    const std::string out = (mDir / "x.png").string();
    const CliRun r =
        run({"compose", "--layout", "4", "--out", out, jpeg.string(), png.string(), webp.string(), heic.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    const Bitmap written = testing::decodePng(files::readFileBytes(out));
    const auto slots = compose::paddedSlotRects(*compose::layoutForPhotoCount(4));
    ASSERT_EQ(slots[0].width(), picture.width());  // each photo is its slot's size
    ASSERT_EQ(slots[3].height(), picture.height());
    // The JPEG slot is compared with the project's JPEG decoder, and the lossless PNG and WebP
    // slots with the source picture exactly. The HEIF slot is compared with
    // testing::heifConvertPixels within 2 per channel, allowing for small rounding differences
    // between decoders.
    const Bitmap libjpeg = imaging::decodeJpegFile(jpeg);
    const Bitmap heifConvert = testing::heifConvertPixels(heic);
    // Sampling every seventh pixel in each direction keeps the loop short; ASSERT stops at the
    // first mismatch so a bad slot does not flood the log.
    for (int y = 0; y < picture.height(); y += 7) {
        for (int x = 0; x < picture.width(); x += 7) {
            ASSERT_EQ(written.pixel(slots[0].left + x, slots[0].top + y), libjpeg.pixel(x, y));
            // The clear part of the screenshot is white on the print.
            ASSERT_EQ(written.pixel(slots[1].left + x, slots[1].top + y), x < 300 ? 0xFFFFFFFFu : picture.pixel(x, y))
                << x << "," << y;
            ASSERT_EQ(written.pixel(slots[2].left + x, slots[2].top + y), picture.pixel(x, y)) << x << "," << y;
            const std::uint32_t got = written.pixel(slots[3].left + x, slots[3].top + y);
            const std::uint32_t want = heifConvert.pixel(x, y);
            // Shifts 0, 8 and 16 compare the three colour bytes; the top byte is left out of the
            // comparison.
            for (int shift : {0, 8, 16}) {
                ASSERT_NEAR(static_cast<int>((got >> shift) & 0xFF), static_cast<int>((want >> shift) & 0xFF), 2)
                    << x << "," << y;
            }
        }
    }
}

// One photo of twice the slot's size in each direction goes into layout 2. The quotes in its name
// check that the path is escaped in the JSON, and (1500, 700) lies inside the empty second slot,
// which prints grey.
TEST_F(CliTest, FewerPhotosLeaveGreySlotsAndJsonDescribesEverySlot) {
    const std::string a = photo("one \"quoted\".jpg", 1850, 2600);
    const std::string out = (mDir / "two.PNG").string();
    const CliRun r = run({"compose", "--json", "--layout", "2", "--out", out, a});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bitmap written = testing::decodePng(files::readFileBytes(out));
    EXPECT_EQ(written.pixel(1500, 700), 0xFF999999u);
    // One line of JSON, its keys in this order.
    ASSERT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
    // Parsed as ordered_json, the comparison checks key order as well as values. A rect is left,
    // top, right, bottom. Since 1850 x 2600 has the slot's shape, the crop is the whole photo,
    // while the empty slot reports a null photo and zero sizes.
    const nlohmann::ordered_json expected = {{"layout", 2},
                                             {"title", "2장 분할사진"},
                                             {"slots",
                                              {{{"rect", {100, 100, 1025, 1400}},
                                                {"photo", a},
                                                {"size", {1850, 2600}},
                                                {"crop", {0, 0, 1850, 2600}},
                                                {"faces", nlohmann::ordered_json::array()},
                                                {"facesCut", 0}},
                                               {{"rect", {1075, 100, 2000, 1400}},
                                                {"photo", nullptr},
                                                {"size", {0, 0}},
                                                {"crop", {0, 0, 0, 0}},
                                                {"faces", nlohmann::ordered_json::array()},
                                                {"facesCut", 0}}}},
                                             {"undo", 1},  // the photo placed into the layout chosen
                                             {"redo", 0}};
    EXPECT_EQ(nlohmann::ordered_json::parse(r.out), expected) << r.out;
}

// A photo stored sideways with its camera tag is placed, reported and printed as a viewer shows it. Turned, it has
// exactly the first slot's size, so the print holds the turned pixels one for one.
TEST_F(CliTest, TaggedPhotoIsComposedAndReportedAsAViewerShowsIt) {
    // The stored pixels are 1300 x 925; orientation 6 turns them a quarter turn for display,
    // giving 925 x 1300, the size of the first slot in layout 2. Motorola writes the EXIF block in
    // big-endian order.
    const std::vector<std::uint8_t> stored = testing::encodeTestJpeg(testing::makePatternBitmap(1300, 925));
    const fs::path sideways = mDir / "sideways.jpg";
    testing::writeBytes(sideways, testing::withExifOrientation(stored, 6, testing::ExifByteOrder::Motorola));
    const std::string out = (mDir / "two.png").string();
    const CliRun r = run({"compose", "--json", "--layout", "2", "--out", out, sideways.string()});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const nlohmann::json slot = nlohmann::json::parse(r.out)["slots"][0];
    EXPECT_EQ(slot["photo"], sideways.string());
    EXPECT_EQ(slot["size"], nlohmann::json({925, 1300}));
    EXPECT_EQ(slot["crop"], nlohmann::json({0, 0, 925, 1300}));
    // The reference applies tag 6 to the decoded stored pixels. The print is then checked at the
    // turned photo's corners and a middle point, offset by the slot's top-left at 100, 100.
    const Bitmap shown = testing::orientedByDefinition(imaging::decodeJpeg(stored), 6);
    const Bitmap written = testing::decodePng(files::readFileBytes(out));
    for (const auto& [x, y] : {std::pair{0, 0}, {924, 0}, {0, 1299}, {924, 1299}, {400, 700}}) {
        EXPECT_EQ(written.pixel(100 + x, 100 + y), shown.pixel(x, y)) << x << "," << y;
    }
}

TEST_F(CliTest, JsonListsEightSlotsInOrderWithTheirCrops) {
    // --json is given after --out here. The photos start at index 6, making args[6] the first
    // photo and args[13] the eighth.
    std::vector<std::string> args = {"compose", "--layout", "8", "--out", (mDir / "e.png").string(), "--json"};
    for (int i = 0; i < 8; ++i) {
        args.push_back(photo("p" + std::to_string(i) + ".jpg", 1000, 750));
    }
    const CliRun r = run(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // 438 x 625 slots from 1000 x 750 photos: 750 / 625 x 438 = 525.6, Floor((525.6 - 1000) / 2) = -238.
    const nlohmann::json slots = nlohmann::json::parse(r.out)["slots"];
    ASSERT_EQ(slots.size(), 8u) << r.out;
    EXPECT_EQ(slots[0],
              nlohmann::json({{"rect", {100, 100, 538, 725}},
                              {"photo", args[6]},
                              {"size", {1000, 750}},
                              {"crop", {238, 0, 762, 750}},
                              {"faces", nlohmann::json::array()},
                              {"facesCut", 0}}));
    // The eighth slot ends at 2000, 1400, the same outer corner as in layout 2, while the first
    // starts at 100, 100, so the slots run from the top-left corner to the bottom-right one.
    EXPECT_EQ(slots[7]["rect"], nlohmann::json({1562, 775, 2000, 1400}));
    EXPECT_EQ(slots[7]["photo"], args[13]);
}

// A standing portrait of three in a landscape slot: faces first (the default) keeps more of them in the crop and says
// where they are; --crop centre gives the centred crop, which cuts them, without looking for faces. The document
// keeps the first crop, so the composition reopens to the same print whichever way it is asked for later.
TEST_F(CliTest, CropFacesKeepsThePeopleAndCentreDoesNot) {
    const std::string portrait = std::string(TESSALY_TEST_DATA_DIR) + "/faces/group-portrait.jpg";
    // Runs compose on the portrait alone with the given options and returns its first slot. EXPECT
    // is used rather than ASSERT because ASSERT cannot be used in a lambda that returns a value.
    const auto slotOf = [&](const std::vector<std::string>& how, const std::string& name) {
        std::vector<std::string> args = {"compose", "--json", "--layout", "4", "--out", (mDir / name).string()};
        args.insert(args.end(), how.begin(), how.end());
        args.push_back(portrait);
        const CliRun r = run(args);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return nlohmann::json::parse(r.out)["slots"][0];
    };
    // The first run uses the default crop and saves the document reopened at the end; the third
    // asks for faces explicitly and must give the same slot as the default.
    const nlohmann::json faces = slotOf({"--save", (mDir / "faces.tessaly").string()}, "faces.png");
    const nlohmann::json centre = slotOf({"--crop", "centre"}, "centre.png");
    EXPECT_EQ(slotOf({"--crop", "faces"}, "again.png"), faces);
    ASSERT_GE(faces["faces"].size(), 2u) << faces;
    EXPECT_EQ(centre["faces"], nlohmann::json::array());
    EXPECT_NE(faces["crop"], centre["crop"]);
    // The centred crop, from the middle of the 600 x 900 photo, cuts faces found.
    const int top = centre["crop"][1].get<int>();
    const int bottom = centre["crop"][3].get<int>();
    EXPECT_EQ(top, 900 - bottom);
    int cutByCentre = 0;
    for (const nlohmann::json& face : faces["faces"]) {
        // A face counts as cut by the centred crop when it starts above that crop's top or ends
        // below its bottom.
        cutByCentre += face[1].get<int>() < top || face[3].get<int>() > bottom ? 1 : 0;
    }
    EXPECT_LT(faces["facesCut"].get<int>(), cutByCentre) << faces;

    // The reopened run asks for the centred crop, yet its print must match the faces print byte
    // for byte.
    const CliRun reopened = run({"compose",
                                 "--from",
                                 (mDir / "faces.tessaly").string(),
                                 "--crop",
                                 "centre",
                                 "--out",
                                 (mDir / "reopened.png").string()});
    ASSERT_EQ(reopened.exitCode, 0) << reopened.err;
    EXPECT_EQ(files::readFileBytes(mDir / "reopened.png"), files::readFileBytes(mDir / "faces.png"));
}

// Paths are taken as the arguments' bytes: names from Windows media (CP949) and old cameras (Latin-1) are opened
// as they are, never through a character set conversion.
TEST_F(CliTest, ComposesFromPhotosWhoseNamesAreNotUtf8) {
    // The two photos differ in size, so the JSON's sizes show which slot holds which photo.
    const std::string cp949 = photo("\xbb\xe7\xc1\xf8.jpg", 1000, 1400);  // 사진.jpg
    const std::string latin1 = photo("caf\xe9.jpg", 1200, 1500);          // café.jpg
    const std::string out = (mDir / "x.png").string();
    const CliRun r = run({"compose", "--json", "--layout", "2", "--out", out, cp949, latin1});
    ASSERT_EQ(r.exitCode, 0) << r.err;

    compose::CompositionCanvas expected;
    expected.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(2)));
    ASSERT_EQ(expected.placePhoto(imaging::decodePhotoFile(cp949).pixels, cp949), compose::PlaceResult::Placed);
    ASSERT_EQ(expected.placePhoto(imaging::decodePhotoFile(latin1).pixels, latin1), compose::PlaceResult::Placed);
    EXPECT_TRUE(testing::decodePng(files::readFileBytes(out)) == expected.flattenCanvas());
    // Both slots are filled, and the JSON carries the names' very bytes, as the documents and the history do.
    const nlohmann::json slots = nlohmann::json::parse(r.out)["slots"];
    EXPECT_EQ(slots[0]["size"], nlohmann::json({1000, 1400}));
    EXPECT_EQ(slots[1]["size"], nlohmann::json({1200, 1500}));
    // bytesOfJsonText turns a JSON value back into bytes. A name that is not UTF-8 is expected as
    // an object rather than a plain string, as checked just below.
    EXPECT_EQ(files::bytesOfJsonText(slots[0]["photo"]), cp949) << r.out;
    EXPECT_EQ(files::bytesOfJsonText(slots[1]["photo"]), latin1) << r.out;
    EXPECT_TRUE(slots[0]["photo"].is_object()) << r.out;

    // A missing one is named by its bytes in the message, as given.
    const std::string missing = (mDir / "\xbe\xf8\xc0\xbd.jpg").string();  // 없음.jpg
    const CliRun bad = run({"compose", "--layout", "2", "--out", out, cp949, missing});
    // Exit code 2 marks bad input, as opposed to 1 for a failed write at the end of this file.
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find(missing), std::string::npos) << bad.err;
}

TEST_F(CliTest, TooSmallPhotoIsBadInputAndWritesNothing) {
    const std::string big = photo("big.jpg", 1000, 1400);
    const std::string small = photo("small.jpg", 461, 650);  // slot 925 x 1300 needs 462 x 650
    const CliRun r = run({"compose", "--layout", "2", "--out", (mDir / "x.png").string(), big, small});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_NE(r.err.find("최소사이즈보다 작은 이미지 입니다."), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("small.jpg"), std::string::npos) << r.err;
    EXPECT_TRUE(r.out.empty());
    // Nothing may be left behind: neither the PNG nor a temporary file, even though the first
    // photo was fine.
    EXPECT_TRUE(outputFiles().empty());
}

TEST_F(CliTest, BadPhotosAreBadInputWithTheDecodersText) {
    // The bad inputs are plain text named .jpg, a JPEG cut in half, and a JPEG header claiming
    // 60000 x 60000. Then come a HEIF cut in half, a HEIF whose stored size is raised to 16000 x
    // 13000 under a .jpg name, a missing file and the folder itself.
    testing::writeBytes(mDir / "text.jpg", {'h', 'e', 'l', 'l', 'o', '\n'});
    auto cut = testing::encodeTestJpeg(testing::makePatternBitmap(1000, 1400));
    cut.resize(cut.size() / 2);
    testing::writeBytes(mDir / "cut.jpg", cut);
    testing::writeBytes(mDir / "huge.jpg", testing::jpegHeaderOnly(60000, 60000));
    auto cutHeic = testing::encodeTestHeif(testing::makePatternBitmap(1000, 1400));
    cutHeic.resize(cutHeic.size() / 2);
    testing::writeBytes(mDir / "cut.heic", cutHeic);
    testing::writeBytes(
        mDir / "huge-heic.jpg",
        testing::withHeifStoredSize(testing::encodeTestHeif(testing::makePatternBitmap(64, 48)), 16000, 13000));
    struct Case {
        std::string photo;
        std::string message;
    };
    // Each message is matched as a substring of stderr. The first case lists the file's opening
    // bytes in hex, and the cut JPEG case expects the decoder's own wording.
    const Case cases[] = {
        {(mDir / "text.jpg").string(), "지원하지 않는 사진 형식입니다 (처음 바이트: 68 65 6C 6C 6F 0A)"},
        {(mDir / "cut.jpg").string(), "Premature end"},
        {(mDir / "huge.jpg").string(), "너무 큽니다"},
        {(mDir / "cut.heic").string(), "HEIF"},
        {(mDir / "huge-heic.jpg").string(), "HEIF 사진이 너무 큽니다"},
        {(mDir / "missing.jpg").string(), "missing.jpg"},
        {mDir.path().string(), "열 수 없습니다"},
    };
    // A good photo goes first so each failure comes from the second argument; layout 3 with two
    // photos is otherwise valid, as empty slots are allowed.
    const std::string good = photo("good.jpg", 1000, 1400);
    for (const Case& c : cases) {
        const CliRun r = run({"compose", "--layout", "3", "--out", (mDir / "x.png").string(), good, c.photo});
        EXPECT_EQ(r.exitCode, 2) << c.photo;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.photo << ": " << r.err;
        EXPECT_TRUE(outputFiles().empty()) << c.photo;
    }
}

TEST_F(CliTest, BadArgumentsAreBadInputAndWriteNothing) {
    const std::string p = photo("p.jpg", 1000, 1400);
    const std::string out = (mDir / "x.png").string();
    struct Case {
        std::vector<std::string> args;
        std::string message;
    };
    // The cases are too many photos for layout 3, no --layout, a count out of range, a count with
    // trailing text, no --out, and --out with nothing after it. Then come an output ending .bmp,
    // an unknown option, an unknown crop, a misspelt command and no arguments at all.
    const Case cases[] = {
        {{"compose", "--layout", "3", "--out", out, p, p, p, p}, "4 photos given"},
        {{"compose", "--out", out, p}, "--layout"},
        {{"compose", "--layout", "9", "--out", out, p}, "2 to 8"},
        {{"compose", "--layout", "4x", "--out", out, p}, "2 to 8"},
        {{"compose", "--layout", "2", p}, "--out"},
        {{"compose", "--layout", "2", "--out"}, "--out needs a value"},
        {{"compose", "--layout", "2", "--out", (mDir / "x.bmp").string(), p}, ".png"},
        {{"compose", "--layout", "2", "--frobnicate", "--out", out, p}, "unknown option --frobnicate"},
        {{"compose", "--layout", "2", "--crop", "left", "--out", out, p}, "--crop must be centre or faces"},
        {{"compost"}, "unknown command"},
        {{}, "usage"},
    };
    for (const Case& c : cases) {
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2) << c.message;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(outputFiles().empty()) << c.message;
    }
}

// compose --save writes the composition as a document; compose --from reopens it and prints the same bytes, also
// with further edits on top (the same as giving them all at once).
TEST_F(CliTest, SaveThenFromPrintsTheSameBytes) {
    struct Case {
        const char* name;
        std::string layout;
        std::vector<std::string> editsSaved;
        std::vector<std::string> editsAfter;
    };
    // Edits are slot=operation with slots counted from 1, such as 1=crop:20,30,700,900; revert is
    // given after a brightness change on the same slot.
    const Case cases[] = {
        {"untouched", "2", {}, {}},
        {"every edit kind",
         "3",
         {"--edit",
          "1=cw",
          "--edit",
          "1=hflip",
          "--edit",
          "2=vflip",
          "--edit",
          "2=brighter",
          "--edit",
          "3=darker",
          "--edit",
          "3=ccw",
          "--edit",
          "1=crop:20,30,700,900"},
         {}},
        {"revert and more edits after reopening",
         "8",
         {"--edit", "1=brighter", "--edit", "1=revert", "--edit", "2=cw"},
         {"--edit", "2=darker", "--edit", "4=hflip"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> photos;
        // The layout number is also the photo count. Sizes step 50 wider and 20 shorter per photo,
        // so photo 7 is 1350 x 1210 and no two photos are alike.
        const int count = std::stoi(c.layout);
        for (int i = 0; i < count; ++i) {
            photos.push_back(photo("p" + std::to_string(i) + ".jpg", 1000 + 50 * i, 1350 - 20 * i));
        }
        const std::string saved = (mDir / "saved.tessaly").string();
        const std::string direct = (mDir / "direct.jpg").string();
        const std::string reopened = (mDir / "reopened.jpg").string();
        // The print from an earlier case is removed, so the check below shows the saving run,
        // which has no --out, wrote nothing there.
        fs::remove(direct);

        std::vector<std::string> save = {"compose", "--layout", c.layout, "--save", saved};
        save.insert(save.end(), c.editsSaved.begin(), c.editsSaved.end());
        save.insert(save.end(), photos.begin(), photos.end());
        const CliRun saving = run(save);
        ASSERT_EQ(saving.exitCode, 0) << saving.err;
        EXPECT_FALSE(fs::exists(direct));

        // The direct run writes a .jpg print with every edit in one go. The reopened run gets only
        // the later edits, and the two files must match byte for byte.
        std::vector<std::string> all = {"compose", "--layout", c.layout, "--out", direct};
        all.insert(all.end(), c.editsSaved.begin(), c.editsSaved.end());
        all.insert(all.end(), c.editsAfter.begin(), c.editsAfter.end());
        all.insert(all.end(), photos.begin(), photos.end());
        ASSERT_EQ(run(all).exitCode, 0);

        std::vector<std::string> from = {"compose", "--from", saved, "--out", reopened};
        from.insert(from.end(), c.editsAfter.begin(), c.editsAfter.end());
        const CliRun reopening = run(from);
        ASSERT_EQ(reopening.exitCode, 0) << reopening.err;
        EXPECT_EQ(files::readFileBytes(reopened), files::readFileBytes(direct));
    }
}

TEST_F(CliTest, FromADocumentThatCannotBeUsedIsBadInputAndWritesNothing) {
    const std::string a = photo("a.jpg", 1000, 1400);
    const std::string b = photo("b.jpg", 1100, 1400);
    const std::string saved = (mDir / "saved.tessaly").string();
    // The saved text is kept in good so each case starts from the same document.
    ASSERT_EQ(run({"compose", "--layout", "2", "--save", saved, a, b}).exitCode, 0);
    const std::string good = readText(saved);
    const std::string out = (mDir / "x.png").string();
    struct Case {
        const char* name;
        std::function<void()> spoil;
        std::vector<std::string> args;
        std::string message;
    };
    const Case cases[] = {
        {"a photo changed",
         [&] { testing::writeTestJpeg(b, testing::makePatternBitmap(1101, 1400)); },
         {"compose", "--from", saved, "--out", out},
         std::string(compose::kPhotosNotRestoredMessage) + "\n" + b},
        {"truncated",
         [&] { testing::writeBytes(saved, std::vector<std::uint8_t>(good.begin(), good.begin() + 40)); },
         {"compose", "--from", saved, "--out", out},
         compose::kDocumentDamagedMessage},
        {"newer",
         [&] {
             // Replacing "\"version\":1", 11 characters, with version 2 makes the document claim
             // to be newer; find relies on the compact spacing of the saved text.
             std::string newer = good;
             newer.replace(newer.find("\"version\":1"), 11, "\"version\":2");
             testing::writeBytes(saved, std::vector<std::uint8_t>(newer.begin(), newer.end()));
         },
         {"compose", "--from", saved, "--out", out},
         compose::kDocumentNewerMessage},
        {"no such document",
         [] {},
         {"compose", "--from", (mDir / "none.tessaly").string(), "--out", out},
         "none.tessaly"},
        {"with a layout too", [] {}, {"compose", "--from", saved, "--layout", "2", "--out", out}, "--from"},
        {"with photos too", [] {}, {"compose", "--from", saved, "--out", out, a}, "--from"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Photo b and the document are restored before each spoil, so one case's damage never
        // carries into the next. The first case then rewrites b one pixel wider, which the
        // document no longer matches.
        testing::writeTestJpeg(b, testing::makePatternBitmap(1100, 1400));
        testing::writeBytes(saved, std::vector<std::uint8_t>(good.begin(), good.end()));
        c.spoil();
        const CliRun r = run(c.args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(outputFiles().empty());
    }
}

TEST_F(CliTest, VersionIsTheProjectVersion) {
    const CliRun r = run({"--version"});
    EXPECT_EQ(r.exitCode, 0);
    // TESSALY_VERSION is a string literal joined to the prefix at compile time, so stdout must be
    // exactly the program name, the version and a newline.
    EXPECT_EQ(r.out, "tessaly-cli " TESSALY_VERSION "\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(CliTest, AFailedRunLeavesAnEarlierOutputAlone) {
    // An existing file at the output path must survive a run that fails on a missing photo.
    const std::string out = (mDir / "keep.png").string();
    testing::writeBytes(out, {'o', 'l', 'd'});
    const CliRun r = run({"compose", "--layout", "2", "--out", out, (mDir / "missing.jpg").string()});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(readText(out), "old");
}

TEST_F(CliTest, AnUnwritableOutputIsAFailureNotBadInput) {
    // The output folder does not exist. With no photos given, the run still reaches the write, and
    // its failure exits 1, not the 2 of bad input.
    const CliRun r = run({"compose", "--layout", "2", "--out", (mDir / "no-such-folder" / "x.png").string()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.err.find("no-such-folder"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace tessaly::cli

/*
 * Tests the composition document: writing a canvas as text and reopening it, reading and writing
 * the document format directly, and how reopening copes with changed photo files and damaged text.
 * The RoundTrip fixture writes one test JPEG per possible slot. It fills each layout either with
 * whole decoded photos or the way the window does, keeping file bytes and slot pictures. It then
 * replays a case's steps of trims, swaps and selections through TrimSession and the canvas. The
 * parameterised cases compare the two ways of filling, and a reopened canvas against the one that
 * was written. The remaining tests feed readDocument texts built by hand and expect a
 * DocumentError carrying the matching message.
 */
#include "document/composition_document.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "compose/photo_placement.h"
#include "document/composition_restore.h"
#include "edit/trim_session.h"
#include "imaging/brightness.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/photo_decoder.h"
#include "imaging/slot_picture.h"
#include "support/document_text.h"
#include "support/temp_dir.h"
#include "support/test_jpeg.h"

namespace tessaly::document {
namespace {

using testing::compositionText;
using testing::openCompositionText;

using imaging::PhotoEditKind;

// One press of the trimming dialog, a swap of two slots' photos by dragging, or a selection.
struct Step {
    // Which of the other fields count depends on kind: presses only for Trim, to only for Swap,
    // and slot for all three.
    enum Kind { Trim, Swap, Select } kind = Trim;
    int slot = 0;
    std::function<void(edit::TrimSession&)> presses;  // Trim: the presses before OK
    int to = 0;                                       // Swap: the target slot
};

// Builds a Trim step; the swap target is unused and left at 0.
Step trim(int slot, std::function<void(edit::TrimSession&)> presses) {
    return {Step::Trim, slot, std::move(presses), 0};
}
// The slot field holds the source of the swap.
Step swap(int from, int to) {
    return {Step::Swap, from, {}, to};
}

// An ASSERT in a void helper ends only the helper, so the tests check HasFatalFailure after
// compose to stop there.
void cw(edit::TrimSession& s) {
    ASSERT_TRUE(s.rotateClockwise());
}
void ccw(edit::TrimSession& s) {
    ASSERT_TRUE(s.rotateCounterClockwise());
}
// Moves the crop, then resizes it by minus half the move; for example 37.5, 21.25 moves it and
// then resizes by -18.75, -10.625.
void frameTo(edit::TrimSession& s, float dx, float dy) {
    s.beginDrag(edit::DragKind::Move);
    s.dragBy(dx, dy);
    s.endDrag();
    s.beginDrag(edit::DragKind::Resize);
    s.dragBy(-dx / 2, -dy / 2);
    s.endDrag();
}

struct RoundTripCase {
    const char* name;
    std::vector<Step> steps;
};

// Gives each instantiated test the case's name as its suffix, so those names must be unique and
// made only of letters, digits and underscores.
std::string caseName(const ::testing::TestParamInfo<RoundTripCase>& info) {
    return info.param.name;
}

// Every layout, photos placed from JPEG files one after another, then the steps as the window would make them.
class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {
   protected:
    void SetUp() override {
        // Each photo gets its own size derived from i: for example, i = 2 gives
        // makePatternBitmap(1080, 1260), so no two slots hold photos of equal size.
        for (int i = 0; i < compose::kMaxSlots; ++i) {
            const auto path = dir / ("photo" + std::to_string(i) + ".jpg");
            testing::writeTestJpeg(path, testing::makePatternBitmap(1000 + 40 * i, 1320 - 30 * i));
            photos.push_back(path.string());
        }
    }

    // Photos placed as the window places them keep their files' bytes and slot pictures (keptAsBytes); otherwise
    // each slot keeps its whole decoded photo, the reference the kept bytes must reproduce.
    void compose(compose::CompositionCanvas& canvas, const compose::Layout& layout, bool keptAsBytes = false) {
        canvas.applyLayout(compose::paddedSlotRects(layout));
        if (keptAsBytes) {
            // Pairs each slot index with the photo of the same number, so slot i always receives
            // photo i.
            std::vector<std::pair<int, std::string>> targets;
            std::vector<imaging::Rect> bounds;
            for (std::size_t i = 0; i < layout.slotRects.size(); ++i) {
                targets.emplace_back(static_cast<int>(i), photos[i]);
                bounds.push_back(canvas.slot(static_cast<int>(i)).bounds());
            }
            std::vector<std::string> paths(photos.begin(),
                                           photos.begin() + static_cast<std::ptrdiff_t>(targets.size()));
            // Half of them reduced to their slot pictures as they are decoded, half when placed.
            std::vector<compose::DecodedPhotoFile> decoded = compose::decodePhotoFiles(paths, bounds);
            std::vector<compose::DecodedPhotoFile> whole = compose::decodePhotoFiles(paths);
            // Odd slots get whole decodes, so slots 1, 3 and so on are reduced when placed, while
            // even slots arrive already reduced.
            for (std::size_t i = 1; i < decoded.size(); i += 2) {
                decoded[i] = std::move(whole[i]);
            }
            // nullopt means every file decoded; placePhotos likewise returns nullopt when every
            // photo was placed.
            ASSERT_EQ(compose::firstFailedPhoto(decoded), std::nullopt);
            ASSERT_EQ(compose::placePhotos(canvas, targets, decoded), std::nullopt);
        } else {
            for (std::size_t i = 0; i < layout.slotRects.size(); ++i) {
                ASSERT_EQ(canvas.placePhoto(
                              imaging::decodePhotoFile(photos[i]).pixels, photos[i], imaging::stampFile(photos[i])),
                          compose::PlaceResult::Placed);
            }
        }
        for (const Step& step : GetParam().steps) {
            // Slot numbers are taken modulo the layout's slot count, so steps written for a few
            // slots apply to every layout; for example, slot 3 in a two-slot layout becomes slot
            // 1.
            const int slotCount = static_cast<int>(canvas.slotList().size());
            const int index = step.slot % slotCount;
            if (step.kind == Step::Swap) {
                ASSERT_EQ(canvas.swapSlotPhotos(index, step.to % slotCount), compose::PlaceResult::Placed);
                continue;
            }
            if (step.kind == Step::Select) {
                canvas.selectSlot(index);
                continue;
            }
            const compose::PhotoSlot& slot = canvas.slot(index);
            // The session works on slotPhoto, which for slots kept as bytes is the photo remade
            // from them, together with the current crop, half the slot's width and height, and the
            // file name.
            edit::TrimSession session(canvas.slotPhoto(index),
                                      slot.cropRect,
                                      static_cast<float>(slot.bounds().width() / 2),
                                      static_cast<float>(slot.bounds().height() / 2),
                                      slot.fileName);
            // Hands the session the file bytes the slot kept, so its result can be made from them
            // as well.
            session.setSourceBytes(slot.sourceBytes);
            step.presses(session);
            // OK in the dialog: the crop, photo and edits made are written back to the slot.
            canvas.setSlotCropAndPhoto(index, session.cropRect(), session.photo(), session.editsMade());
        }
    }

    testing::TempDir dir;
    std::vector<std::string> photos;
};

// The mean difference per channel between two pictures of one size.
struct Difference {
    double mean = 0;
};
// Sums the absolute differences of the low three bytes of each pixel (shifts 0, 8, 16) and divides
// by three times the pixel count. For example, one pixel that differs by 6 in a single channel
// gives 6 / 3 = 2. The pixel count is taken from a, so b must be at least as large.
Difference differenceOf(const imaging::Bitmap& a, const imaging::Bitmap& b) {
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < a.pixelCount(); ++i) {
        for (int shift = 0; shift < 24; shift += 8) {
            total += static_cast<std::uint64_t>(std::abs(static_cast<int>((a.data()[i] >> shift) & 0xFF) -
                                                         static_cast<int>((b.data()[i] >> shift) & 0xFF)));
        }
    }
    // An empty picture counts as no difference, which avoids dividing by zero.
    return {a.pixelCount() == 0 ? 0.0 : static_cast<double>(total) / (3.0 * static_cast<double>(a.pixelCount()))};
}

// Slots that keep their files' bytes hold what slots keeping the whole photos would: the same sizes, crops, edits,
// documents and photos for the trimming dialog. Their pictures are made without the whole photo: byte for byte the
// whole photo's where the crop is under twice the slot, and from the JPEG decoded at 1/2, 1/4 or 1/8 otherwise: the
// same picture, but for the few levels by which libjpeg's scaled IDCT differs from averaging the whole decode on this
// pattern's sharp 8-pixel squares (a wrong crop, turn or photo differs by tens of levels).
TEST_P(RoundTrip, SlotsKeepingBytesHoldWhatWholePhotosWould) {
    for (const compose::Layout& layout : compose::layoutCatalogue()) {
        SCOPED_TRACE(std::string(layout.title));
        compose::CompositionCanvas whole;
        compose(whole, layout);
        compose::CompositionCanvas kept;
        compose(kept, layout, true);
        // Stops at the first layout where compose hit a fatal assertion, since the canvases may
        // then be half built.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(kept.slotList().size(), whole.slotList().size());
        for (std::size_t i = 0; i < whole.slotList().size(); ++i) {
            const compose::PhotoSlot& a = whole.slotList()[i];
            const compose::PhotoSlot& b = kept.slotList()[i];
            ASSERT_FALSE(a.remadeFromBytes());
            EXPECT_TRUE(b.remadeFromBytes()) << "slot " << i;
            // A kept slot lets go of its photo, yet still records the whole photo's size, crop and
            // history.
            EXPECT_TRUE(b.photo.isEmpty()) << "slot " << i;  // let go once its picture was made
            EXPECT_EQ(b.photoSize, (imaging::PhotoSize{a.photo.width(), a.photo.height()})) << "slot " << i;
            EXPECT_EQ(b.cropRect, a.cropRect) << "slot " << i;
            EXPECT_EQ(b.history, a.history) << "slot " << i;
            // slotPhoto rebuilds the whole photo from the kept bytes, and it must equal the one
            // decoded directly.
            EXPECT_TRUE(kept.slotPhoto(static_cast<int>(i)) == a.photo) << "slot " << i;
            const imaging::Bitmap& print = kept.slotPrint(static_cast<int>(i));
            const imaging::Bitmap reference = whole.renderSlot(static_cast<int>(i));
            // Scale 1 means the crop is under twice the slot, so the picture must be identical;
            // otherwise a mean difference of up to 4 levels per channel is allowed.
            if (imaging::reductionScale(b.cropRect, b.bounds().width(), b.bounds().height()) == 1) {
                EXPECT_TRUE(print == reference) << "slot " << i;
            } else {
                EXPECT_LE(differenceOf(print, reference).mean, 4.0) << "slot " << i;
            }
        }
        // Both ways of filling must write the very same document.
        EXPECT_EQ(compositionText(kept), compositionText(whole));
    }
}

TEST_P(RoundTrip, ReopenedCompositionPrintsTheSameBytesInEveryLayout) {
    for (const compose::Layout& layout : compose::layoutCatalogue()) {
        SCOPED_TRACE(std::string(layout.title));
        compose::CompositionCanvas before;
        compose(before, layout, true);
        if (HasFatalFailure()) {
            return;
        }
        const std::string text = compositionText(before);
        ASSERT_FALSE(text.empty());

        compose::CompositionCanvas after;
        // The returned list names the photo files that could not be restored; here all of them
        // exist, so it must be empty.
        const std::vector<std::string> missing = openCompositionText(text, after);
        EXPECT_TRUE(missing.empty());
        ASSERT_EQ(after.slotList().size(), before.slotList().size());
        EXPECT_EQ(after.selectedSlot(), before.selectedSlot());
        for (std::size_t i = 0; i < before.slotList().size(); ++i) {
            const compose::PhotoSlot& a = before.slotList()[i];
            const compose::PhotoSlot& b = after.slotList()[i];
            EXPECT_EQ(b.cropRect, a.cropRect) << "slot " << i;
            // A reopened slot is remade from bytes exactly when the written slot held a photo.
            EXPECT_EQ(b.remadeFromBytes(), a.hasPhoto()) << "slot " << i;
            EXPECT_EQ(b.photoSize, a.photoSize) << "slot " << i;
            EXPECT_TRUE(after.slotPhoto(static_cast<int>(i)) == before.slotPhoto(static_cast<int>(i))) << "slot " << i;
            EXPECT_EQ(b.fileName, a.fileName) << "slot " << i;
            EXPECT_EQ(b.history, a.history) << "slot " << i;
        }
        // Reopening must reproduce the print byte for byte, not just approximately.
        EXPECT_EQ(imaging::encodeJpeg(after.flattenCanvas()), imaging::encodeJpeg(before.flattenCanvas()));
        // The reopened composition writes the same document again.
        EXPECT_EQ(compositionText(after), text);
    }
}

// Each case runs in every layout of the catalogue, with both the kept-bytes and the reopen tests.
const RoundTripCase kRoundTripCases[] = {
    {"Untouched", {}},
    {"TurnClockwise", {trim(0, cw)}},
    {"TurnCounterClockwise", {trim(1, ccw)}},
    {"MirrorHorizontal", {trim(0, [](edit::TrimSession& s) { s.flipHorizontal(); })}},
    {"MirrorVertical", {trim(1, [](edit::TrimSession& s) { s.flipVertical(); })}},
    {"Brighter", {trim(0, [](edit::TrimSession& s) { s.adjustBrightness(imaging::kBrighter); })}},
    {"Darker", {trim(1, [](edit::TrimSession& s) { s.adjustBrightness(imaging::kDarker); })}},
    {"CropMovedAndResized", {trim(0, [](edit::TrimSession& s) { frameTo(s, 37.5f, 21.25f); })}},
    {"RevertAfterEdits",
     {trim(0,
           [](edit::TrimSession& s) {
               cw(s);
               s.adjustBrightness(imaging::kBrighter);
               // Revert follows a turn and a brightening in the same opening, and the framing
               // after it must still round-trip.
               s.revert();
               frameTo(s, 11.0f, 5.0f);
           })}},
    {"MixOverSeveralOpenings",
     {trim(0,
           [](edit::TrimSession& s) {
               cw(s);
               s.flipHorizontal();
               s.adjustBrightness(imaging::kBrighter);
               s.adjustBrightness(imaging::kBrighter);
               frameTo(s, 30.0f, 40.0f);
           }),
      trim(1,
           [](edit::TrimSession& s) {
               s.adjustBrightness(imaging::kDarker);
               ccw(s);
               s.flipVertical();
           }),
      trim(0,
           [](edit::TrimSession& s) {
               ccw(s);
               s.adjustBrightness(imaging::kDarker);
               frameTo(s, -20.0f, 10.0f);
           })}},
    {"SwapAfterTrimmingThenTrimAgain",
     {trim(0,
           [](edit::TrimSession& s) {
               cw(s);
               s.adjustBrightness(imaging::kBrighter);
               frameTo(s, 25.0f, 25.0f);
           }),
      swap(0, 1),
      trim(1, [](edit::TrimSession& s) { s.flipHorizontal(); }),
      swap(1, 0)}},
    {"SelectionKept", {trim(1, ccw), Step{Step::Select, 0, {}, 0}}},
};

INSTANTIATE_TEST_SUITE_P(EditKinds, RoundTrip, ::testing::ValuesIn(kRoundTripCases), caseName);

// A photo placed, then its file moved, rewritten or removed: only that slot is left empty, and named.
TEST(Reopen, PhotosThatMovedChangedOrVanishedLeaveTheirSlotsEmptyAndAreNamed) {
    // change is applied to changed.jpg after the document was written; restored tells whether its
    // slot should come back.
    struct Case {
        const char* name;
        std::function<void(const std::filesystem::path&)> change;
        bool restored;
    };
    const Case cases[] = {
        {"untouched", [](const std::filesystem::path&) {}, true},
        {"touched, same bytes",
         [](const std::filesystem::path& p) {
             // Only the modification time moves and the bytes stay, and the photo is still
             // restored, so a changed time alone does not make it count as changed.
             std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) + std::chrono::hours(1));
         },
         true},
        {"moved", [](const std::filesystem::path& p) { std::filesystem::rename(p, p.string() + ".moved"); }, false},
        {"vanished", [](const std::filesystem::path& p) { std::filesystem::remove(p); }, false},
        {"rewritten",
         [](const std::filesystem::path& p) {
             std::vector<std::uint8_t> bytes = testing::encodeTestJpeg(testing::makePatternBitmap(1200, 1300));
             testing::writeBytes(p, bytes);
         },
         false},
        {"one byte changed",
         [](const std::filesystem::path& p) {
             std::vector<std::uint8_t> bytes = testing::encodeTestJpeg(testing::makePatternBitmap(1100, 1300));
             // Flips one bit in the middle of freshly encoded bytes of the same picture, a change
             // that only a comparison of the contents can detect.
             bytes[bytes.size() / 2] ^= 1;
             testing::writeBytes(p, bytes);
         },
         false},
        {"a folder now",
         [](const std::filesystem::path& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directory(p);
         },
         false},
        // Opening a FIFO for reading would wait for a writer for ever.
        {"a FIFO now",
         [](const std::filesystem::path& p) {
             std::filesystem::remove(p);
             ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
         },
         false},
    };
    // A fresh folder for each case, so no case sees another's changed file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing::TempDir dir;
        const std::filesystem::path kept = dir / "kept.jpg";
        const std::filesystem::path changed = dir / "changed.jpg";
        testing::writeTestJpeg(kept, testing::makePatternBitmap(1000, 1300));
        testing::writeTestJpeg(changed, testing::makePatternBitmap(1100, 1300));
        compose::CompositionCanvas before;
        // Three slots and two photos: changed.jpg is placed first into slot 0, kept.jpg into slot
        // 1, and slot 2 stays empty.
        before.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(3)));
        for (const auto& path : {changed, kept}) {
            ASSERT_EQ(before.placePhoto(imaging::decodePhotoFile(path).pixels, path, imaging::stampFile(path)),
                      compose::PlaceResult::Placed);
        }
        const std::string text = compositionText(before);
        c.change(changed);

        compose::CompositionCanvas after;
        const std::vector<std::string> missing = openCompositionText(text, after);
        ASSERT_EQ(after.slotList().size(), 3u);
        EXPECT_EQ(after.slot(0).hasPhoto(), c.restored);
        // The untouched photo comes back whatever happened to the other file.
        EXPECT_TRUE(after.slotPhoto(1) == before.slot(1).photo);
        EXPECT_FALSE(after.slot(2).hasPhoto());
        if (c.restored) {
            EXPECT_TRUE(missing.empty());
            EXPECT_EQ(imaging::encodeJpeg(after.flattenCanvas()), imaging::encodeJpeg(before.flattenCanvas()));
        } else {
            EXPECT_EQ(missing, std::vector<std::string>{changed.string()});
            // The message is kPhotosNotRestoredMessage followed by one line per missing path.
            EXPECT_EQ(missingPhotosMessage(missing),
                      std::string(compose::kPhotosNotRestoredMessage) + "\n" + changed.string());
        }
    }
}

TEST(Reopen, FileNamesThatAreNotUtf8ComeBackByteForByte) {
    testing::TempDir dir;
    // "사진" in CP949, as a Windows camera card names it.
    const std::filesystem::path path = dir / std::string("\xbb\xe7\xc1\xf8 1.jpg");
    testing::writeTestJpeg(path, testing::makePatternBitmap(1000, 1300));
    compose::CompositionCanvas before;
    before.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(2)));
    ASSERT_EQ(before.placePhoto(imaging::decodePhotoFile(path).pixels, path.string(), imaging::stampFile(path)),
              compose::PlaceResult::Placed);
    const std::string text = compositionText(before);
    // Such a path is written as an object holding its bytes.
    EXPECT_NE(text.find(R"("path":{"bytes":")"), std::string::npos) << text;
    compose::CompositionCanvas after;
    EXPECT_TRUE(openCompositionText(text, after).empty());
    // The name comes back byte for byte, not converted.
    EXPECT_EQ(after.slot(0).fileName, path.string());
    EXPECT_TRUE(after.slotPhoto(0) == before.slot(0).photo);
}

// A valid document written by hand, to be spoiled one way at a time.
std::string handWritten(const std::string& version = "1",
                        const std::string& layout = "2",
                        const std::string& selected = "1",
                        const std::string& slot0 = R"({"path":"/p/a.jpg","size":10,"modified":5,"xxh3":)"
                                                   R"("00000000000000ff","edits":["cw",{"crop":[0,0,4,4]}]})",
                        const std::string& slot1 = "null") {
    // Pieces are pasted in raw, so a caller can pass any spoiled JSON, such as "\"1\"" to make the
    // version a string. The defaults make a valid document: version 1, a layout of two, slot 1
    // selected, slot 0 turned and cropped, and slot 1 empty.
    return R"({"format":"tessaly-composition","version":)" + version + R"(,"layout":)" + layout + R"(,"selected":)" +
           selected + R"(,"slots":[)" + slot0 + "," + slot1 + "]}";
}

TEST(ReadDocument, AcceptsTheHandWrittenBase) {
    const CompositionDocument document = readDocument(handWritten());
    EXPECT_EQ(document.layoutPhotoCount, 2);
    EXPECT_EQ(document.selectedSlot, 1);
    ASSERT_EQ(document.slotRecords.size(), 2u);
    ASSERT_TRUE(document.slotRecords[0]);
    EXPECT_EQ(document.slotRecords[0]->path, "/p/a.jpg");
    // The stamp is built from size, modified and the hexadecimal xxh3 text, here 10, 5 and 0xff.
    EXPECT_EQ(document.slotRecords[0]->history.source, (imaging::FileStamp{10, 5, 0xff}));
    // "cw" reads as TurnClockwise, and a crop object reads as a Crop with its four numbers.
    EXPECT_EQ(document.slotRecords[0]->history.edits,
              (imaging::PhotoEdits{{PhotoEditKind::TurnClockwise, {}}, {PhotoEditKind::Crop, {0, 0, 4, 4}}}));
    EXPECT_FALSE(document.slotRecords[1]);
    // Written before histories were kept: none.
    EXPECT_TRUE(document.undoSteps.empty());
    EXPECT_TRUE(document.redoSteps.empty());
    // Writing the document and reading it back yields an equal document.
    EXPECT_EQ(readDocument(writeDocument(document)), document);
}

// A path that is not UTF-8 ("사진.jpg" in CP949) is written as a JSON text of bytes; documents that earlier versions
// wrote keep it as base64 under "pathBase64", and both read as the same bytes.
// The document with a "history" member added.
std::string withHistory(const std::string& document, const std::string& history) {
    // Inserts the member before the last '}', so the text must end with the top object's closing
    // brace and nothing after it.
    return document.substr(0, document.rfind('}')) + R"(,"history":)" + history + "}";
}

// A history comes back as it was written: steps that chose another layout (every slot of both), that touched some
// slots (a photo placed, one trimmed, two swapped), with selections and without, and paths that are not UTF-8.
TEST(WriteDocument, AHistoryIsReadBackAsWritten) {
    const SlotRecord a{"/p/a.jpg",
                       {{10, 5, 0xff}, {{PhotoEditKind::Brighter, {}}, {PhotoEditKind::Crop, {1, 2, 30, 40}}}}};
    const SlotRecord b{"/p/\xbb\xe7\xc1\xf8.jpg", {{20, 6, 0xee}, {}}};
    CompositionDocument document;
    document.layoutPhotoCount = 2;
    document.slotRecords = {a, std::nullopt};
    document.selectedSlot = 0;
    // A step that chose another layout lists every slot of both layouts: four before and two
    // after.
    HistoryStep layout{
        4, 2, {{0, b}, {1, std::nullopt}, {2, a}, {3, std::nullopt}}, {{0, std::nullopt}, {1, std::nullopt}}, 2, 0};
    // A placement touches only the slot it filled.
    HistoryStep placed{2, 2, {{0, std::nullopt}}, {{0, a}}, 0, 1};
    // A step may leave out a selection, written as nullopt.
    HistoryStep swapped{2, 2, {{0, a}, {1, std::nullopt}}, {{0, std::nullopt}, {1, a}}, std::nullopt, 1};
    document.undoSteps = {layout, placed};
    document.redoSteps = {swapped};
    EXPECT_EQ(readDocument(writeDocument(document)), document);
    // Without a history the document is written as before histories were kept.
    document.undoSteps.clear();
    document.redoSteps.clear();
    // When both lists are empty, no history member is written at all.
    EXPECT_EQ(writeDocument(document).find("history"), std::string::npos);
}

// The faces found in a slot's photo come back as written; a slot without any is written as before faces were looked
// for, and such a slot reads with none.
TEST(WriteDocument, FacesAreReadBackAsWrittenAndLeftOutWhenThereAreNone) {
    SlotRecord withFaces{"/p/a.jpg",
                         {{10, 5, 0xff}, {{PhotoEditKind::Crop, {1, 2, 30, 40}}}, {{3, 4, 9, 12}, {0, 0, 1, 1}}}};
    CompositionDocument document;
    document.layoutPhotoCount = 2;
    document.slotRecords = {withFaces, std::nullopt};
    document.selectedSlot = 0;
    const std::string text = writeDocument(document);
    // Each face is written as an array of four numbers, in the order given.
    EXPECT_NE(text.find(R"("faces":[[3,4,9,12],[0,0,1,1]])"), std::string::npos) << text;
    EXPECT_EQ(readDocument(text), document);
    document.slotRecords[0]->history.faces.clear();
    // Without faces, the member is left out.
    EXPECT_EQ(writeDocument(document).find("faces"), std::string::npos);
    // A document that has no faces member reads with an empty list.
    EXPECT_EQ(readDocument(handWritten()).slotRecords[0]->history.faces, std::vector<imaging::Rect>());
}

TEST(ReadDocument, PathsThatAreNotUtf8ReadAsWrittenNowAndBefore) {
    const std::string cp949 = "/p/\xbb\xe7\xc1\xf8.jpg";
    const std::string rest = R"(,"size":10,"modified":5,"xxh3":"00000000000000ff","edits":[]})";
    const std::string asBytes = R"({"path":{"bytes":"2f702fbbe7c1f82e6a7067"})" + rest;
    const std::string asBase64 = R"({"pathBase64":"L3Avu+fB+C5qcGc=")" + rest;
    // The current and the earlier encoding of the same path bytes must read alike.
    for (const std::string& slot : {asBytes, asBase64}) {
        SCOPED_TRACE(slot);
        const CompositionDocument document = readDocument(handWritten("1", "2", "1", slot));
        ASSERT_TRUE(document.slotRecords[0]);
        EXPECT_EQ(document.slotRecords[0]->path, cp949);
        // Whichever form was read, the path is written back in the bytes form, followed by a
        // trailing newline.
        EXPECT_EQ(writeDocument(document), handWritten("1", "2", "1", asBytes) + "\n");
    }
}

TEST(ReadDocument, RefusesDamagedNewerAndHostileTextsWithAKoreanMessage) {
    struct Case {
        const char* name;
        std::string text;
        const char* message;
    };
    // Ends at "edits": so each case appends its own edits array and the closing brace.
    const std::string slot = R"({"path":"/p/a.jpg","size":10,"modified":5,"xxh3":"00000000000000ff","edits":)";
    // Versions above 1 get the newer message, whatever the rest holds; every other fault,
    // including version 0 or below, gets the damaged message.
    const Case cases[] = {
        {"empty", "", compose::kDocumentDamagedMessage},
        {"not JSON", "tessaly", compose::kDocumentDamagedMessage},
        {"an array", "[1,2]", compose::kDocumentDamagedMessage},
        {"another format", R"({"format":"x","version":1})", compose::kDocumentDamagedMessage},
        {"version 2", handWritten("2"), compose::kDocumentNewerMessage},
        {"a far newer version with other fields",
         R"({"format":"tessaly-composition","version":99,"slots":7})",
         compose::kDocumentNewerMessage},
        {"version 0", handWritten("0"), compose::kDocumentDamagedMessage},
        {"version -1", handWritten("-1"), compose::kDocumentDamagedMessage},
        {"version as text", handWritten("\"1\""), compose::kDocumentDamagedMessage},
        {"layout 9", handWritten("1", "9"), compose::kDocumentDamagedMessage},
        {"layout 1", handWritten("1", "1"), compose::kDocumentDamagedMessage},
        {"layout of 3 with two slots", handWritten("1", "3"), compose::kDocumentDamagedMessage},
        {"selected past the slots", handWritten("1", "2", "2"), compose::kDocumentDamagedMessage},
        {"selected negative", handWritten("1", "2", "-1"), compose::kDocumentDamagedMessage},
        {"unknown edit", handWritten("1", "2", "1", slot + R"(["sepia"]})"), compose::kDocumentDamagedMessage},
        {"empty crop", handWritten("1", "2", "1", slot + R"([{"crop":[4,4,4,8]}]})"), compose::kDocumentDamagedMessage},
        {"negative crop",
         handWritten("1", "2", "1", slot + R"([{"crop":[-1,0,4,8]}]})"),
         compose::kDocumentDamagedMessage},
        {"crop of three edges",
         handWritten("1", "2", "1", slot + R"([{"crop":[0,0,4]}]})"),
         compose::kDocumentDamagedMessage},
        {"crop past any photo",
         handWritten("1", "2", "1", slot + R"([{"crop":[0,0,4,99999999999]}]})"),
         compose::kDocumentDamagedMessage},
        {"short hash",
         handWritten("1", "2", "1", R"({"path":"/a","size":1,"modified":1,"xxh3":"ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"no path",
         handWritten("1", "2", "1", R"({"size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"both paths",
         handWritten("1",
                     "2",
                     "1",
                     R"({"path":"/a","pathBase64":"L2E=","size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"bad base64",
         handWritten(
             "1", "2", "1", R"({"pathBase64":"L2E","size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"path of bytes and base64",
         handWritten(
             "1",
             "2",
             "1",
             R"({"path":{"bytes":"2f61"},"pathBase64":"L2E=","size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"path of odd hex",
         handWritten(
             "1", "2", "1", R"({"path":{"bytes":"2f6"},"size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"path of upper-case hex",
         handWritten(
             "1", "2", "1", R"({"path":{"bytes":"2F61"},"size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"path of no bytes",
         handWritten(
             "1", "2", "1", R"({"path":{"bytes":""},"size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"path of bytes with NUL",
         handWritten(
             "1", "2", "1", R"({"path":{"bytes":"2f00"},"size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"path as a number",
         handWritten("1", "2", "1", R"({"path":7,"size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"history not an object", withHistory(handWritten(), "[]"), compose::kDocumentDamagedMessage},
        {"history without redo", withHistory(handWritten(), R"({"undo":[]})"), compose::kDocumentDamagedMessage},
        {"a step past its layout's slots",
         withHistory(handWritten(),
                     R"({"undo":[{"layout":[2,2],"selected":[null,null],"before":[[2,null]],"after":[[2,null]]}],)"
                     R"("redo":[]})"),
         compose::kDocumentDamagedMessage},
        {"a step's slots out of order",
         withHistory(handWritten(),
                     R"({"undo":[{"layout":[2,2],"selected":[null,null],"before":[[1,null],[0,null]],)"
                     R"("after":[[1,null],[0,null]]}],"redo":[]})"),
         compose::kDocumentDamagedMessage},
        {"another layout without every slot",
         withHistory(handWritten(),
                     R"({"undo":[{"layout":[4,2],"selected":[null,null],"before":[[0,null]],)"
                     R"("after":[[0,null],[1,null]]}],"redo":[]})"),
         compose::kDocumentDamagedMessage},
        {"a step of no layout",
         withHistory(handWritten(),
                     R"({"undo":[{"layout":[9,2],"selected":[null,null],"before":[],"after":[]}],"redo":[]})"),
         compose::kDocumentDamagedMessage},
        {"a selection past the step's layout",
         withHistory(handWritten(),
                     R"({"undo":[{"layout":[2,2],"selected":[5,null],"before":[[0,null]],"after":[[0,null]]}],)"
                     R"("redo":[]})"),
         compose::kDocumentDamagedMessage},
        {"too long a history",
         withHistory(
             handWritten(),
             R"({"redo":[],"undo":[)" +
                 [] {
                     // Builds kMaxHistorySteps + 1 steps (i runs from 0 to the limit inclusive),
                     // one more than the limit.
                     std::string steps;
                     for (std::size_t i = 0; i <= kMaxHistorySteps; ++i) {
                         steps += std::string(i == 0 ? "" : ",") +
                                  R"({"layout":[2,2],"selected":[null,null],"before":[],"after":[]})";
                     }
                     return steps;
                 }() +
                 "]}"),
         compose::kDocumentDamagedMessage},
        {"NUL in the path",
         handWritten(
             "1", "2", "1", R"({"path":"/a\u0000b","size":1,"modified":1,"xxh3":"00000000000000ff","edits":[]})"),
         compose::kDocumentDamagedMessage},
        {"deep nesting", std::string(100000, '[') + std::string(100000, ']'), compose::kDocumentDamagedMessage},
        {"too many edits",
         handWritten(
             "1",
             "2",
             "1",
             slot + "[" +
                 [] {
                     // One "cw" plus kMaxEditsPerSlot more gives one edit over the limit.
                     std::string many = "\"cw\"";
                     for (std::size_t i = 0; i < kMaxEditsPerSlot; ++i) {
                         many += ",\"cw\"";
                     }
                     return many;
                 }() +
                 "]}"),
         compose::kDocumentDamagedMessage},
        {"larger than any document", std::string(kMaxDocumentBytes + 1, ' '), compose::kDocumentDamagedMessage},
        {"an empty face",
         handWritten("1", "2", "1", slot + R"([],"faces":[[5,5,5,9]]})"),
         compose::kDocumentDamagedMessage},
        {"a face of three edges",
         handWritten("1", "2", "1", slot + R"([],"faces":[[1,2,3]]})"),
         compose::kDocumentDamagedMessage},
        {"faces not a list", handWritten("1", "2", "1", slot + R"([],"faces":{}})"), compose::kDocumentDamagedMessage},
        {"too many faces",
         handWritten(
             "1",
             "2",
             "1",
             slot + R"([],"faces":[)" +
                 [] {
                     // One face plus kMaxFacesPerSlot more gives one face over the limit.
                     std::string many = "[0,0,1,1]";
                     for (std::size_t i = 0; i < kMaxFacesPerSlot; ++i) {
                         many += ",[0,0,1,1]";
                     }
                     return many;
                 }() +
                 "]}"),
         compose::kDocumentDamagedMessage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A text that reads without throwing fails the case; an exception of another type is not
        // caught here.
        try {
            (void)readDocument(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const DocumentError& e) {
            // Compares the texts, not the pointers, so an equal message from elsewhere also
            // passes.
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(ReadDocument, EveryTruncationOfADocumentIsRefused) {
    const std::string text = handWritten();
    // Tests every prefix from empty up to two characters short of the whole text.
    for (std::size_t length = 0; length + 1 < text.size(); ++length) {
        EXPECT_THROW((void)readDocument(std::string_view(text).substr(0, length)), DocumentError) << length;
    }
}

// A document that reads but whose edits do not fit its photo changes nothing on the canvas.
TEST(Reopen, ADocumentThatCannotBeReplayedLeavesTheCanvasAsItWas) {
    testing::TempDir dir;
    const std::filesystem::path path = dir / "a.jpg";
    testing::writeTestJpeg(path, testing::makePatternBitmap(1000, 1300));
    compose::CompositionCanvas canvas;
    canvas.applyLayout(compose::paddedSlotRects(*compose::layoutForPhotoCount(2)));
    ASSERT_EQ(canvas.placePhoto(imaging::decodePhotoFile(path).pixels, path, imaging::stampFile(path)),
              compose::PlaceResult::Placed);
    const std::vector<std::uint8_t> print = imaging::encodeJpeg(canvas.flattenCanvas());
    // The document the canvas would write, taken so that one edit can be spoiled after reading.
    CompositionDocument document = *documentOf(canvas);
    // The crop is 1001 wide, while the photo is only 1000 wide.
    document.slotRecords[0]->history.edits.push_back({PhotoEditKind::Crop, {0, 0, 1001, 100}});  // wider than the photo
    // A document that reads but cannot be replayed, one of a newer version, and text that is not a
    // whole JSON value.
    const std::string texts[] = {writeDocument(document), handWritten("7"), "{"};
    for (const std::string& text : texts) {
        // Each one must throw and leave the canvas with its two slots and the very same print.
        EXPECT_THROW((void)openCompositionText(text, canvas), DocumentError);
        EXPECT_EQ(canvas.slotList().size(), 2u);
        EXPECT_EQ(imaging::encodeJpeg(canvas.flattenCanvas()), print);
    }
}

}  // namespace
}  // namespace tessaly::document

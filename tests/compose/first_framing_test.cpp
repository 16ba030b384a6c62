// Placing a photo of people keeps their faces: its first crop is the cover crop moved to hold the most faces found
// in it, recorded as the slot's first edit, so the slot is made again the same way however the photo is framed
// later; a photo without faces gets the centred crop and the very same picture.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "compose/photo_placement.h"
#include "compose/slot_faces.h"
#include "faces/face_crop.h"
#include "imaging/rect_fitting.h"

namespace tessaly::compose {
namespace {

std::string facePhoto(const char* name) {
    return std::string(TESSALY_TEST_DATA_DIR) + "/faces/" + name;
}

// The photo placed into the slot of a fresh canvas of the layout, framed as told.
CompositionCanvas placed(const std::string& path, int layout, int slot, FirstFraming framing) {
    CompositionCanvas canvas;
    canvas.applyLayout(paddedSlotRects(*layoutForPhotoCount(layout)));
    canvas.selectSlot(slot);
    std::vector<DecodedPhotoFile> decoded = decodePhotoFiles({path}, {canvas.slot(slot).bounds()}, framing);
    EXPECT_FALSE(decoded[0].failed) << decoded[0].error;
    EXPECT_FALSE(placePhotos(canvas, {{slot, path}}, decoded).has_value());
    return canvas;
}

struct FramingCase {
    const char* photo;
    int layout;
    int slot;
};

class KeepingFaces : public ::testing::TestWithParam<FramingCase> {};

// A wide group photo in a slot less wide, a standing portrait in a landscape slot: the centred crop cuts faces the
// slot could hold, and the first crop keeps them.
TEST_P(KeepingFaces, MovesTheCoverCropToHoldMoreFacesAndRecordsIt) {
    const FramingCase& c = GetParam();
    const CompositionCanvas kept = placed(facePhoto(c.photo), c.layout, c.slot, FirstFraming::KeepFaces);
    const CompositionCanvas centred = placed(facePhoto(c.photo), c.layout, c.slot, FirstFraming::Centred);
    const PhotoSlot& slot = kept.slot(c.slot);
    ASSERT_FALSE(slot.history.faces.empty());
    EXPECT_TRUE(centred.slot(c.slot).history.faces.empty());  // not looked for

    const imaging::Rect cover = centred.slot(c.slot).cropRect;
    EXPECT_EQ(cover, imaging::coverFitRect(slot.bounds(), {0, 0, slot.photoSize.width, slot.photoSize.height}));
    EXPECT_EQ(slot.cropRect.width(), cover.width());
    EXPECT_EQ(slot.cropRect.height(), cover.height());
    EXPECT_LT(facesCutInSlot(slot), faces::facesCutBy(cover, slot.history.faces));
    EXPECT_EQ(slot.history.edits, (imaging::PhotoEdits{{imaging::PhotoEditKind::Crop, slot.cropRect}}));

    // Remade from its bytes and edits, as reopening and undoing make it: the same picture.
    const imaging::SlotPicture remade = keptSlotPicture(*slot.sourceBytes, slot.history.edits, slot.bounds());
    EXPECT_EQ(remade.crop, slot.cropRect);
    EXPECT_TRUE(kept.flattenCanvas() == [&] {
        CompositionCanvas again;
        again.applyLayout(paddedSlotRects(*layoutForPhotoCount(c.layout)));
        again.selectSlot(c.slot);
        (void)again.placeKeptPhoto({slot.photoSize, slot.sourceBytes, remade.picture, remade.crop}, slot.fileName, {});
        return again.flattenCanvas();
    }());
}

INSTANTIATE_TEST_SUITE_P(Photos,
                         KeepingFaces,
                         ::testing::Values(FramingCase{"group-wide.jpg", 4, 0},
                                           FramingCase{"group-portrait.jpg", 4, 0}),
                         [](const auto& info) {
                             return std::string(info.param.photo) == "group-wide.jpg"
                                        ? std::string("WideGroupInANarrowerSlot")
                                        : std::string("PortraitInLandscapeSlot");
                         });

// Photos placed together (a drop) are framed as each would be alone.
TEST(KeepingFaces, PhotosPlacedTogetherAreFramedAsAlone) {
    const std::vector<std::string> paths = {facePhoto("group-portrait.jpg"), facePhoto("none-coffee.jpg")};
    CompositionCanvas together;
    together.applyLayout(paddedSlotRects(*layoutForPhotoCount(4)));
    std::vector<DecodedPhotoFile> decoded =
        decodePhotoFiles(paths, {together.slot(0).bounds(), together.slot(1).bounds()}, FirstFraming::KeepFaces);
    together.selectSlot(0);
    ASSERT_FALSE(placePhotos(together, {{0, paths[0]}, {1, paths[1]}}, decoded).has_value());
    for (int slot : {0, 1}) {
        const CompositionCanvas alone = placed(paths[static_cast<std::size_t>(slot)], 4, slot, FirstFraming::KeepFaces);
        EXPECT_EQ(together.slot(slot).cropRect, alone.slot(slot).cropRect) << slot;
        EXPECT_EQ(together.slot(slot).history, alone.slot(slot).history) << slot;
    }
}

// Without people the print does not change: the centred crop, no edit, the same picture byte for byte.
TEST(KeepingFaces, APhotoWithoutFacesKeepsTheCentredCropExactly) {
    for (const char* photo : {"none-landscape.jpg", "none-coffee.jpg"}) {
        const CompositionCanvas kept = placed(facePhoto(photo), 8, 0, FirstFraming::KeepFaces);
        const CompositionCanvas centred = placed(facePhoto(photo), 8, 0, FirstFraming::Centred);
        EXPECT_TRUE(kept.slot(0).history.faces.empty()) << photo;
        EXPECT_TRUE(kept.slot(0).history.edits.empty()) << photo;
        EXPECT_EQ(kept.slot(0).cropRect, centred.slot(0).cropRect) << photo;
        EXPECT_TRUE(kept.flattenCanvas() == centred.flattenCanvas()) << photo;
    }
}

// The faces follow the slot's turns: after a quarter turn they lie where the turned photo has them.
TEST(KeepingFaces, FacesFollowTheSlotsTurns) {
    CompositionCanvas canvas = placed(facePhoto("group-wide.jpg"), 4, 0, FirstFraming::KeepFaces);
    PhotoSlot slot = canvas.slot(0);
    const std::vector<imaging::Rect> before = facesInSlotPhoto(slot);
    ASSERT_FALSE(before.empty());
    slot.history.edits.push_back({imaging::PhotoEditKind::TurnClockwise, {}});
    std::swap(slot.photoSize.width, slot.photoSize.height);
    const std::vector<imaging::Rect> after = facesInSlotPhoto(slot);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        // A clockwise turn takes (x, y) to (H - 1 - y, x): a face's left edge becomes its top.
        EXPECT_EQ(after[i].top, before[i].left);
        EXPECT_EQ(after[i].right, slot.photoSize.width - before[i].top);
    }
}

}  // namespace
}  // namespace tessaly::compose

#include "faces/face_crop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/rect_fitting.h"

namespace tessaly::imaging {
// Failures name the rectangles' edges.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace tessaly::imaging

namespace tessaly::faces {
namespace {

using imaging::Rect;

struct CropCase {
    const char* name;
    Rect slot;
    Rect photo;
    std::vector<Rect> faces;
    Rect expected;
};

void PrintTo(const CropCase& c, std::ostream* os) {
    *os << c.name;
}

class FaceKeepingCrop : public ::testing::TestWithParam<CropCase> {};

TEST_P(FaceKeepingCrop, GivesTheExactCrop) {
    const CropCase& c = GetParam();
    EXPECT_EQ(faceKeepingCrop(c.slot, c.photo, c.faces), c.expected);
}

// A 3000 x 2000 photo in a 2:3 slot: the centred crop is {834, 0, 2166, 2000}, 1332 wide, its left edge free from
// 0 to 1668. A face w wide keeps a margin of w / 8 on each side.
constexpr Rect kLandscape{0, 0, 3000, 2000};
constexpr Rect kTallSlot{0, 0, 1000, 1500};

INSTANTIATE_TEST_SUITE_P(
    Examples,
    FaceKeepingCrop,
    ::testing::Values(
        CropCase{"NoFacesIsTheCentredCrop", kTallSlot, kLandscape, {}, {834, 0, 2166, 2000}},
        CropCase{
            "FaceInsideTheCentredCropKeepsIt", kTallSlot, kLandscape, {{1000, 400, 1200, 650}}, {834, 0, 2166, 2000}},
        // The face needs [175, 425): the nearest left edge that keeps it is 175.
        CropCase{"LandscapePhotoInTallSlot", kTallSlot, kLandscape, {{200, 400, 400, 650}}, {175, 0, 1507, 2000}},
        // Two faces on the left can be kept together (left edge 0..75), the one on the right only alone.
        CropCase{"MostFacesWinOverNearness",
                 kTallSlot,
                 kLandscape,
                 {{100, 300, 300, 550}, {500, 300, 700, 550}, {2600, 300, 2800, 550}},
                 {75, 0, 1407, 2000}},
        // One face each way: the right one's range (1093..1668) is nearer the centred 834 than the left one's (..275).
        CropCase{"EqualCountsTakeTheNearest",
                 kTallSlot,
                 kLandscape,
                 {{300, 300, 500, 550}, {2200, 300, 2400, 550}},
                 {1093, 0, 2425, 2000}},
        // 275 and 1393 are both 559 from 834: the left one.
        CropCase{"EquallyNearTakesTheLeft",
                 kTallSlot,
                 kLandscape,
                 {{300, 300, 500, 550}, {2500, 300, 2700, 550}},
                 {275, 0, 1607, 2000}},
        // A 2000 x 3000 photo in a 3:2 slot: the crop {0, 834, 2000, 2166} moves up and down; a face 360 high keeps
        // 45 above and below.
        CropCase{"TallPhotoInWideSlot",
                 {0, 0, 1500, 1000},
                 {0, 0, 2000, 3000},
                 {{800, 300, 1100, 660}},
                 {0, 255, 2000, 1587}},
        // A 3:1 slot in a 4000 x 3000 photo: two faces in the top row outvote one at the bottom.
        CropCase{"WideSlot",
                 {0, 0, 3000, 1000},
                 {0, 0, 4000, 3000},
                 {{500, 200, 700, 400}, {3000, 200, 3200, 400}, {1800, 2500, 2000, 2700}},
                 {0, 175, 4000, 1507}},
        // Past the photo's edge there is nothing to keep: a face at an edge needs no margin beyond it.
        CropCase{"FaceAtTheLeftEdge", kTallSlot, kLandscape, {{0, 300, 180, 520}}, {0, 0, 1332, 2000}},
        CropCase{"FaceAtTheRightEdge", kTallSlot, kLandscape, {{2850, 300, 3000, 520}}, {1668, 0, 3000, 2000}},
        CropCase{"FaceReachingPastTheEdge", kTallSlot, kLandscape, {{-40, 300, 160, 520}}, {0, 0, 1332, 2000}},
        // The centred crop holds both faces whole, neither with its margin, and no position holds both with
        // margins: 825 and 843 each hold both whole and one with its margin, equally near; 825 is to the left.
        CropCase{"MarginsDecideAmongWholeKeeps",
                 kTallSlot,
                 kLandscape,
                 {{850, 300, 1050, 550}, {1950, 300, 2150, 550}},
                 {825, 0, 2157, 2000}},
        // Wider than the crop: no position keeps it, so it decides nothing.
        CropCase{"FaceWiderThanTheCrop", kTallSlot, kLandscape, {{600, 100, 2100, 1900}}, {834, 0, 2166, 2000}},
        CropCase{"FaceWiderThanTheCropBesideAKeptOne",
                 kTallSlot,
                 kLandscape,
                 {{600, 100, 2100, 1900}, {2500, 300, 2700, 550}},
                 {1393, 0, 2725, 2000}},
        // 1300 wide in a 1332 crop: the margin shrinks to the 16 pixels that fit on each side.
        CropCase{"MarginShrinksToFit", kTallSlot, kLandscape, {{900, 100, 2200, 1900}}, {884, 0, 2216, 2000}},
        // The photo's aspect is the slot's: the crop is the whole photo, with nowhere to move.
        CropCase{
            "SameAspectHasNowhereToMove", {0, 0, 300, 200}, {0, 0, 3000, 2000}, {{0, 0, 100, 100}}, {0, 0, 3000, 2000}},
        CropCase{
            "PhotoNotAtTheOrigin", kTallSlot, {100, 50, 3100, 2050}, {{300, 350, 500, 600}}, {275, 50, 1607, 2050}}),
    [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

struct CutCase {
    const char* name;
    Rect face;
    int cut;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

class FacesCutBy : public ::testing::TestWithParam<CutCase> {};

TEST_P(FacesCutBy, CountsFacesNotWhollyInside) {
    const Rect crop{100, 0, 1100, 1000};
    const CutCase& c = GetParam();
    const std::vector<Rect> one{c.face};
    EXPECT_EQ(facesCutBy(crop, one), c.cut);
}

INSTANTIATE_TEST_SUITE_P(Examples,
                         FacesCutBy,
                         ::testing::Values(CutCase{"Inside", {200, 100, 300, 200}, 0},
                                           CutCase{"EdgesOnTheCropsEdges", {100, 0, 1100, 1000}, 0},
                                           CutCase{"PastTheLeft", {99, 100, 300, 200}, 1},
                                           CutCase{"PastTheRight", {1000, 100, 1101, 200}, 1},
                                           CutCase{"PastTheTop", {200, -1, 300, 200}, 1},
                                           CutCase{"PastTheBottom", {200, 900, 300, 1001}, 1},
                                           CutCase{"WhollyOutside", {1200, 100, 1300, 200}, 1}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(FacesCutByMany, CountsEachFaceOnce) {
    const std::vector<Rect> faces{
        {200, 100, 300, 200}, {50, 100, 150, 200}, {1050, 950, 1150, 1050}, {400, 0, 500, 90}};
    EXPECT_EQ(facesCutBy({100, 0, 1100, 1000}, faces), 2);
    EXPECT_EQ(facesCutBy({100, 0, 1100, 1000}, {}), 0);
}

// The reference: every whole-pixel position of the centred crop's size inside the photo, each face judged as a
// rectangle clipped to the photo, which the crop holds whole, and with its margin on the free axis or not.
Rect clippedTo(const Rect& face, const Rect& photo) {
    return {std::max(face.left, photo.left),
            std::max(face.top, photo.top),
            std::min(face.right, photo.right),
            std::min(face.bottom, photo.bottom)};
}

bool holds(const Rect& crop, const Rect& r) {
    return crop.left <= r.left && crop.top <= r.top && r.right <= crop.right && r.bottom <= crop.bottom;
}

bool holdsWithMargin(const Rect& crop, const Rect& photo, const Rect& face, bool acrossWidth) {
    const Rect inside = clippedTo(face, photo);
    const int size = acrossWidth ? inside.width() : inside.height();
    const int length = acrossWidth ? crop.width() : crop.height();
    if (inside.isEmpty() || size > length) return false;
    const int margin = std::min(size / kFaceMarginDivisor, (length - size) / 2);
    Rect needed = inside;
    if (acrossWidth) {
        needed.left = std::max(photo.left, inside.left - margin);
        needed.right = std::min(photo.right, inside.right + margin);
    } else {
        needed.top = std::max(photo.top, inside.top - margin);
        needed.bottom = std::min(photo.bottom, inside.bottom + margin);
    }
    return holds(crop, needed);
}

Rect bruteForceCrop(const Rect& slot, const Rect& photo, const std::vector<Rect>& faces) {
    const Rect centred = imaging::coverFitRect(slot, photo);
    const bool acrossWidth = centred.width() < photo.width();
    const int travel = acrossWidth ? photo.width() - centred.width() : photo.height() - centred.height();
    const int centredOffset = acrossWidth ? centred.left - photo.left : centred.top - photo.top;
    Rect best = centred;
    std::pair<int, int> bestKept{-1, -1};
    int bestDistance = 0;
    for (int offset = 0; offset <= travel; ++offset) {
        const Rect crop =
            acrossWidth ? Rect{photo.left + offset, centred.top, photo.left + offset + centred.width(), centred.bottom}
                        : Rect{centred.left, photo.top + offset, centred.right, photo.top + offset + centred.height()};
        std::pair<int, int> kept{0, 0};
        for (const Rect& face : faces) {
            const Rect inside = clippedTo(face, photo);
            kept.first += !inside.isEmpty() && holds(crop, inside);
            kept.second += holdsWithMargin(crop, photo, face, acrossWidth);
        }
        const int distance = std::abs(offset - centredOffset);
        if (kept > bestKept || (kept == bestKept && distance < bestDistance)) {
            best = crop;
            bestKept = kept;
            bestDistance = distance;
        }
    }
    return best;
}

TEST_P(FaceKeepingCrop, AgreesWithTryingEveryPosition) {
    const CropCase& c = GetParam();
    EXPECT_EQ(faceKeepingCrop(c.slot, c.photo, c.faces), bruteForceCrop(c.slot, c.photo, c.faces));
}

TEST(FaceKeepingCropRandom, AgreesWithTryingEveryPosition) {
    std::mt19937 random(20240601);
    const auto between = [&](int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); };
    for (int round = 0; round < 3000; ++round) {
        const Rect photo{between(-50, 50), between(-50, 50), 0, 0};
        const Rect bounds{photo.left, photo.top, photo.left + between(20, 700), photo.top + between(20, 700)};
        const Rect slot{0, 0, between(1, 400), between(1, 400)};
        std::vector<Rect> faces(static_cast<std::size_t>(between(0, 8)));
        for (Rect& face : faces) {
            // Mostly small faces inside the photo; some large, some reaching past its edges.
            const int side = between(1, round % 5 == 0 ? 700 : 120);
            face.left = between(bounds.left - 30, bounds.right);
            face.top = between(bounds.top - 30, bounds.bottom);
            face.right = face.left + side;
            face.bottom = face.top + side + between(0, side / 3);
        }
        const Rect crop = faceKeepingCrop(slot, bounds, faces);
        ASSERT_EQ(crop, bruteForceCrop(slot, bounds, faces))
            << "round " << round << ", slot " << ::testing::PrintToString(slot) << ", photo "
            << ::testing::PrintToString(bounds) << ", faces " << ::testing::PrintToString(faces);
        const Rect centred = imaging::coverFitRect(slot, bounds);
        ASSERT_EQ(crop.width(), centred.width());
        ASSERT_EQ(crop.height(), centred.height());
        // Never more faces cut than by the centred crop (each face as far as it lies in the photo).
        std::vector<Rect> inPhoto;
        for (const Rect& face : faces) {
            if (!clippedTo(face, bounds).isEmpty()) inPhoto.push_back(clippedTo(face, bounds));
        }
        ASSERT_LE(facesCutBy(crop, inPhoto), facesCutBy(centred, inPhoto)) << "round " << round;
    }
}

}  // namespace
}  // namespace tessaly::faces

/*
 * Checks that a recorded list of photo edits, planned by planPhotoEdits and applied in one pass by
 * editedPhoto, gives the same pixels and crop as applying each edit in turn. oneByOne is the
 * reference: a turn drops the crop, Revert restores the decoded photo and drops the crop, and Crop
 * records the latest rectangle. randomPhoto gives a fixed-seed picture, so every run sees the same
 * pixels. One test runs every sequence of up to three turns, mirrors and brightness steps. The
 * other runs named cases with crops, reverts and a long mix on a larger photo.
 */
#include "imaging/photo_edit_replay.h"

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "imaging/bitmap.h"
#include "imaging/brightness.h"
#include "imaging/quarter_turns.h"

namespace tessaly::imaging {
namespace {

using Kind = PhotoEditKind;

// Random colours, odd sides: every turn and mirror of it differs, and brightness changes most pixels.
Bitmap randomPhoto(int width, int height) {
    Bitmap photo(width, height);
    // The fixed seed 3 makes the picture the same on every run, so a failing sequence can be
    // reproduced.
    std::mt19937 random(3);
    for (std::size_t i = 0; i < photo.pixelCount(); ++i) {
        // The top byte is always 0xFF, so only the low three bytes differ between pixels.
        photo.data()[i] = random() | 0xFF000000u;
    }
    return photo;
}

// A photo with a slot's edits made again, and the crop last recorded for it.
struct EditedPhoto {
    Bitmap photo;
    std::optional<Rect> crop;
};

// The edits made through their plan: one orientation, the brightness steps in one pass.
EditedPhoto replayed(const Bitmap& decoded, const std::vector<PhotoEdit>& edits) {
    const PhotoEditPlan plan = planPhotoEdits(edits);
    // The plan's crop comes back beside the pixels. This matches oneByOne, which records crops but
    // never applies them, so both sides compare uncropped pixels.
    return {editedPhoto(decoded, plan), plan.crop};
}

// The edits made one after another, as the trimming dialog's presses make them.
EditedPhoto oneByOne(Bitmap photo, const std::vector<PhotoEdit>& edits) {
    // This copy is taken before any edit so that Revert can restore it. Because photo is taken by
    // value, the caller's bitmap is never changed.
    const Bitmap decoded = photo;
    std::optional<Rect> crop;
    for (const PhotoEdit& e : edits) {
        switch (e.kind) {
            case Kind::TurnClockwise:
                photo = rotatedClockwise(photo);
                // A turn swaps the photo's sides, so a crop recorded before it no longer fits and
                // is dropped. Mirrors and brightness steps keep the crop.
                crop.reset();
                break;
            case Kind::TurnCounterClockwise:
                photo = rotatedCounterClockwise(photo);
                crop.reset();
                break;
            case Kind::MirrorHorizontal:
                mirrorHorizontallyInPlace(photo);
                break;
            case Kind::MirrorVertical:
                mirrorVerticallyInPlace(photo);
                break;
            case Kind::Brighter:
                adjustBrightnessInPlace(photo, kBrighter);
                break;
            case Kind::Darker:
                adjustBrightnessInPlace(photo, kDarker);
                break;
            case Kind::Revert:
                photo = decoded;
                crop.reset();
                break;
            case Kind::Crop:
                crop = e.crop;
                break;
        }
    }
    return {photo, crop};
}

// Joins the kinds' integer values with spaces. The result is printed on failure to name the
// sequence that failed.
std::string describe(const std::vector<PhotoEdit>& edits) {
    std::string text;
    for (const PhotoEdit& e : edits) {
        text += std::to_string(static_cast<int>(e.kind)) + " ";
    }
    return text;
}

// Every sequence of up to three turns, mirrors and brightness steps: the one-pass replay must agree with the presses
// one by one on every combination of the eight orientations with the steps.
TEST(planPhotoEdits, EveryShortSequenceGivesThePixelsOfThePressesOneByOne) {
    const Bitmap photo = randomPhoto(13, 7);
    const std::vector<Kind> kinds{Kind::TurnClockwise,
                                  Kind::TurnCounterClockwise,
                                  Kind::MirrorHorizontal,
                                  Kind::MirrorVertical,
                                  Kind::Brighter,
                                  Kind::Darker};
    // The list starts with only the empty sequence. Each pass builds the sequences of the next
    // length from those already there.
    std::vector<std::vector<PhotoEdit>> sequences{{}};
    for (int length = 1; length <= 3; ++length) {
        // The size is taken before appending, so the loop never visits the sequences this pass
        // adds.
        const std::size_t shorter = sequences.size();
        for (std::size_t i = 0; i < shorter; ++i) {
            // Only sequences one shorter than length are extended. This way each sequence of
            // length n is built exactly once from its prefix.
            if (sequences[i].size() + 1 != static_cast<std::size_t>(length)) {
                continue;
            }
            for (const Kind kind : kinds) {
                std::vector<PhotoEdit> longer = sequences[i];
                longer.push_back({kind, {}});
                sequences.push_back(longer);
            }
        }
    }
    // The count is 259: the empty sequence, then 6, 6 × 6 = 36 and 6 × 6 × 6 = 216 sequences of
    // lengths one to three.
    ASSERT_EQ(sequences.size(), 1u + 6u + 36u + 216u);
    for (const std::vector<PhotoEdit>& edits : sequences) {
        const EditedPhoto expected = oneByOne(photo, edits);
        const EditedPhoto planned = replayed(photo, edits);
        // ASSERT stops at the first mismatch, so one failing sequence is reported instead of
        // hundreds.
        ASSERT_EQ(planned.photo, expected.photo) << describe(edits);
        // None of these sequences contains a Crop, so the plan must not invent one.
        EXPECT_FALSE(planned.crop.has_value());
    }
}

TEST(planPhotoEdits, CropsRevertsAndLongMixes) {
    const Bitmap photo = randomPhoto(301, 173);  // larger than one brightness block
    const Rect a{1, 2, 50, 40};
    const Rect b{10, 20, 90, 100};
    const struct {
        std::string name;
        std::vector<PhotoEdit> edits;
    } cases[] = {
        {"crop kept through mirrors and brightness",
         {{Kind::Crop, a}, {Kind::MirrorHorizontal, {}}, {Kind::Brighter, {}}, {Kind::MirrorVertical, {}}}},
        {"a turn forgets the crop before it", {{Kind::Crop, a}, {Kind::TurnClockwise, {}}}},
        {"the crop after a turn counts", {{Kind::TurnCounterClockwise, {}}, {Kind::Crop, a}, {Kind::Darker, {}}}},
        {"the last crop counts", {{Kind::Crop, a}, {Kind::Brighter, {}}, {Kind::Crop, b}}},
        {"revert forgets everything before it",
         {{Kind::TurnClockwise, {}}, {Kind::Brighter, {}}, {Kind::Crop, a}, {Kind::Revert, {}}}},
        {"edits after a revert count",
         {{Kind::Darker, {}}, {Kind::Revert, {}}, {Kind::MirrorVertical, {}}, {Kind::Brighter, {}}, {Kind::Crop, b}}},
        {"five turns, mirrors and steps interleaved",
         {{Kind::TurnClockwise, {}},
          {Kind::Brighter, {}},
          {Kind::MirrorHorizontal, {}},
          {Kind::Brighter, {}},
          {Kind::TurnClockwise, {}},
          {Kind::Darker, {}},
          {Kind::MirrorVertical, {}},
          {Kind::TurnCounterClockwise, {}},
          {Kind::Brighter, {}},
          {Kind::TurnClockwise, {}},
          {Kind::Crop, b}}},
    };
    for (const auto& c : cases) {
        const EditedPhoto expected = oneByOne(photo, c.edits);
        const EditedPhoto planned = replayed(photo, c.edits);
        // EXPECT rather than ASSERT, so every named case reports its own result.
        EXPECT_EQ(planned.photo, expected.photo) << c.name;
        EXPECT_EQ(planned.crop, expected.crop) << c.name;
    }
}

}  // namespace
}  // namespace tessaly::imaging

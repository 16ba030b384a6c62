/*
 * Checks the face finder against photo fixtures whose true faces are listed in a JSON file, and
 * checks the face-keeping crop built on what it finds. fixture loads a photo with its boxes;
 * facesOfPhoto searches a reduced copy and scales the boxes back; match pairs true faces with
 * found boxes by IoU, counting the faces found and the boxes left over. Other tests cover box
 * order and bounds, an enlarged picture, tiny, flat and noisy pictures, and several threads
 * searching at once. The crop test compares the true faces kept with every position of the crop
 * and with the centred crop.
 */
#include "faces/face_finder.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "faces/face_crop.h"
#include "imaging/photo_decoder.h"
#include "imaging/rect_fitting.h"
#include "imaging/resample.h"

namespace tessaly::faces {
namespace {

using imaging::Bitmap;
using imaging::Rect;

const std::filesystem::path kFixtures = std::filesystem::path(TESSALY_TEST_DATA_DIR) / "faces";

// A fixture with its true faces (tests/data/faces/faces.json, written by tests/support/make_face_photos.py).
struct Fixture {
    Bitmap photo;
    std::vector<Rect> faces;
};

Fixture fixture(const std::string& name) {
    std::ifstream in(kFixtures / "faces.json");
    // at(name) throws when faces.json has no entry for the name, which fails the test that asked
    // for it.
    const nlohmann::json entry = nlohmann::json::parse(in).at(name);
    Fixture f{imaging::decodePhotoFile(kFixtures / name).pixels, {}};
    for (const auto& box : entry.at("faces")) {
        // Each box is four numbers in Rect order: left, top, right, bottom.
        f.faces.push_back({box.at(0).get<int>(), box.at(1).get<int>(), box.at(2).get<int>(), box.at(3).get<int>()});
    }
    // Non-fatal checks: a photo whose decoded size differs from the listed one is reported, and
    // the test still runs with it.
    EXPECT_EQ(f.photo.width(), entry.at("width").get<int>());
    EXPECT_EQ(f.photo.height(), entry.at("height").get<int>());
    return f;
}

// As a caller looks for faces: the photo reduced to kFaceSearchLongSide, the boxes found given back in the
// photo's pixels.
std::vector<Rect> facesOfPhoto(const Bitmap& photo) {
    // fit is the photo's size brought within kFaceSearchLongSide on its long side; an unchanged
    // width means no reduction, and the photo is searched as it is.
    const imaging::PhotoSize fit = imaging::fitWithin(photo.width(), photo.height(), kFaceSearchLongSide);
    const Bitmap picture = fit.width == photo.width()
                               ? photo
                               : imaging::boxReduced(photo, fit.width, fit.height, imaging::BlockRounding::Nearest);
    // One factor, taken from the widths, scales both axes back. For example, a 3000-wide photo
    // searched at 1000 wide gives 3.0, so a box edge at 121 becomes 363; the casts truncate toward
    // zero.
    const double back = static_cast<double>(photo.width()) / picture.width();
    std::vector<Rect> boxes;
    for (const Rect& box : findFaces(picture)) {
        boxes.push_back({static_cast<int>(box.left * back),
                         static_cast<int>(box.top * back),
                         static_cast<int>(box.right * back),
                         static_cast<int>(box.bottom * back)});
    }
    return boxes;
}

// Each axis overlap is clamped at zero, so boxes that are apart give 0. For example, two 100 x 100
// boxes shifted 50 sideways share 5000 of 15000 pixels, about 0.33, which is below the 0.4 that
// match needs.
double iou(const Rect& a, const Rect& b) {
    const double w = std::max(0, std::min(a.right, b.right) - std::max(a.left, b.left));
    const double h = std::max(0, std::min(a.bottom, b.bottom) - std::max(a.top, b.top));
    const double both = w * h;
    return both / (static_cast<double>(a.width()) * a.height() + static_cast<double>(b.width()) * b.height() - both);
}

// How many true faces a box found matches (IoU >= 0.4, each box matching one face), and how many boxes match none.
struct Match {
    int found = 0;
    int strays = 0;
};

// Greedy pairing in truth order: each true face takes the unused box with the highest IoU of at
// least 0.4. A box taken by an earlier face can't be claimed by a later one, even if it fits the
// later one better.
Match match(const std::vector<Rect>& truth, const std::vector<Rect>& boxes) {
    std::vector<bool> used(boxes.size(), false);
    Match m;
    for (const Rect& face : truth) {
        int best = -1;
        double bestIou = 0.4;
        for (std::size_t i = 0; i < boxes.size(); ++i) {
            // Because of the >=, a later box with the same IoU replaces an earlier one, and an IoU
            // of exactly 0.4 is a match.
            if (!used[i] && iou(face, boxes[i]) >= bestIou) {
                best = static_cast<int>(i);
                bestIou = iou(face, boxes[i]);
            }
        }
        if (best >= 0) {
            used[static_cast<std::size_t>(best)] = true;
            ++m.found;
        }
    }
    // Strays are the boxes no true face took, including a second box over a face already matched.
    m.strays = static_cast<int>(std::count(used.begin(), used.end(), false));
    return m;
}

class FindFaces : public ::testing::TestWithParam<const char*> {};

// bench_face_detection finds 107 of 108 faces in its group photos, the one missed under a fifteenth of the width.
TEST_P(FindFaces, FindsEveryTrueFaceAndNothingElse) {
    const Fixture f = fixture(GetParam());
    // Every true face must be found with no extra box; for a fixture with no listed faces, this
    // passes only when nothing is found.
    const Match m = match(f.faces, facesOfPhoto(f.photo));
    EXPECT_EQ(m.found, static_cast<int>(f.faces.size()));
    EXPECT_EQ(m.strays, 0);
}

INSTANTIATE_TEST_SUITE_P(Fixtures,
                         FindFaces,
                         ::testing::Values(
                             // Five faces of a sixteenth to a twelfth of the width, in two rows.
                             "group-landscape.jpg",
                             // A standing portrait of three, faces a seventh to a fifth of the width.
                             "group-portrait.jpg",
                             // Six tilted faces of about a sixteenth of the width, in two rows.
                             "group-wide.jpg",
                             // No people: a cup of coffee, a cat (whose face a detector may take for one), a rocket
                             // launch, a made landscape.
                             "none-coffee.jpg",
                             "none-chelsea.jpg",
                             "none-rocket.jpg",
                             "none-landscape.jpg"),
                         [](const auto& paramInfo) {
                             // Test names allow only letters, digits and underscores, so the name
                             // is cut at the first dot and dashes become underscores:
                             // group-landscape.jpg runs as group_landscape.
                             std::string name = paramInfo.param;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(FindFacesBoxes, LieInThePictureLargestFirst) {
    const Fixture f = fixture("group-landscape.jpg");
    // The full-size photo goes straight to findFaces here, without facesOfPhoto's reduction.
    const std::vector<Rect> boxes = findFaces(f.photo);
    ASSERT_FALSE(boxes.empty());
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_FALSE(boxes[i].isEmpty());
        EXPECT_TRUE(boxes[i].left >= 0 && boxes[i].top >= 0 && boxes[i].right <= f.photo.width() &&
                    boxes[i].bottom <= f.photo.height());
        if (i > 0) {
            // Areas are computed in 64 bits so width times height can't overflow. Each box's area
            // must be no smaller than the next one's.
            EXPECT_GE(static_cast<std::int64_t>(boxes[i - 1].width()) * boxes[i - 1].height(),
                      static_cast<std::int64_t>(boxes[i].width()) * boxes[i].height());
        }
    }
}

// A picture larger than the search size is reduced inside: the boxes come back in its own pixels.
TEST(FindFacesBoxes, OfALargePictureAreInItsPixels) {
    const Fixture f = fixture("group-portrait.jpg");
    // Each pixel becomes a 3 x 3 block, so the true boxes scale by exactly 3, and the found boxes
    // must be given in the large picture's own pixels.
    Bitmap large(f.photo.width() * 3, f.photo.height() * 3);
    for (int y = 0; y < large.height(); ++y) {
        for (int x = 0; x < large.width(); ++x) large.setPixel(x, y, f.photo.pixel(x / 3, y / 3));
    }
    std::vector<Rect> truth;
    for (const Rect& r : f.faces) truth.push_back({r.left * 3, r.top * 3, r.right * 3, r.bottom * 3});
    const Match m = match(truth, findFaces(large));
    EXPECT_EQ(m.found, static_cast<int>(truth.size()));
    EXPECT_EQ(m.strays, 0);
}

struct TinyCase {
    const char* name;
    int width;
    int height;
};

class FindFacesFindsNone : public ::testing::TestWithParam<TinyCase> {};

TEST_P(FindFacesFindsNone, InAnEmptyTinyOrFlatPicture) {
    const TinyCase& c = GetParam();
    // Each picture is a single colour throughout. The sizes are no pixels, one pixel, 19 x 19, one
    // row and a full-size picture, and none may yield a box.
    EXPECT_TRUE(findFaces(Bitmap(c.width, c.height, 0xFF808080u)).empty());
}

INSTANTIATE_TEST_SUITE_P(Pictures,
                         FindFacesFindsNone,
                         ::testing::Values(TinyCase{"Empty", 0, 0},
                                           TinyCase{"OnePixel", 1, 1},
                                           TinyCase{"BelowTheWindow", 19, 19},
                                           TinyCase{"OneRow", 960, 1},
                                           TinyCase{"FlatGrey", 960, 720}),
                         [](const auto& paramInfo) { return std::string(paramInfo.param.name); });

TEST(FindFacesNoise, NeverThrowsAndStaysInThePicture) {
    std::mt19937 random(7);
    for (const auto& [width, height] : {std::pair{960, 720}, std::pair{20, 20}, std::pair{3000, 25}}) {
        Bitmap noise(width, height);
        for (int y = 0; y < height; ++y) {
            // The low 24 bits are random and the top byte is fixed at 0xFF; the fixed seed gives
            // the same noise on every run. Any boxes are allowed, as long as none reaches outside
            // the picture.
            for (int x = 0; x < width; ++x) noise.setPixel(x, y, 0xFF000000u | (random() & 0xFFFFFFu));
        }
        std::vector<Rect> boxes;
        ASSERT_NO_THROW(boxes = findFaces(noise));
        for (const Rect& box : boxes) {
            EXPECT_TRUE(box.left >= 0 && box.top >= 0 && box.right <= width && box.bottom <= height);
        }
    }
}

// Workers placing photos at once: each gets what it would get alone.
TEST(FindFacesThreads, SeveralWorkersAtOnceFindWhatOneFinds) {
    const std::vector<std::string> names{"group-landscape.jpg", "group-portrait.jpg", "group-wide.jpg"};
    std::vector<Bitmap> photos;
    std::vector<std::vector<Rect>> alone;
    // Each photo's result alone is taken first, on this thread, before any worker starts.
    for (const std::string& name : names) {
        photos.push_back(fixture(name).photo);
        alone.push_back(findFaces(photos.back()));
    }
    std::vector<std::vector<std::vector<Rect>>> together(4);
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < together.size(); ++w) {
        // w is captured by value, so each worker keeps its own index. Each worker writes only
        // together[w], so the workers share nothing but the photos, which they only read.
        workers.emplace_back([&, w] {
            for (int round = 0; round < 2; ++round) {
                // Each worker makes two rounds over all three photos, worker w starting at photo
                // w. Its search k is of photo (k % 3 + w) % 3; for example, worker 1's search 4 is
                // of photo 2.
                for (std::size_t i = 0; i < photos.size(); ++i) together[w].push_back(findFaces(photos[(i + w) % 3]));
            }
        });
    }
    // All workers are joined before any result is read.
    for (std::thread& worker : workers) worker.join();
    for (std::size_t w = 0; w < together.size(); ++w) {
        for (std::size_t k = 0; k < together[w].size(); ++k) {
            EXPECT_EQ(together[w][k], alone[(k % 3 + w) % 3]) << "worker " << w << ", search " << k;
        }
    }
}

// The product's target: the first crop over the faces found keeps nearly all a crop of its size could keep of
// the true faces (97%), and never fewer than the centred crop.
struct CropCase {
    const char* file;
    Rect slot;
};

void PrintTo(const CropCase& c, std::ostream* os) {
    *os << c.file << " in " << c.slot.width() << " x " << c.slot.height();
}

class FaceKeepingCropOfDetectedFaces : public ::testing::TestWithParam<CropCase> {};

// The most true faces any position of the crop holds whole, trying every whole-pixel position.
int bestKept(const Rect& crop, const Rect& photo, const std::vector<Rect>& faces) {
    // The crop moves along the axis where it is smaller than the photo. Offsets start at 0, which
    // places the photo's corner at the origin, as the caller's bounds do.
    const bool acrossWidth = crop.width() < photo.width();
    const int travel = acrossWidth ? photo.width() - crop.width() : photo.height() - crop.height();
    int best = 0;
    for (int offset = 0; offset <= travel; ++offset) {
        const Rect at = acrossWidth ? Rect{offset, crop.top, offset + crop.width(), crop.bottom}
                                    : Rect{crop.left, offset, crop.right, offset + crop.height()};
        // The faces kept are the count less those cut, with the true faces as given, not clipped
        // to the photo.
        best = std::max(best, static_cast<int>(faces.size()) - facesCutBy(at, faces));
    }
    return best;
}

TEST_P(FaceKeepingCropOfDetectedFaces, KeepsNearlyTheMostTrueFaces) {
    const CropCase& c = GetParam();
    const Fixture f = fixture(c.file);
    const Rect bounds{0, 0, f.photo.width(), f.photo.height()};
    // The crop is placed from the detected faces but judged on the true ones. It must keep at
    // least 97% of what the best position keeps, and no fewer than the centred crop keeps.
    const Rect crop = faceKeepingCrop(c.slot, bounds, facesOfPhoto(f.photo));
    const Rect centred = imaging::coverFitRect(c.slot, bounds);
    const int total = static_cast<int>(f.faces.size());
    const int kept = total - facesCutBy(crop, f.faces);
    EXPECT_GE(kept, 0.97 * bestKept(crop, bounds, f.faces));
    EXPECT_GE(kept, total - facesCutBy(centred, f.faces));
}

INSTANTIATE_TEST_SUITE_P(Fixtures,
                         FaceKeepingCropOfDetectedFaces,
                         ::testing::Values(CropCase{"group-landscape.jpg", {0, 0, 1000, 1500}},
                                           CropCase{"group-landscape.jpg", {0, 0, 1, 1}},
                                           CropCase{"group-wide.jpg", {0, 0, 1000, 1500}},
                                           CropCase{"group-wide.jpg", {0, 0, 3, 2}},
                                           CropCase{"group-portrait.jpg", {0, 0, 1500, 1000}},
                                           CropCase{"group-portrait.jpg", {0, 0, 3, 1}}),
                         [](const auto& paramInfo) {
                             // Names add the slot's size, for example group_wide_in_3x2; the same
                             // file appears with several slots, and the size keeps their names
                             // distinct.
                             std::string name = paramInfo.param.file;
                             name = name.substr(0, name.find('.'));
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name + "_in_" + std::to_string(paramInfo.param.slot.width()) + "x" +
                                    std::to_string(paramInfo.param.slot.height());
                         });

}  // namespace
}  // namespace tessaly::faces

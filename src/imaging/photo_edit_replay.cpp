#include "imaging/photo_edit_replay.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "imaging/brightness.h"

namespace tessaly::imaging {

namespace {

// The turns and mirrors as the eight orientations (the EXIF numbering of imaging::oriented), each as the matrix that
// moves a pixel's coordinates about the photo's centre (x to the right, y down): column by column {xx, yx, xy, yy}.
using Matrix = std::array<int, 4>;
constexpr std::array<Matrix, 9> kOrientationMatrices{{
    {0, 0, 0, 0},    // unused
    {1, 0, 0, 1},    // 1 as stored
    {-1, 0, 0, 1},   // 2 mirrored left to right
    {-1, 0, 0, -1},  // 3 half turn
    {1, 0, 0, -1},   // 4 mirrored top to bottom
    {0, 1, 1, 0},    // 5 transposed: (x, y) to (y, x)
    {0, 1, -1, 0},   // 6 clockwise: (x, y) to (-y, x)
    {0, -1, -1, 0},  // 7 transversed: (x, y) to (-y, -x)
    {0, -1, 1, 0},   // 8 counter-clockwise: (x, y) to (y, -x)
}};

}  // namespace

int followedBy(int first, int then) {
    const Matrix& a = kOrientationMatrices[static_cast<std::size_t>(first)];
    const Matrix& b = kOrientationMatrices[static_cast<std::size_t>(then)];
    const Matrix product{
        b[0] * a[0] + b[2] * a[1], b[1] * a[0] + b[3] * a[1], b[0] * a[2] + b[2] * a[3], b[1] * a[2] + b[3] * a[3]};
    const auto found = std::find(kOrientationMatrices.begin() + 1, kOrientationMatrices.end(), product);
    return static_cast<int>(found - kOrientationMatrices.begin());
}

PhotoEditPlan planPhotoEdits(std::span<const PhotoEdit> edits) {
    using Kind = PhotoEditKind;
    const auto lastRevert =
        std::find_if(edits.rbegin(), edits.rend(), [](const PhotoEdit& e) { return e.kind == Kind::Revert; });
    PhotoEditPlan plan;
    for (auto it = lastRevert.base(); it != edits.end(); ++it) {
        switch (it->kind) {
            case Kind::TurnClockwise:
                plan.orientation = followedBy(plan.orientation, 6);
                plan.crop.reset();
                break;
            case Kind::TurnCounterClockwise:
                plan.orientation = followedBy(plan.orientation, 8);
                plan.crop.reset();
                break;
            case Kind::MirrorHorizontal:
                plan.orientation = followedBy(plan.orientation, 2);
                break;
            case Kind::MirrorVertical:
                plan.orientation = followedBy(plan.orientation, 4);
                break;
            case Kind::Brighter:
                plan.brightnessSteps.push_back(kBrighter);
                break;
            case Kind::Darker:
                plan.brightnessSteps.push_back(kDarker);
                break;
            case Kind::Revert:
                break;
            case Kind::Crop:
                plan.crop = it->crop;
                break;
        }
    }
    return plan;
}

Bitmap editedPhoto(Bitmap decoded, const PhotoEditPlan& plan) {
    Bitmap photo = oriented(std::move(decoded), plan.orientation);
    adjustBrightnessStepsInPlace(photo, plan.brightnessSteps);
    return photo;
}

}  // namespace tessaly::imaging

#include "faces/face_crop.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "imaging/rect_fitting.h"

namespace tessaly::faces {

namespace {

// The crop's start positions along its free axis that keep one face: [first, last], inclusive; empty when
// first > last.
struct Starts {
    std::int64_t first = 1;
    std::int64_t last = 0;
    [[nodiscard]] bool contains(std::int64_t start) const { return first <= start && start <= last; }
};

// One face on the free axis, [faceStart, faceEnd) clipped to the photo: the starts of a crop `length` long whose
// start may go from low to high (the photo spans [low, high + length)) that hold it whole, and that hold it with
// its margin.
struct FaceStarts {
    Starts whole;
    Starts margined;
};

FaceStarts faceStarts(
    std::int64_t faceStart, std::int64_t faceEnd, std::int64_t length, std::int64_t low, std::int64_t high) {
    const std::int64_t photoEnd = high + length;
    faceStart = std::max(faceStart, low);
    faceEnd = std::min(faceEnd, photoEnd);
    const std::int64_t size = faceEnd - faceStart;
    if (size <= 0 || size > length) return {};
    const std::int64_t margin = std::min(size / kFaceMarginDivisor, (length - size) / 2);
    const std::int64_t needStart = std::max(low, faceStart - margin);
    const std::int64_t needEnd = std::min(photoEnd, faceEnd + margin);
    return {{std::max(low, faceEnd - length), std::min(high, faceStart)},
            {std::max(low, needEnd - length), std::min(high, needStart)}};
}

}  // namespace

imaging::Rect faceKeepingCrop(const imaging::Rect& slotShape,
                              const imaging::Rect& photoBounds,
                              std::span<const imaging::Rect> faces) {
    const imaging::Rect centred = imaging::coverFitRect(slotShape, photoBounds);
    const bool acrossWidth = centred.width() < photoBounds.width();
    const bool acrossHeight = centred.height() < photoBounds.height();
    if (faces.empty() || (!acrossWidth && !acrossHeight)) return centred;

    // Work on the free axis alone: the crop covers the photo along the other one.
    const std::int64_t length = acrossWidth ? centred.width() : centred.height();
    const std::int64_t low = acrossWidth ? photoBounds.left : photoBounds.top;
    const std::int64_t high = (acrossWidth ? photoBounds.right : photoBounds.bottom) - length;
    const std::int64_t centredStart = acrossWidth ? centred.left : centred.top;
    std::vector<FaceStarts> starts;
    starts.reserve(faces.size());
    for (const imaging::Rect& face : faces) {
        // A face wholly past the photo's edge on the fixed axis is no face of this photo.
        const bool offPhoto = acrossWidth ? face.bottom <= photoBounds.top || face.top >= photoBounds.bottom
                                          : face.right <= photoBounds.left || face.left >= photoBounds.right;
        if (offPhoto || face.isEmpty()) continue;
        starts.push_back(acrossWidth ? faceStarts(face.left, face.right, length, low, high)
                                     : faceStarts(face.top, face.bottom, length, low, high));
    }
    // What a start keeps: the faces it holds whole first, then those it holds with their margins too.
    struct Kept {
        int whole = 0;
        int margined = 0;
        auto operator<=>(const Kept&) const = default;
    };
    const auto keptAt = [&](std::int64_t start) {
        Kept kept;
        for (const FaceStarts& s : starts) {
            kept.whole += s.whole.contains(start);
            kept.margined += s.margined.contains(start);
        }
        return kept;
    };

    // What a start keeps changes only where a face's range of starts begins or ends, so the best starts form
    // ranges bounded by those ends; the nearest start to the centred one in such a range is the centred start
    // itself or one of the range's ends. Trying those few is exact.
    std::vector<std::int64_t> candidates{centredStart};
    for (const FaceStarts& s : starts) {
        for (const Starts& range : {s.whole, s.margined}) {
            if (range.first > range.last) continue;
            candidates.push_back(range.first);
            candidates.push_back(range.last);
        }
    }
    std::int64_t best = centredStart;
    Kept bestKept = keptAt(centredStart);
    for (const std::int64_t start : candidates) {
        const Kept kept = keptAt(start);
        const std::int64_t distance = std::abs(start - centredStart);
        const std::int64_t bestDistance = std::abs(best - centredStart);
        if (kept > bestKept ||
            (kept == bestKept && (distance < bestDistance || (distance == bestDistance && start < best)))) {
            best = start;
            bestKept = kept;
        }
    }
    const auto shift = static_cast<std::int32_t>(best - centredStart);
    if (acrossWidth) return {centred.left + shift, centred.top, centred.right + shift, centred.bottom};
    return {centred.left, centred.top + shift, centred.right, centred.bottom + shift};
}

int facesCutBy(const imaging::Rect& crop, std::span<const imaging::Rect> faces) {
    return static_cast<int>(std::count_if(faces.begin(), faces.end(), [&](const imaging::Rect& face) {
        return face.left < crop.left || face.top < crop.top || face.right > crop.right || face.bottom > crop.bottom;
    }));
}

}  // namespace tessaly::faces

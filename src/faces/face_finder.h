#pragma once

#include <vector>

#include "imaging/bitmap.h"
#include "imaging/rect.h"

namespace tessaly::faces {

// The longer side, in pixels, of the picture faces are looked for in (callers reduce the photo to about this).
// The smallest face looked for (kSmallestFaceDivisor) is then 42 pixels or more (a 3:4 portrait is 720 wide), well
// above the detectors' 24- and 20-pixel windows. The search costs by that part of the width, not by the picture's
// size: at 960 and 1280 it finds as much for the same time, at 480 a quarter fewer faces (bench_face_detection);
// 960 is the cheaper picture to make and keep.
inline constexpr int kFaceSearchLongSide = 960;

// The smallest face looked for, as a part of the picture's width: a face a fifteenth of a group photo's width
// is found with room to spare.
inline constexpr int kSmallestFaceDivisor = 17;

// Faces found in picture (the photo as shown, reduced), as boxes in picture's pixels, largest first. Thread-safe
// (callable from several workers at once; a detector per thread or a shared read-only one). Never throws for any
// picture content; an empty or tiny picture finds none.
//
// Two of OpenCV's cascades for frontal faces (Debian's opencv-data, built into the program) look in the picture in
// grey with its histogram equalised: the LBP cascade proposes faces, Rainer Lienhart's Haar cascade confirms each.
// A picture much larger than kFaceSearchLongSide is reduced to it first, so the cost stays that of one such picture.
[[nodiscard]] std::vector<imaging::Rect> findFaces(const imaging::Bitmap& picture);

}  // namespace tessaly::faces

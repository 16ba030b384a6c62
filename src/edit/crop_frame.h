#pragma once

#include "imaging/rect.h"

namespace tessaly::edit {

// What a press on the crop frame started: nothing, moving the whole frame, or dragging its bottom-right handle.
enum class DragKind { None, Move, Resize };

// Half the side of the yellow bottom-right handle, in screen pixels.
inline constexpr int kHandleSize = 5;
// A press this close (screen pixels, each axis) to the bottom-right corner grabs the handle.
inline constexpr int kGrabZone = kHandleSize + 1;

// What a press at screen pixel (x, y) starts, given the frame's on-screen rectangle; grabZone is kGrabZone in
// the screen's own pixels (larger on a high-density screen).
[[nodiscard]] DragKind dragKindAt(const imaging::Rect& screenFrame, int x, int y, int grabZone = kGrabZone);

// A move by (dx, dy) photo pixels from the drag's start location: same size, shifted.
[[nodiscard]] imaging::FloatRect proposeMove(const imaging::FloatRect& start, float dx, float dy);
// A drag of the bottom-right corner by (dx, dy): top-left fixed, width and height at least the minimum.
[[nodiscard]] imaging::FloatRect proposeResize(
    const imaging::FloatRect& start, float dx, float dy, float minWidth, float minHeight);

// The frame a proposal becomes: a move is pushed back inside the photo with its size kept, a resize has its
// edges clamped to the photo; then the start's aspect ratio is restored by adjusting the right or the bottom
// edge. Sizes and the new edge are stored in single precision, the products compared in extended precision.
[[nodiscard]] imaging::FloatRect frameFromProposal(
    const imaging::FloatRect& start, imaging::FloatRect proposed, DragKind kind, int photoWidth, int photoHeight);

// After a quarter turn or a reload: the largest frame with the current frame's aspect ratio, centred in a
// photo of the given size.
[[nodiscard]] imaging::FloatRect refitFrame(const imaging::FloatRect& frame, int photoWidth, int photoHeight);

// The crop a frame gives: the smallest whole-pixel rectangle around it, kept within (0, 0, W, H) and at least
// one pixel each way. A frame edge a rounding error outside the photo would otherwise become a crop the slot
// cannot draw. Empty only for an empty photo.
[[nodiscard]] imaging::Rect cropInsidePhoto(const imaging::FloatRect& frame, int photoWidth, int photoHeight);

}  // namespace tessaly::edit

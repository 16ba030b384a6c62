/*
 * Turns presses and drags on a crop frame into new frame rectangles in photo coordinates.
 * dragKindAt classifies a press, proposeMove or proposeResize shifts the drag's start frame by the
 * pointer offset, and frameFromProposal clamps that proposal to the photo and restores the start's
 * aspect ratio. refitFrame fits a frame to a new photo size, and cropInsidePhoto turns a frame
 * into a whole-pixel crop. Sums are formed in long double and rounded once to float.
 */
#include "edit/crop_frame.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/rect_fitting.h"

namespace tessaly::edit {

using imaging::FloatRect;
using imaging::Rect;

namespace {
using Ext = long double;
}  // namespace

// The handle test comes first and reaches grabZone past the corner, so a press just outside the
// frame still resizes: with right 100, bottom 80 and grabZone 6, a press at (105, 85) gives
// Resize.
DragKind dragKindAt(const Rect& screenFrame, int x, int y, int grabZone) {
    if (std::abs(x - screenFrame.right) <= grabZone && std::abs(y - screenFrame.bottom) <= grabZone) {
        return DragKind::Resize;
    }
    if (screenFrame.contains(x, y)) {
        return DragKind::Move;
    }
    return DragKind::None;
}

FloatRect proposeMove(const FloatRect& start, float dx, float dy) {
    return {static_cast<float>(static_cast<Ext>(start.left) + dx),
            static_cast<float>(static_cast<Ext>(start.top) + dy),
            static_cast<float>(static_cast<Ext>(start.right) + dx),
            static_cast<float>(static_cast<Ext>(start.bottom) + dy)};
}

// The minimum is applied after the drag, so dragging the corner up and left past it stops at left
// + minWidth and top + minHeight.
FloatRect proposeResize(const FloatRect& start, float dx, float dy, float minWidth, float minHeight) {
    FloatRect proposed = start;
    proposed.right = static_cast<float>(static_cast<Ext>(start.right) + dx);
    proposed.bottom = static_cast<float>(static_cast<Ext>(start.bottom) + dy);
    const auto minRight = static_cast<float>(static_cast<Ext>(start.left) + minWidth);
    const auto minBottom = static_cast<float>(static_cast<Ext>(start.top) + minHeight);
    proposed.right = std::max(proposed.right, minRight);
    proposed.bottom = std::max(proposed.bottom, minBottom);
    return proposed;
}

FloatRect frameFromProposal(const FloatRect& start, FloatRect N, DragKind kind, int photoWidth, int photoHeight) {
    const auto W = static_cast<float>(photoWidth);
    const auto H = static_cast<float>(photoHeight);
    const float oW = start.right - start.left;
    const float oH = start.bottom - start.top;
    if (kind == DragKind::Move) {
        // Both edges of each axis are checked: a move past the far edge stops there just like one past zero.
        if (N.top < 0) {
            N.top = 0;
            N.bottom = oH;
        }
        if (N.bottom > H) {
            N.bottom = H;
            N.top = H - oH;
        }
        if (N.left < 0) {
            N.left = 0;
            N.right = oW;
        }
        if (N.right > W) {
            N.right = W;
            N.left = W - oW;
        }
    } else if (kind == DragKind::Resize) {
        // Each edge is clamped on its own, so the frame shrinks instead of moving.
        if (N.top < 0) {
            N.top = 0;
        }
        if (N.bottom > H) {
            N.bottom = H;
        }
        if (N.left < 0) {
            N.left = 0;
        }
        if (N.right > W) {
            N.right = W;
        }
    }
    // Also covers NaN sizes, which fail the > 0 test.
    if (!(oW > 0) || !(oH > 0)) {
        return N;  // no aspect ratio to restore
    }
    const float nW = N.right - N.left;
    const float nH = N.bottom - N.top;
    // The axis that grew less sets the scale. Start 200x100 with proposal 300x120 gives 30000 >=
    // 24000, so the right edge moves to make the width 120/100*200 = 240. Proposal 150x100 takes
    // the other branch, and the bottom rises by 25 to a height of 75. The result lies within the
    // clamped proposal.
    if (static_cast<Ext>(oH) * nW >= static_cast<Ext>(oW) * nH) {
        N.right = static_cast<float>(static_cast<Ext>(N.right) + static_cast<Ext>(nH) / oH * oW - nW);
    } else {
        N.bottom = static_cast<float>(static_cast<Ext>(N.bottom) + static_cast<Ext>(nW) / oW * oH - nH);
    }
    return N;
}

FloatRect refitFrame(const FloatRect& frame, int photoWidth, int photoHeight) {
    // The whole photo, from (0, 0), is the rectangle the frame is fitted into.
    return imaging::coverFitFloatRect(
        frame, FloatRect{0.0f, 0.0f, static_cast<float>(photoWidth), static_cast<float>(photoHeight)});
}

Rect cropInsidePhoto(const FloatRect& frame, int photoWidth, int photoHeight) {
    // Zero or negative photo sizes return an empty Rect before any clamp, whose bounds would
    // otherwise be inverted.
    if (photoWidth <= 0 || photoHeight <= 0) {
        return {};
    }
    Rect crop = imaging::floatRectToRect(frame);
    // left and top are clamped first, so right and bottom can be kept at least one past them: with
    // W = 100, a crop from 100 to 103 becomes 99 to 100.
    crop.left = std::clamp(crop.left, 0, photoWidth - 1);
    crop.top = std::clamp(crop.top, 0, photoHeight - 1);
    crop.right = std::clamp(crop.right, crop.left + 1, photoWidth);
    crop.bottom = std::clamp(crop.bottom, crop.top + 1, photoHeight);
    return crop;
}

}  // namespace tessaly::edit

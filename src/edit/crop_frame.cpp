#include "edit/crop_frame.h"

#include <algorithm>
#include <cstdlib>

#include "imaging/rect_fitting.h"

namespace tessaly::edit {

namespace {
using Ext = long double;
}  // namespace

DragKind dragKindAt(const Rect& screenFrame, int x, int y, int grabZone) {
    if (std::abs(x - screenFrame.Right) <= grabZone && std::abs(y - screenFrame.Bottom) <= grabZone) {
        return DragKind::Resize;
    }
    if (screenFrame.contains(x, y)) {
        return DragKind::Move;
    }
    return DragKind::None;
}

FloatRect proposeMove(const FloatRect& start, float dx, float dy) {
    return {static_cast<float>(static_cast<Ext>(start.Left) + dx),
            static_cast<float>(static_cast<Ext>(start.Top) + dy),
            static_cast<float>(static_cast<Ext>(start.Right) + dx),
            static_cast<float>(static_cast<Ext>(start.Bottom) + dy)};
}

FloatRect proposeResize(const FloatRect& start, float dx, float dy, float minWidth, float minHeight) {
    FloatRect proposed = start;
    proposed.Right = static_cast<float>(static_cast<Ext>(start.Right) + dx);
    proposed.Bottom = static_cast<float>(static_cast<Ext>(start.Bottom) + dy);
    const auto minRight = static_cast<float>(static_cast<Ext>(start.Left) + minWidth);
    const auto minBottom = static_cast<float>(static_cast<Ext>(start.Top) + minHeight);
    proposed.Right = std::max(proposed.Right, minRight);
    proposed.Bottom = std::max(proposed.Bottom, minBottom);
    return proposed;
}

FloatRect RBResizing(const FloatRect& start, FloatRect N, DragKind kind, int photoWidth, int photoHeight) {
    const auto W = static_cast<float>(photoWidth);
    const auto H = static_cast<float>(photoHeight);
    const float oW = start.Right - start.Left;
    const float oH = start.Bottom - start.Top;
    if (kind == DragKind::Move) {
        // Both edges of each axis are checked: a move past the far edge stops there just like one past zero.
        if (N.Top < 0) {
            N.Top = 0;
            N.Bottom = oH;
        }
        if (N.Bottom > H) {
            N.Bottom = H;
            N.Top = H - oH;
        }
        if (N.Left < 0) {
            N.Left = 0;
            N.Right = oW;
        }
        if (N.Right > W) {
            N.Right = W;
            N.Left = W - oW;
        }
    } else if (kind == DragKind::Resize) {
        if (N.Top < 0) {
            N.Top = 0;
        }
        if (N.Bottom > H) {
            N.Bottom = H;
        }
        if (N.Left < 0) {
            N.Left = 0;
        }
        if (N.Right > W) {
            N.Right = W;
        }
    }
    if (!(oW > 0) || !(oH > 0)) {
        return N;  // no aspect ratio to restore
    }
    const float nW = N.Right - N.Left;
    const float nH = N.Bottom - N.Top;
    if (static_cast<Ext>(oH) * nW >= static_cast<Ext>(oW) * nH) {
        N.Right = static_cast<float>(static_cast<Ext>(N.Right) + static_cast<Ext>(nH) / oH * oW - nW);
    } else {
        N.Bottom = static_cast<float>(static_cast<Ext>(N.Bottom) + static_cast<Ext>(nW) / oW * oH - nH);
    }
    return N;
}

FloatRect refitFrame(const FloatRect& frame, int photoWidth, int photoHeight) {
    return imaging::CoverFitFloatRect(
        frame, FloatRect{0.0f, 0.0f, static_cast<float>(photoWidth), static_cast<float>(photoHeight)});
}

Rect cropInsidePhoto(const FloatRect& frame, int photoWidth, int photoHeight) {
    if (photoWidth <= 0 || photoHeight <= 0) {
        return {};
    }
    Rect crop = imaging::FloatRectToRect(frame);
    crop.Left = std::clamp(crop.Left, 0, photoWidth - 1);
    crop.Top = std::clamp(crop.Top, 0, photoHeight - 1);
    crop.Right = std::clamp(crop.Right, crop.Left + 1, photoWidth);
    crop.Bottom = std::clamp(crop.Bottom, crop.Top + 1, photoHeight);
    return crop;
}

}  // namespace tessaly::edit

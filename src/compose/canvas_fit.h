#pragma once

#include <optional>
#include <vector>

#include "compose/composition_canvas.h"
#include "compose/layout_catalogue.h"
#include "imaging/rect.h"

namespace tessaly::compose {

// How the canvas sits in a view: 1:1 when it fits, otherwise uniformly scaled down to the largest size that
// fits; centred either way, never enlarged. Screen coordinates are whole device pixels.
struct CanvasFit {
    double scale = 1.0;
    int offsetX = 0;
    int offsetY = 0;

    // A canvas rectangle on screen: each edge scaled, offset and rounded to the nearest pixel (halves to even).
    [[nodiscard]] imaging::Rect toScreen(const imaging::FloatRect& canvasRect) const;
    [[nodiscard]] imaging::Rect toScreen(const imaging::Rect& canvasRect) const;
    friend bool operator==(const CanvasFit&, const CanvasFit&) = default;
};

[[nodiscard]] CanvasFit fitCanvas(int viewWidth,
                                  int viewHeight,
                                  int canvasWidth = kCanvasWidth,
                                  int canvasHeight = kCanvasHeight);

// The slot whose rectangle as shown on screen holds the screen pixel (left/top inclusive, right/bottom
// exclusive), or none on margins, gaps and outside the canvas.
[[nodiscard]] std::optional<int> slotAtScreen(const std::vector<PhotoSlot>& slotList,
                                              const CanvasFit& fit,
                                              int x,
                                              int y);

}  // namespace tessaly::compose

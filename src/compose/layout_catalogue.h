#pragma once

#include <array>
#include <span>
#include <string_view>

#include "imaging/rect.h"

namespace tessaly::compose {

inline constexpr int kCanvasWidth = 2100;
inline constexpr int kCanvasHeight = 1500;
inline constexpr int kLayoutCount = 7;
inline constexpr int kMaxSlots = 8;

struct Layout {
    int tag;                                   // 0..6, the toolbar button's tag
    int photoCount;                            // 2..8, the "N장 분할" of its button
    std::string_view buttonCaption;            // "2장 분할"
    std::string_view title;                    // "2장 분할사진"
    std::span<const imaging::Rect> slotRects;  // canvas pixels, in selection order
};

// The seven layouts, by tag.
[[nodiscard]] const std::array<Layout, kLayoutCount>& layoutCatalogue();
// The layout of the "N장 분할" button, or nullptr when no layout has N photos.
[[nodiscard]] const Layout* layoutForPhotoCount(int photoCount);
// The layout's slots followed by empty rectangles up to eight, as the canvas takes them.
[[nodiscard]] std::array<imaging::Rect, kMaxSlots> paddedSlotRects(const Layout& layout);

}  // namespace tessaly::compose

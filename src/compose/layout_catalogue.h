#pragma once

#include <array>
#include <span>
#include <string_view>

#include "imaging/rect.h"

// Qt defines `slots` as a keyword macro; these declarations must compile in Qt code too. Qt code compiled with
// its keywords on reaches the slots through slotList() / slotRects().
#pragma push_macro("slots")
#undef slots

namespace tessaly::compose {

inline constexpr int kCanvasWidth = 2100;
inline constexpr int kCanvasHeight = 1500;
inline constexpr int kLayoutCount = 7;
inline constexpr int kMaxSlots = 8;

struct Layout {
    int tag;                               // 0..6, the toolbar button's tag
    int photoCount;                        // 2..8, the "N장 분할" of its button
    std::string_view buttonCaption;        // "2장 분할"
    std::string_view title;                // "2장 분할사진"
    std::span<const imaging::Rect> slots;  // canvas pixels, in selection order

    [[nodiscard]] constexpr std::span<const imaging::Rect> slotRects() const { return slots; }
};

// The seven layouts, by tag.
[[nodiscard]] const std::array<Layout, kLayoutCount>& LayoutCatalogue();
// The layout of the "N장 분할" button, or nullptr when no layout has N photos.
[[nodiscard]] const Layout* layoutForPhotoCount(int photoCount);
// The layout's slots followed by empty rectangles up to eight, as the canvas takes them.
[[nodiscard]] std::array<imaging::Rect, kMaxSlots> paddedSlotRects(const Layout& layout);

}  // namespace tessaly::compose

#pragma pop_macro("slots")

#pragma once

#include <optional>
#include <string>

#include "compose/composition_canvas.h"

namespace tessaly::compose {

// A slot whose crop has fewer pixels than the slot has on the print, in either direction: the print enlarges
// the crop, and it prints softer than the photo looks in the window. Placing refuses photos under half the slot;
// between half and full size the user is told before ordering.
struct PrintEnlargement {
    int cropWidth = 0;
    int cropHeight = 0;
    int slotWidth = 0;
    int slotHeight = 0;
    friend bool operator==(const PrintEnlargement&, const PrintEnlargement&) = default;
};

// The slot's enlargement on the print; none for an empty slot or one whose crop has at least the slot's pixels.
[[nodiscard]] std::optional<PrintEnlargement> printEnlargement(const PhotoSlot& slot);
// Whether any slot of the composition is enlarged on the print.
[[nodiscard]] bool anySlotEnlargedOnPrint(const CompositionCanvas& canvas);

// What the slot's warning mark says (its tooltip, and what assistive technology reads), with the numbers.
[[nodiscard]] std::string printEnlargementText(const PrintEnlargement& enlargement);

// The order button's question when a slot carries the mark: Yes orders, No returns to editing.
inline constexpr char kEnlargedPrintQuestion[] =
    "해상도가 낮은 사진이 있어 인쇄하면 흐리게 나올 수 있습니다.\r\n그대로 주문하시겠습니까?";

}  // namespace tessaly::compose

/*
 * Decides, slot by slot, whether the print has to enlarge a photo's crop, and turns the numbers
 * into the warning text. The canvas view draws its warning mark and writes its tooltip from these.
 */
#include "compose/print_quality.h"

namespace tessaly::compose {

std::optional<PrintEnlargement> printEnlargement(const PhotoSlot& slot) {
    if (!slot.hasPhoto()) {
        return std::nullopt;
    }
    const imaging::Rect bounds = slot.bounds();
    const PrintEnlargement sizes{slot.cropRect.width(), slot.cropRect.height(), bounds.width(), bounds.height()};
    // A crop counts as enlarged when it is short in either direction. For example, a 1000 × 800
    // crop in a 900 × 900 slot is enlarged, because 800 < 900.
    if (sizes.cropWidth >= sizes.slotWidth && sizes.cropHeight >= sizes.slotHeight) {
        return std::nullopt;
    }
    return sizes;
}

bool anySlotEnlargedOnPrint(const CompositionCanvas& canvas) {
    for (const PhotoSlot& slot : canvas.slotList()) {
        if (printEnlargement(slot)) {
            return true;
        }
    }
    return false;
}

std::string printEnlargementText(const PrintEnlargement& e) {
    return "해상도가 낮아 인쇄하면 확대됩니다: 사진 " + std::to_string(e.cropWidth) + " × " +
           std::to_string(e.cropHeight) + " 픽셀, 인쇄 칸 " + std::to_string(e.slotWidth) + " × " +
           std::to_string(e.slotHeight) + " 픽셀";
}

}  // namespace tessaly::compose

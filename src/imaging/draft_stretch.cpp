/*
 * Draws one rectangle of a bitmap onto another: the source is checked, the destination clipped to
 * its bitmap, then equal sizes are copied row by row and other sizes go to resample.h's bilinear
 * or box routines along with the clip.
 */
#include "draft_stretch.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>

#include "imaging/resample.h"

namespace tessaly::imaging {

namespace {

std::string describe(const Rect& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) + ", " +
           std::to_string(r.bottom) + ")";
}

Rect intersect(const Rect& a, const Rect& b) {
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

void copyOneToOne(
    Bitmap& destination, const Rect& destinationRect, const Rect& clip, const Bitmap& source, const Rect& sourceRect) {
    // Offsets from destination to source coordinates; clipping changes which rows and columns are
    // copied but not this mapping.
    const int dx = sourceRect.left - destinationRect.left;
    const int dy = sourceRect.top - destinationRect.top;
    const std::size_t bytes = static_cast<std::size_t>(clip.width()) * sizeof(std::uint32_t);
    for (int y = clip.top; y < clip.bottom; ++y) {
        std::memcpy(destination.row(y) + clip.left, source.row(y + dy) + clip.left + dx, bytes);
    }
}

}  // namespace

void draftStretch(Bitmap& destination, const Rect& destinationRect, const Bitmap& source, const Rect& sourceRect) {
    if (sourceRect.isEmpty()) {
        return;
    }
    // Checked before the destination tests, so a source rectangle outside source throws even when
    // nothing would be drawn.
    if (sourceRect.left < 0 || sourceRect.top < 0 || sourceRect.right > source.width() ||
        sourceRect.bottom > source.height()) {
        throw std::invalid_argument("draftStretch: source rectangle " + describe(sourceRect) + " is not inside the " +
                                    std::to_string(source.width()) + " x " + std::to_string(source.height()) +
                                    " source");
    }
    if (destinationRect.isEmpty()) {
        return;
    }
    // An empty clip means destinationRect lies wholly outside destination.
    const Rect clip = intersect(destinationRect, {0, 0, destination.width(), destination.height()});
    if (clip.isEmpty()) {
        return;
    }
    if (destinationRect.width() == sourceRect.width() && destinationRect.height() == sourceRect.height()) {
        copyOneToOne(destination, destinationRect, clip, source, sourceRect);
    } else if (destinationRect.width() > sourceRect.width() || destinationRect.height() > sourceRect.height()) {
        bilinearStretchInto(destination, destinationRect, clip, source, sourceRect);
    } else {
        // Only reached when neither side grows and at least one shrinks.
        boxReduceInto(destination, destinationRect, clip, source, sourceRect, BlockRounding::Down);
    }
}

}  // namespace tessaly::imaging

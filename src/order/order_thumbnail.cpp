#include "order_thumbnail.h"

#include <algorithm>

#include "imaging/rect_fitting.h"

namespace tessaly::order {

imaging::Bitmap makeOrderThumbnail(const imaging::Bitmap& image) {
    imaging::Bitmap thumbnail(kThumbnailSize, kThumbnailSize, 0xFFFFFFFFu);
    if (image.isEmpty()) {
        return thumbnail;
    }
    const imaging::Rect fit =
        imaging::coverFitRect({0, 0, image.width(), image.height()}, {0, 0, kThumbnailSize, kThumbnailSize});
    if (fit.isEmpty()) {
        return thumbnail;
    }
    // The ratios are held in single precision and the products formed wider, which fixes the source pixel each
    // thumbnail pixel copies (OrderThumbnail.CanvasGetsWhiteBandsAboveAndBelow pins them).
    const float ratioX = static_cast<float>(static_cast<long double>(image.width()) / fit.width());
    const float ratioY = static_cast<float>(static_cast<long double>(image.height()) / fit.height());
    for (int y = fit.top; y < fit.bottom; ++y) {
        const int sourceY =
            std::min(image.height() - 1,
                     static_cast<int>(static_cast<long double>(y - fit.top) * static_cast<long double>(ratioY)));
        const std::uint32_t* sourceRow = image.row(sourceY);
        std::uint32_t* out = thumbnail.row(y);
        for (int x = fit.left; x < fit.right; ++x) {
            const int sourceX =
                std::min(image.width() - 1,
                         static_cast<int>(static_cast<long double>(x - fit.left) * static_cast<long double>(ratioX)));
            out[x] = sourceRow[sourceX];
        }
    }
    return thumbnail;
}

}  // namespace tessaly::order

/*
 * Wraps a bitmap's pixels in a QImage without copying them; the image's cleanup function owns the
 * moved bitmap.
 */
#include "widgets/bitmap_image.h"

#include <memory>

namespace tessaly::widgets {

QImage toQImage(imaging::Bitmap bitmap) {
    if (bitmap.isEmpty()) {
        return {};
    }
    // The pixels must outlive this call, so the bitmap moves to the heap until QImage's cleanup
    // function deletes it.
    auto owned = std::make_unique<imaging::Bitmap>(std::move(bitmap));
    imaging::Bitmap* pixels = owned.get();
    QImage image(
        reinterpret_cast<uchar*>(pixels->data()),
        pixels->width(),
        pixels->height(),
        static_cast<qsizetype>(pixels->width()) * 4,
        QImage::Format_RGB32,
        [](void* info) { delete static_cast<imaging::Bitmap*>(info); },
        pixels);
    (void)owned.release();  // the image frees it
    return image;
}

}  // namespace tessaly::widgets

// How close the client's colours come to Little CMS's own full-resolution conversion of the same photos: each
// tagged benchmark photo decoded as the client decodes it and, independently, converted whole by jpgicc -t1 (JPEG)
// or Pillow's ImageCms (the HEIC, from heif-convert's pixels); both then placed into the first slot of the 2-photo
// layout as the print draws it (the cover crop stretched to the slot), and compared there in CIE76 dE, mean and
// 95th percentile. The photo's numbers read as sRGB are compared too, for what the conversion changes.
// Usage: bench_colour_accuracy [PHOTOS]   (default: build/bench-photos; make them with make-photos.sh --colour).
#include <cstdio>
#include <filesystem>
#include <string>

#include "compose/layout_catalogue.h"
#include "imaging/draft_stretch.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/photo_decoder.h"
#include "imaging/rect_fitting.h"
#include "support/external_decoders.h"
#include "support/temp_dir.h"
#include "support/test_colour.h"
#include "support/test_jpeg.h"
#include "support/test_png.h"

namespace {

using namespace tessaly;

imaging::Bitmap inSlot(const imaging::Bitmap& photo) {
    const imaging::Rect slot = compose::paddedSlotRects(*compose::layoutForPhotoCount(2))[0];
    const imaging::Rect target{0, 0, slot.right - slot.left, slot.bottom - slot.top};
    const imaging::Rect crop = imaging::coverFitRect(target, {0, 0, photo.width(), photo.height()});
    imaging::Bitmap drawn(target.right, target.bottom, 0xFFFFFFFFu);
    imaging::draftStretch(drawn, target, photo, crop);
    return drawn;
}

}  // namespace

int main(int argc, char** argv) {
    const std::filesystem::path photos = argc > 1 ? argv[1] : TESSALY_BENCH_PHOTOS_DEFAULT;
    struct Photo {
        const char* label;
        const char* file;
        bool heic;
    };
    const Photo list[] = {{"Display P3 JPEG", "colour/photo12-p3.jpg", false},
                          {"Adobe RGB JPEG", "colour/photo12-adobe.jpg", false},
                          {"CMYK JPEG (press profile)", "colour/photo12-cmyk.jpg", false},
                          {"Display P3 HEIC", "colour/photo12-p3-heic.heic", true}};
    std::printf("%-28s %10s %10s %14s %14s\n",
                "photo (12 MP, in the slot)",
                "mean dE",
                "p95 dE",
                "unconv. mean",
                "unconv. p95");
    int missing = 0;
    for (const Photo& photo : list) {
        const std::filesystem::path path = photos / photo.file;
        if (!std::filesystem::exists(path)) {
            std::printf("%-28s missing %s: run bash bench/photos/make-photos.sh --colour\n", photo.label, path.c_str());
            ++missing;
            continue;
        }
        const imaging::Bitmap ours = inSlot(imaging::decodePhotoFile(path).pixels);
        imaging::Bitmap reference;
        imaging::Bitmap asStored;
        if (photo.heic) {
            const testing::TempDir dir;
            const imaging::Bitmap stored = testing::heifConvertPixels(path);
            testing::writeBytes(dir / "stored.png", testing::encodeTestPngOf(stored));
            reference = testing::pillowSrgbPixels(dir / "stored.png", photos / "colour/p3.icc");
            asStored = stored;
        } else {
            reference = testing::jpgiccPixels(path);
            asStored = imaging::decodeJpegFile(path);
        }
        const testing::ColourDifference converted = testing::colourDifference(ours, inSlot(reference));
        const testing::ColourDifference unconverted = testing::colourDifference(inSlot(asStored), inSlot(reference));
        std::printf("%-28s %10.3f %10.3f %14.2f %14.2f\n",
                    photo.label,
                    converted.mean,
                    converted.p95,
                    unconverted.mean,
                    unconverted.p95);
    }
    return missing == 0 ? 0 : 1;
}
